/*
 * Runs the sync transport against a fake clinic server, with a mirror that records what the
 * transport hands over. RecordingSyncMirror serves as both mirror writer and push result writer:
 * it keeps the calls in lists for assertions, and also stores cursors and outbox statuses in the
 * database, so the next pull or push starts from them. The fixture's constructor starts the
 * server, sets up a workstation and builds the client and transport on its tokens. Tests then add
 * a connection row, queue actions, and look at the recorded requests, the mirror's lists or the
 * rows.
 */
#include "support/sync/sync_transport_fixture.h"

#include "core/db/tables/sync_tables.h"
#include "core/db/typed/table_operations.h"

#include <QUrl>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace navira {

RecordingSyncMirror::RecordingSyncMirror(std::shared_ptr<db::LocalDatabase> database,
                                         std::shared_ptr<const Clock> clock)
    : m_database(std::move(database)), m_clock(std::move(clock))
{}

QCoro::Task<> RecordingSyncMirror::applyDelta(bool advanceCursor,
                                              QString clinicId,
                                              DesktopDeltaPackage delta,
                                              QString locationId)
{
    // A page is recorded whether or not it moves the cursor; without advanceCursor the stored
    // cursor stays as it was.
    pages.push_back({advanceCursor, clinicId, locationId, delta.toCursor, delta.upserts});
    if (advanceCursor)
        co_await storeCursorJob(*m_database, clinicId, locationId, delta.toCursor);
}

QCoro::Task<> RecordingSyncMirror::applyPermissionSnapshot(QString clinicId, json::Json snapshot)
{
    snapshots.push_back({clinicId, snapshot});
    co_return;
}

QCoro::Task<qint64> RecordingSyncMirror::reconcileFromManifest(QList<json::Json> manifest)
{
    // Nothing is removed from the database: the answer is whatever count manifestRemoves holds.
    manifests.push_back(manifest);
    co_return manifestRemoves;
}

QCoro::Task<> RecordingSyncMirror::requireBootstrap()
{
    ++bootstrapsRequired;
    co_return;
}

QCoro::Task<> RecordingSyncMirror::applyPushResult(SyncPushResult result)
{
    applied.push_back(result);
    // The server's verdict is translated to an outbox status before it is stored, and the raw
    // answer is kept beside it.
    co_await settleRowJob(*m_database,
                          result.clientActionId,
                          OutboxRepository::outboxStatusFor(result.status),
                          result.rawJson);
}

QCoro::Task<> RecordingSyncMirror::applyPushBatch(SyncPushBatchOutcome outcome)
{
    ++batchesApplied;
    // Verdicts join the same list as single results, so batchesApplied is what tells the two ways
    // apart. They are copied before the outcome is moved into the job below.
    for (const SyncPushResult &result : outcome.verdicts)
        applied.push_back(result);
    co_await settleBatchJob(*m_database, std::move(outcome), m_clock->now());
}

QCoro::Task<> RecordingSyncMirror::storeCursorJob(db::LocalDatabase &database,
                                                  const QString &clinicId,
                                                  const QString &locationId,
                                                  const QString &cursor)
{
    // The lambda copies the strings, so the caller's references need not live until the write
    // runs. The scope key is the one storedCursor looks for.
    return database.write([=](sql::Connection &c) {
        db::SyncCursorsCompanion row;
        row.scopeKey = QStringLiteral("bootstrap");
        row.clinicId = clinicId;
        row.locationId = locationId;
        row.cursor = cursor;
        db::upsert<db::SyncCursorsTable>(c, row);
    });
}

QCoro::Task<> RecordingSyncMirror::settleBatchJob(db::LocalDatabase &database,
                                                  SyncPushBatchOutcome outcome,
                                                  Instant now)
{
    // One transaction for retries and verdicts, so a batch is settled as a whole or not at all.
    // All retries are dated with the same now.
    return database.transaction([outcome = std::move(outcome), now](sql::Connection &c) {
        for (const SyncPushRetry &retry : outcome.retries)
            OutboxRepository::markRetryIn(c, retry, now);
        for (const SyncPushResult &result : outcome.verdicts)
            settleRowIn(c,
                        result.clientActionId,
                        OutboxRepository::outboxStatusFor(result.status),
                        result.rawJson);
    });
}

