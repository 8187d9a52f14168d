#include "core/sync_engine/desktop_sync_transport.h"

#include "core/connection/desktop_access_guard.h"
#include "core/db/server_rows/skipped_server_records.h"
#include "core/db/table_registry.h"
#include "core/db/typed/column.h"
#include "core/db/typed/table_operations.h"
#include "core/db/utc_iso_text.h"
#include "core/network/api_client.h"
#include "core/network/desktop_connection_exceptions.h"
#include "core/network/server_reachability.h"
#include "core/network/wire_protocol.h"
#include "core/session/desk_actor_rows.h"
#include "core/sync/desk_revert.h"
#include "core/sync/outbox_repository.h"

#include <QChar>
#include <QSet>

#include <algorithm>
#include <utility>

namespace navira {

namespace {

using Outbox = db::SyncOutboxTable;
using Cursors = db::SyncCursorsTable;

const QString kBootstrapCursorScope = QStringLiteral("bootstrap");
const QString kCounterPaymentAction = QStringLiteral("RecordAppointmentCounterPayment");
constexpr int kContractVersion = 1;
constexpr int kActionNotFoundStatus = 404;

constexpr quint64 kFnvOffsetBasis = 14695981039346656037ULL;
constexpr quint64 kFnvPrime = 1099511628211ULL;

const QChar kUnitSeparator(0x1F);
const QChar kRecordSeparator(0x1E);

QString revisionTextOf(const std::optional<qint64> &revision)
{
    return revision ? QString::number(*revision) : QString();
}

// The nine texts of a row that name it in the batch key, joined by the unit separator.
QString batchRowText(const db::SyncOutboxData &row)
{
    const QStringList parts{row.clientActionId,
                            row.actionType,
                            row.entityType,
                            row.entityId.value_or(QString()),
                            revisionTextOf(row.baseServerRevision),
                            row.idempotencyKey,
                            row.dependsOnActionIdsJson,
                            row.payloadJson,
                            db::utcIsoText(row.createdAtLocal)};
    return parts.join(kUnitSeparator);
}

json::Json dependencyListOf(const QString &stored)
{
    json::Json list = json::Json::array();
    const auto decoded = json::tryParse(stored.toUtf8());
    if (!decoded || !decoded->is_array())
        return list;
    for (const json::Json &element : *decoded) {
        if (element.is_string())
            list.push_back(element);
    }
    return list;
}

qint64 deltaRecordCount(const DesktopDeltaPackage &page)
{
    qint64 total = page.deletes.size();
    for (const json::Json &value : page.upserts) {
        if (value.is_array())
            total += qint64(value.size());
    }
    return total;
}

// The payment records of collections are present when they are a non-empty list; any other
// value under the key is a malformed answer.
bool carriesPaymentRecords(const json::Json &collections)
{
    if (!collections.is_object())
        return false;
    const auto found = collections.find("payment_records");
    if (found == collections.end() || found->is_null())
        return false;
    if (!found->is_array())
        throw json::JsonError("payment records that are not a list", "payment_records");
    return !found->empty();
}

// Not a coroutine: GCC refuses coroutine frames that hold a lambda's type.
QCoro::Task<QStringList> openCounterPaymentIds(db::LocalDatabase &database, const QString &clinicId)
{
    return database.read([clinicId](sql::Connection &c) {
        const std::vector<db::SqlValue> open{db::sqlValue(QStringLiteral("queued")),
                                             db::sqlValue(QStringLiteral("pushing")),
                                             db::sqlValue(QStringLiteral("failed")),
                                             db::sqlValue(QStringLiteral("blocked"))};
        QStringList found;
        const auto rows = db::select<Outbox>(
            c,
            db::Where<Outbox>::eq(Outbox::clinicId, clinicId)
                && db::Where<Outbox>::eq(Outbox::actionType, kCounterPaymentAction)
                && db::Where<Outbox>::in(Outbox::status, open),
            {{Outbox::createdAtLocal}});
        for (const db::SyncOutboxData &row : rows)
            found << row.clientActionId;
        return found;
    });
}

QCoro::Task<std::optional<ConnectionRecord>> readActiveConnection(db::LocalDatabase &database)
{
    return database.read([](sql::Connection &c) { return desk_actor_rows::activeConnection(c); });
}

QCoro::Task<std::optional<db::SyncCursor>> readBootstrapCursor(db::LocalDatabase &database)
{
    return database.read([](sql::Connection &c) {
        return db::selectOne<Cursors>(
            c, db::Where<Cursors>::eq(Cursors::scopeKey, kBootstrapCursorScope));
    });
}

// The records of a page, by identifier: its upserts and its tombstones.
QSet<QString> deltaRecordIds(const DesktopDeltaPackage &page)
{
    QSet<QString> ids;
    for (const DesktopTombstone &tombstone : page.deletes)
        ids.insert(tombstone.entityId);
    for (const json::Json &value : page.upserts) {
        if (!value.is_array())
            continue;
        for (const json::Json &record : value) {
            const auto id = record.is_object() ? record.find("id") : record.end();
            if (id != record.end() && id->is_string())
                ids.insert(json::qstring(id->get<std::string>()));
        }
    }
    return ids;
}

// Not a coroutine, as above.
QCoro::Task<QStringList> readRereadMarks(db::LocalDatabase &database)
{
    return database.read([](sql::Connection &c) { return db::serverRereadMarks(c); });
}

QCoro::Task<> clearRereadMarks(db::LocalDatabase &database, QStringList ids)
{
    return database.write(
        [ids = std::move(ids)](sql::Connection &c) { db::clearServerRereadMarks(c, ids); });
}

QCoro::Task<qint64> settleUnheldRows(db::LocalDatabase &database)
{
    return database.transaction([](sql::Connection &c) { return settleRowsNoActionHolds(c); });
}

// The records a pull from the empty cursor may bring before it counts as a server that never
// stops saying there is more: the pages of an incremental pull's cap, and four times every
// record the mirror holds (the clinic's records, with room for its tombstones and growth), so
// the bound grows with the clinic instead of failing a large one at every full pull.
QCoro::Task<qint64> readFullPullBudget(db::LocalDatabase &database)
{
    return database.read([](sql::Connection &c) {
        qint64 rows = 0;
        for (const db::TableInfo &table : db::allTables()) {
            if (table.entityType.empty())
                continue;
            const std::optional<sql::Value> count = c.queryValue(
                QStringLiteral("SELECT count(*) FROM %1").arg(db::quoteIdentifier(table.name)));
            rows += count ? count->toInt64() : 0;
        }
        return qint64(DesktopSyncApiTransport::kMaxDeltaPagesPerRun)
                   * DesktopSyncApiTransport::kPageLimit
               + 4 * rows;
    });
}

}  // namespace

DesktopSyncApiTransport::DesktopSyncApiTransport(std::shared_ptr<http::HttpClient> client,
                                                 std::shared_ptr<db::LocalDatabase> database,
                                                 std::shared_ptr<DesktopSyncMirrorWriter> mirror,
                                                 std::shared_ptr<SyncPushResultWriter> results,
                                                 QByteArray appVersion,
                                                 std::shared_ptr<const Clock> clock)
    : m_client(std::move(client))
    , m_database(std::move(database))
    , m_mirror(std::move(mirror))
    , m_results(std::move(results))
    , m_appVersion(std::move(appVersion))
    , m_clock(std::move(clock))
{}

QCoro::Task<std::optional<DesktopSyncApiTransport::Connection>>
DesktopSyncApiTransport::activeConnection()
{
    const auto record = co_await readActiveConnection(*m_database);
    if (!record)
        co_return std::nullopt;
    co_return Connection{record->id, record->clinicId, record->locationId};
}

// A row recorded under an older registration goes out under the current registration of its
// own clinic and location.
QCoro::Task<QString> DesktopSyncApiTransport::effectiveDeviceId(QString clinicId,
                                                                QString fallbackDeviceId,
                                                                std::optional<QString> locationId)
{
    const auto connection = co_await activeConnection();
    if (connection && connection->clinicId == clinicId
        && (!locationId || connection->locationId == *locationId)) {
        co_return connection->deviceId;
    }
    co_return fallbackDeviceId;
}

QCoro::Task<http::Response> DesktopSyncApiTransport::sendGuarded(http::Request request,
                                                                 QList<int> answerStatuses)
{
    bool accessChanged = false;
    try {
        co_return co_await sendWithAccessGuard(
            *m_client, std::move(request), std::move(answerStatuses));
    } catch (const DesktopAccessChangedException &) {
        accessChanged = true;
    }
    // The wipe runs before the caller learns of the change.
    if (accessChanged)
        co_await m_mirror->requireBootstrap();
    throw DesktopAccessChangedException();
}

QCoro::Task<qint64> DesktopSyncApiTransport::pullLatest()
{
    const auto connection = co_await activeConnection();
    if (!connection)
        co_return 0;
    const auto cursor = co_await readBootstrapCursor(*m_database);
    if (!cursor || cursor->clinicId != connection->clinicId
        || cursor->locationId != std::optional<QString>(connection->locationId)
        || !cursor->cursor) {
        co_return 0;
    }
    co_return co_await pullPages(*connection, true, *cursor->cursor, 0);
}

QCoro::Task<qint64> DesktopSyncApiTransport::pullPages(Connection connection,
                                                       bool advanceCursor,
                                                       QString cursor,
                                                       qint64 recordBudget,
                                                       QStringList awaited)
{
    qint64 total = 0;
    qint64 spent = 0;
    std::optional<QString> pageToken;
    for (int pages = 1;; ++pages) {
        // A stop (a lock, a quit) waits for one page at most, not for the whole clinic.
        if (stopRequested())
            co_return total;
        http::Request call = http::Request::get(wire::kOfflineDeltaPath);
        call.withQuery(wire::kClinicIdParam, connection.clinicId)
            .withQuery(wire::kLocationIdParam, connection.locationId)
            .withQuery(wire::kScopeParam, wire::kDeltaScopeCold)
            .withQuery(wire::kCursorParam, cursor)
            .withQuery(wire::kLimitParam, QString::number(kPageLimit));
        if (pageToken)
            call.withQuery(wire::kPageTokenParam, *pageToken);
        call.headers = wire::desktopHeaders(
            {connection.deviceId, m_appVersion, connection.clinicId, {}, {}});
        allowLargeAnswer(call);
        http::Response response = co_await sendGuarded(std::move(call));

        DesktopDeltaPackage page
            = DesktopDeltaPackage::fromAnswer(std::move(response), m_clock->now());
        if (page.toCursor.isEmpty())
            throw DesktopSyncProtocolException(QStringLiteral("delta without to_cursor"));
        co_await recoverCounterPayments(connection.clinicId, page.upserts, connection.deviceId);
        const bool more = page.hasMore;
        const std::optional<QString> nextToken = page.pageToken;
        const qint64 count = deltaRecordCount(page);
        QStringList reached;
        if (!awaited.isEmpty()) {
            const QSet<QString> ids = deltaRecordIds(page);
            for (const QString &id : std::as_const(awaited)) {
                if (ids.contains(id))
                    reached << id;
            }
        }
        co_await m_mirror->applyDelta(
            advanceCursor && !more, connection.clinicId, std::move(page), connection.locationId);
        total += count;
        // A re-read keeps what it reached: the marks of the records it brought are cleared as
        // it goes, and it ends once it brought every record it was asked for.
        if (!reached.isEmpty()) {
            for (const QString &id : std::as_const(reached))
                awaited.removeOne(id);
            co_await clearRereadMarks(*m_database, reached);
            if (awaited.isEmpty())
                co_return total;
        }
        if (!more) {
            // The whole clinic came: a record still awaited is no longer there to read.
            if (!awaited.isEmpty())
                co_await clearRereadMarks(*m_database, awaited);
            co_return total;
        }
        if (!nextToken || nextToken->isEmpty())
            throw DesktopSyncProtocolException(QStringLiteral("delta has_more without page_token"));
        // A server that never stops saying there is more must not hold the run for ever; the
        // cursor stays where it was, and the run fails so the next one starts over. A pull of
        // the changes since the cursor reads a fixed number of pages; a pull of the whole clinic
        // (a re-read, a reconcile) reads as many records as the clinic's size allows, each page
        // counting at least one.
        spent += std::max<qint64>(count, 1);
        if (recordBudget > 0 ? spent >= recordBudget : pages >= kMaxDeltaPagesPerRun)
            throw DesktopSyncProtocolException(QStringLiteral("delta has_more past the page cap"));
        pageToken = nextToken;
    }
}

QCoro::Task<QList<SyncPushResult>> DesktopSyncApiTransport::pushActions(
    std::vector<db::SyncOutboxData> rows)
{
    QList<SyncPushResult> results;
    if (rows.empty())
        co_return results;
    const db::SyncOutboxData &first = rows.front();
    // Built before anything is sent: an undecodable payload fails the batch here.
    json::Json actions = json::Json::array();
    for (const db::SyncOutboxData &row : rows)
        actions.push_back(pushActionJson(row));
    const QString batchKey = batchIdempotencyKey(rows);
    const QString deviceId
        = co_await effectiveDeviceId(first.clinicId, first.deviceId, first.locationId);
    const QString sentAt = db::utcIsoText(m_clock->now());

    json::Json body = json::Json::object();
    body["clinic_id"] = json::utf8(first.clinicId);
    body["location_id"] = json::utf8(first.locationId);
    body["device_id"] = json::utf8(deviceId);
    body["sent_at_local"] = json::utf8(sentAt);
    body["actions"] = std::move(actions);
    http::Request call = http::Request::post(wire::kOfflinePushPath, std::move(body));
    call.headers = wire::desktopHeaders(
        {deviceId, m_appVersion, first.clinicId, batchKey + u':' + sentAt, {}});
    const http::Response response = co_await sendGuarded(std::move(call));

    const json::Json data = wire::extractData(response.json);
    const auto found = data.find("results");
    if (found == data.end() || !found->is_array())
        co_return results;
    for (const json::Json &element : *found) {
        if (element.is_object())
            results.append(parseSyncPushResult(element));
    }
    co_return results;
}

QCoro::Task<std::optional<SyncPushResult>> DesktopSyncApiTransport::recoverActionResult(
    QString clientActionId, QString clinicId, QString deviceId, QString accessToken)
{
    const QString device = co_await effectiveDeviceId(clinicId, deviceId, std::nullopt);
    http::Request call = http::Request::get(wire::offlineActionPath(clientActionId));
    call.withQuery(wire::kClinicIdParam, clinicId);
    call.headers = wire::desktopHeaders({device, m_appVersion, clinicId, {}, accessToken});
    std::optional<http::Response> response;
    try {
        response = co_await sendGuarded(std::move(call));
    } catch (const http::HttpError &error) {
        // The server never applied the action: it may be pushed again as it stands.
        if (error.kind() == http::HttpErrorKind::HttpStatus
            && error.status() == kActionNotFoundStatus) {
            co_return std::nullopt;
        }
        throw;
    }
    SyncPushResult verdict = parseSyncPushResult(wire::extractData(response->json));
    verdict.lookedUp = true;
    co_return verdict;
}

QCoro::Task<> DesktopSyncApiTransport::recoverCounterPayments(QString clinicId,
                                                              json::Json collections,
                                                              QString deviceId,
                                                              QString accessToken)
{
    if (!carriesPaymentRecords(collections))
        co_return;
    const QStringList ids = co_await openCounterPaymentIds(*m_database, clinicId);
    for (const QString &id : ids) {
        const auto verdict = co_await recoverActionResult(id, clinicId, deviceId, accessToken);
        if (verdict)
            co_await m_results->applyPushResult(*verdict);
    }
}

QCoro::Task<qint64> DesktopSyncApiTransport::reread()
{
    const auto connection = co_await activeConnection();
    if (!connection)
        co_return 0;
    // The marks it begins with: one set while it runs stays for the next re-read.
    QStringList marks = co_await readRereadMarks(*m_database);
    if (marks.isEmpty())
        co_return 0;
    const qint64 budget = co_await readFullPullBudget(*m_database);
    co_return co_await pullPages(*connection, false, QString(), budget, std::move(marks));
}

QCoro::Task<qint64> DesktopSyncApiTransport::reconcile()
{
    const auto connection = co_await activeConnection();
    if (!connection)
        co_return 0;
    // A row left unsynced with nothing open on it would refuse the server's copy and escape the
    // manifest for good: the reconcile takes the server's word for it.
    const qint64 settled = co_await settleUnheldRows(*m_database);
    static_cast<void>(settled);
    const qint64 budget = co_await readFullPullBudget(*m_database);
    co_await pullPages(*connection, false, QString(), budget);
    // The manifest removes what the server no longer holds: only after the whole clinic came.
    if (stopRequested())
        co_return 0;

    http::Request call = http::Request::get(wire::kOfflineDeltaPath);
    call.withQuery(wire::kClinicIdParam, connection->clinicId)
        .withQuery(wire::kLocationIdParam, connection->locationId)
        .withQuery(wire::kScopeParam, wire::kDeltaScopeReconcile)
        .withQuery(wire::kCursorParam, QString())
        .withQuery(wire::kLimitParam, QString::number(kPageLimit));
    call.headers
        = wire::desktopHeaders({connection->deviceId, m_appVersion, connection->clinicId, {}, {}});
    allowLargeAnswer(call);
    const http::Response response = co_await sendGuarded(std::move(call));

    const json::Json data = wire::extractData(response.json);
    co_await m_mirror->applyPermissionSnapshot(
        connection->clinicId, objectMap(data.value("permission_snapshot", json::Json())));
    QList<json::Json> manifest;
    const auto listed = data.find("manifest");
    if (listed != data.end() && listed->is_array()) {
        for (const json::Json &entry : *listed) {
            if (entry.is_object())
                manifest.append(entry);
        }
    }
    co_return co_await m_mirror->reconcileFromManifest(std::move(manifest));
}

bool isOfflineError(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const http::HttpError &failure) {
        return isUnreachedServerError(failure);
    } catch (...) {
        return false;
    }
}