// Works on a connection that is already open, so the batch transaction and the single write can
// share it. An id without a row changes nothing.
void RecordingSyncMirror::settleRowIn(sql::Connection &c,
                                      const QString &clientActionId,
                                      const QString &status,
                                      const QString &response)
{
    using Outbox = db::SyncOutboxTable;
    db::SyncOutboxCompanion row;
    row.status = status;
    row.serverResponseJson = response;
    db::update<Outbox>(c, row, db::Where<Outbox>::eq(Outbox::clientActionId, clientActionId));
}

QCoro::Task<> RecordingSyncMirror::settleRowJob(db::LocalDatabase &database,
                                                const QString &clientActionId,
                                                const QString &status,
                                                const QString &response)
{
    return database.write(
        [=](sql::Connection &c) { settleRowIn(c, clientActionId, status, response); });
}

// The order matters: the clinic is attached to the server before it starts, the base address is
// read once it runs, and the session store and client need the tokens that setting up the
// workstation returns.
SyncTransportFixture::SyncTransportFixture()
{
    test::FakeClinicOptions options;
    options.clock = serverClock.now;
    clinic = std::make_unique<test::FakeClinic>(server, std::move(options));
    // A constructor cannot use the ASSERT macros, so an exception stops the test instead.
    if (!server.start())
        throw std::runtime_error("the fake clinic server could not start");
    workstation = clinic->setUpWorkstation(clinic->receptionist());
    // Expiry times this far ahead keep the tokens from running out during a test.
    sessionStore = std::make_shared<InMemoryApiSessionStore>(
        ApiSessionTokens{QString::fromStdString(workstation.accessToken),
                         QString::fromStdString(workstation.refreshToken),
                         QStringLiteral("2099-01-01T00:00:00Z"),
                         QStringLiteral("2099-01-01T00:00:00Z")});
    client = makeApiClient(ApiClientSettings{QUrl(QString::fromStdString(server.baseUrl() + "/v1")),
                                             QByteArrayLiteral("2.0.0+8"),
                                             QStringLiteral("desk-test")},
                           sessionStore,
                           []() -> QCoro::Task<void> { co_return; });
    client->setDefaultHeader("Authorization",
                             QByteArray::fromStdString("Bearer " + workstation.accessToken));
    mirror = std::make_shared<RecordingSyncMirror>(database, clock);
    transport = std::make_shared<DesktopSyncApiTransport>(
        client, database, mirror, mirror, QByteArrayLiteral("2.0.0+8"), clock);
}

// Compares by the clinic's own day, not by the date written in the instant, as the two can differ
// near midnight. Text that does not parse counts as no holiday.
bool SyncTransportFixture::clinicHolidayAt(const std::string &isoInstant) const
{
    const std::optional<test::ServerInstant> at = test::parseServerInstant(isoInstant);
    if (!at)
        return false;
    const std::string date = test::formatServerDate(test::clinicDayOf(*at));
    for (const json::Json &holiday : clinic->records("holiday_occurrences")) {
        // Only a full-day holiday counts. A record with the right date but full_day false or
        // absent is passed over, and the search goes on.
        if (holiday.value("date", "") == date && holiday.value("full_day", false))
            return true;
    }
    return false;
}

SyncTransportFixture::~SyncTransportFixture()
{
    // The destructor's body runs before the members are destroyed, so the server stops while the
    // clinic behind it still exists.
    server.stop();
}

void SyncTransportFixture::connect(const QString &device, const QString &location)
{
    // An empty argument means the workstation's own device or location. The values are read into
    // locals first, so the write job captures plain strings rather than the fixture.
    const QString id = device.isEmpty() ? deviceId() : device;
    const QString loc = location.isEmpty() ? locationId() : location;
    const QString clinicText = clinicId();
    const QString user = QString::fromStdString(clinic->receptionist().userId);
    await(database->write([=](sql::Connection &c) {
        db::ClinicConnectionsCompanion row;
        row.id = id;
        row.clinicId = clinicText;
        row.clinicName = "Clinic";
        row.locationId = loc;
        row.locationName = "Branch";
        row.userId = user;
        row.clinicMemberId = "m";
        row.role = "reception";
        row.permissionsJson = "{}";
        row.mobilePolicyJson = "{}";
        row.connectedAt = Instant::fromUnixSeconds(1'700'000'000);
        row.isActive = true;
        db::insert<db::ClinicConnectionsTable>(c, row);
    }));
}

void SyncTransportFixture::storeCursor(const QString &clinic,
                                       const QString &location,
                                       const std::optional<QString> &cursor)
{
    await(database->write([=](sql::Connection &c) {
        db::SyncCursorsCompanion row;
        row.scopeKey = QStringLiteral("bootstrap");
        row.clinicId = clinic;
        row.locationId = location;
        // No cursor is written as an explicit null, which leaves a row whose cursor is empty
        // rather than no row.
        row.cursor = cursor ? db::Value<QString>(*cursor) : db::Value<QString>::null();
        db::upsert<db::SyncCursorsTable>(c, row);
    }));
}

std::optional<QString> SyncTransportFixture::storedCursor()
{
    using Cursors = db::SyncCursorsTable;
    const auto row = await(database->read([](sql::Connection &c) {
        return db::selectOne<Cursors>(
            c, db::Where<Cursors>::eq(Cursors::scopeKey, QStringLiteral("bootstrap")));
    }));
    // A missing row and a null cursor both give none.
    return row ? row->cursor : std::nullopt;
}

// The identifiers come from the workstation and its receptionist, unlike the fixed ones of scope,
// so queued actions match what the fake clinic knows.
OutboxDraftScope SyncTransportFixture::deskScope(const QString &device) const
{
    return {clinicId(),
            locationId(),
            device.isEmpty() ? deviceId() : device,
            QString::fromStdString(clinic->receptionist().userId)};
}

QString SyncTransportFixture::queueDayNote(const char *body, const QString &device)
{
    OutboxDraft d = draft("CreateDayNote", "day_note", nullptr, "{}", deskScope(device));
    // The counter goes up before it is used, so notes never share an identifier: local-note-1 is
    // followed by local-note-2.
    d.entityId = QStringLiteral("local-note-%1").arg(++m_localIds);
    d.payload = json::Json{{"date", "2026-03-01"}, {"body", body}};
    return enqueue(d);
}

std::vector<db::SyncOutboxData> SyncTransportFixture::rowsOf(const std::vector<QString> &ids)
{
    std::vector<db::SyncOutboxData> out;
    for (const QString &id : ids)
        out.push_back(row(id).value());
    return out;
}

std::vector<test::RecordedRequest> SyncTransportFixture::requestsTo(const std::string &path) const
{
    std::vector<test::RecordedRequest> found;
    for (const auto &request : server.requests()) {
        if (request.path == path)
            found.push_back(request);
    }
    return found;
}

// Answers pushes with the given statuses by position, and the last one repeats: with two statuses
// A and B, four actions get A, B, B, B. The list needs at least one status. The position starts
// again with each request, and the handler keeps its own copy of the list.
void SyncTransportFixture::scriptPush(std::vector<std::string> statuses)
{
    server.route("POST", kFakePushPath, [statuses](const test::RecordedRequest &request) {
        const json::Json body = json::parse(request.body);
        json::Json results = json::Json::array();
        std::size_t index = 0;
        for (const json::Json &action : body["actions"]) {
            const std::string status = statuses.at(std::min(index++, statuses.size() - 1));
            // An empty status leaves the action without a verdict in the reply, but still uses up
            // its position.
            if (status.empty())
                continue;
            json::Json verdict{{"client_action_id", action["client_action_id"]},
                               {"status", status},
                               {"entity_type", action["entity_type"]}};
            // This status also carries the error details that ask the workstation to wipe its
            // data.
            if (status == "rejected_device_revoked")
                verdict["error"]
                    = {{"code", "DEVICE_REVOKED"}, {"details", {{"wipe_required", true}}}};
            results.push_back(verdict);
        }
        return test::CannedReply::data({{"results", results}});
    });
}

std::size_t SyncTransportFixture::pushCount() const
{
    // Counts requests as they arrived, whatever the answer was.
    std::size_t count = 0;
    for (const auto &request : server.requests())
        count += request.path == kFakePushPath ? 1 : 0;
    return count;
}

}  // namespace navira