QString fnv1a64Hex(QStringView text)
{
    quint64 hash = kFnvOffsetBasis;
    for (const QChar unit : text) {
        hash ^= unit.unicode();
        hash *= kFnvPrime;
    }
    return QStringLiteral("%1").arg(hash, 16, 16, QLatin1Char('0'));
}

QString batchIdempotencyKey(const std::vector<db::SyncOutboxData> &rows)
{
    QStringList texts;
    texts.reserve(qsizetype(rows.size()));
    for (const db::SyncOutboxData &row : rows)
        texts << batchRowText(row);
    const db::SyncOutboxData &first = rows.front();
    return first.clinicId + u':' + first.deviceId + QStringLiteral(":batch:")
           + QString::number(rows.size()) + u':' + fnv1a64Hex(texts.join(kRecordSeparator));
}

json::Json pushActionJson(const db::SyncOutboxData &row)
{
    json::Json action = json::Json::object();
    action["client_action_id"] = json::utf8(row.clientActionId);
    action["action_type"] = json::utf8(row.actionType);
    action["entity_type"] = json::utf8(row.entityType);
    action["entity_id"] = row.entityId ? json::Json(json::utf8(*row.entityId)) : json::Json();
    action["contract_version"] = kContractVersion;
    action["base_entity_version"] = row.baseServerRevision
                                        ? json::Json(std::to_string(*row.baseServerRevision))
                                        : json::Json();
    action["created_at_local"] = json::utf8(db::utcIsoText(row.createdAtLocal));
    action["idempotency_key"] = json::utf8(row.idempotencyKey);
    action["depends_on_action_ids"] = dependencyListOf(row.dependsOnActionIdsJson);
    action["payload"] = json::parse(row.payloadJson);
    return action;
}

}  // namespace navira
