// One sync run that pushes 1,000 queued actions (40 batches of 25) to the fake clinic server on
// 127.0.0.1, through the desk's own result application. The iteration time is the desk's own
// share: the run's wall time less the time spent waiting for the HTTP exchanges (the server's work
// and the loopback). Counted beside it: the commits and the file syncs per action.
//
// The floor is the same writes on the same connection through the bare SQLite interface, one
// transaction per batch to claim its rows and one to settle them: what a run has to write at the
// least, without the HTTP, the JSON and the verdicts' mirror records.

#include "core/db/local_database.h"
#include "core/db/schema/schema_migrator.h"
#include "core/db/tables/desk_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/network/api_client.h"
#include "core/network/api_session_store.h"
#include "core/sync/outbox_repository.h"
#include "core/sync_engine/desktop_sync_transport.h"
#include "core/sync_engine/sync_engine.h"
#include "core/sync_engine/sync_mirror_adapters.h"
#include "support/fake_clinic_server/fake_clinic.h"
#include "support/fsync_counting_vfs.h"
#include "support/guarded_benchmark.h"
#include "support/p95_beside_floor.h"
#include "support/platform/platform_fakes.h"
#include "support/task_outcome.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUrl>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace navira;
using BenchClock = std::chrono::steady_clock;

// Each per-action counter divides by this, so both benchmarks must queue exactly this many. The
// short size of 50 still makes two batches of 25.
const int kQueuedActions = bench::sized(1000, 50);

// Lets the synchronous benchmark code wait for a coroutine's result. The limit covers the whole
// task, so a complete sync run has to fit within it.
template<typename T>
T benchAwait(QCoro::Task<T> task)
{
    return testing::waitForTask(std::move(task), std::chrono::minutes(5));
}

// Pulls nothing here (the cursor starts at the server's head): the mirror side of deltas is a
// stand-in; the verdicts go through the desk's own result application.
class BenchDeltaWriter final : public DesktopSyncMirrorWriter
{
public:
    // All four finish at once and write nothing, so no commit or file sync in the counts comes
    // from the mirror side of a pull.
    QCoro::Task<> applyDelta(bool, QString, DesktopDeltaPackage, QString) override { co_return; }
    QCoro::Task<> applyPermissionSnapshot(QString, json::Json) override { co_return; }
    QCoro::Task<qint64> reconcileFromManifest(QList<json::Json>) override { co_return 0; }
    QCoro::Task<> requireBootstrap() override { co_return; }
};

// Adds up the time the engine waits on the transport.
class TimedTransport final : public DesktopSyncTransport
{
public:
    explicit TimedTransport(std::shared_ptr<DesktopSyncTransport> inner) : m_inner(std::move(inner))
    {}

    // The interval runs from the call until this coroutine resumes. If the inner call throws, the
    // addition is skipped and that wait is not counted.
    QCoro::Task<qint64> pullLatest() override
    {
        const auto start = BenchClock::now();
        const qint64 pulled = co_await m_inner->pullLatest();
        waited += BenchClock::now() - start;
        co_return pulled;
    }
    QCoro::Task<QList<SyncPushResult>> pushActions(std::vector<db::SyncOutboxData> rows) override
    {
        const auto start = BenchClock::now();
        // The rows are taken by value and moved on, so timing the call adds no copy of the batch.
        QList<SyncPushResult> results = co_await m_inner->pushActions(std::move(rows));
        waited += BenchClock::now() - start;
        co_return results;
    }
    // This and reconcile hand back the inner task untimed, so whatever they take stays in the
    // desk's own share.
    QCoro::Task<std::optional<SyncPushResult>> recoverActionResult(QString clientActionId,
                                                                   QString clinicId,
                                                                   QString deviceId,
                                                                   QString accessToken) override
    {
        return m_inner->recoverActionResult(clientActionId, clinicId, deviceId, accessToken);
    }
    QCoro::Task<qint64> reconcile() override { return m_inner->reconcile(); }
    // A re-read is a pull too: the desk waits on it the same way.
    QCoro::Task<qint64> reread() override
    {
        const auto start = BenchClock::now();
        const qint64 pulled = co_await m_inner->reread();
        waited += BenchClock::now() - start;
        co_return pulled;
    }

    // The braces start it at zero; a plain duration member would be left uninitialised. It is only
    // ever added to, so each round needs a fresh transport.
    BenchClock::duration waited{};

private:
    std::shared_ptr<DesktopSyncTransport> m_inner;
};

// A complete desk with its own folder, database and server, built anew for every round so that no
// round finds rows settled by an earlier one. The order of the members matters, since they are
// destroyed in reverse: the folder comes first so that it is deleted last, and the clinic comes
// after the server it is built on.
struct BenchDesk
{
    QTemporaryDir folder;
    platform::PlatformChannels channels;
    // Built on the same channels as the SecureStorage given to the database below, so both must
    // share this one object.
    platform::testing::FakeSecureStorage secrets{channels};
    std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
    std::shared_ptr<db::LocalDatabase> database;
    test::FakeClinicServer server;
    std::unique_ptr<test::FakeClinic> clinic;
    test::DeskWorkstation workstation;
    std::shared_ptr<http::HttpClient> client;
    // Shared because the commit gate keeps its own reference and may live as long as the
    // connection does; atomic so that the count holds whichever thread commits.
    std::shared_ptr<std::atomic<long long>> commits = std::make_shared<std::atomic<long long>>(0);

    // The steps depend on each other: the server must run before its address is read, the
    // workstation must exist before its token and device id are used, and seeding needs the
    // database, the clinic and the workstation together.
    BenchDesk()
    {
        // Goes first because an SQLite connection keeps the file layer it was opened with; a
        // counter installed later would miss this database's syncs.
        bench::installFsyncCounter();
        db::LocalDatabaseEnvironment env;
        // The gate is set after the schema is migrated, so the migration's own commits are not
        // counted. It answers true each time, as it is here to count and not to refuse.
        env.migration = [counted = commits](sql::Connection &connection) {
            db::migrateSchema(connection);
            connection.setCommitGate([counted] {
                ++*counted;
                return true;
            });
        };
        env.secureStorage = std::make_shared<platform::SecureStorage>(channels);
        // The path is copied into the callback, which therefore does not refer back to this
        // object.
        env.supportFolder = [path = folder.path()] {
            return path;
        };
        env.clock = clock;
        database = std::make_shared<db::LocalDatabase>(std::move(env));
        clinic = std::make_unique<test::FakeClinic>(server);
        server.start();
        workstation = clinic->setUpWorkstation(clinic->receptionist());
        client = makeApiClient(
            ApiClientSettings{QUrl(QString::fromStdString(server.baseUrl() + "/v1")),
                              QByteArrayLiteral("2.0.0+8"),
                              QStringLiteral("desk-bench")},
            std::make_shared<InMemoryApiSessionStore>(),
            []() -> QCoro::Task<void> { co_return; });
        // The token goes directly into a default header, so the benchmark needs no sign-in and the
        // session store can start empty.
        client->setDefaultHeader("Authorization",
                                 QByteArray::fromStdString("Bearer " + workstation.accessToken));
        seedConnection();
    }
    // The database is closed while the server and the folder still exist; the members are torn
    // down only after this body. An exception from the wait would end the process, since
    // destructors do not let one out.
    ~BenchDesk()
    {
        benchAwait(database->close());
        server.stop();
    }

    // Gives the fresh database the connection and the cursor that a set-up desk would have. The
    // ids come from the same workstation and clinic that queueNotes uses, so the queued actions
    // belong to this connection.
    void seedConnection()
    {
        const QString device = QString::fromStdString(workstation.deviceId);
        const QString clinicId = QString::fromStdString(clinic->clinicId());
        const QString location = QString::fromStdString(clinic->locationId());
        const QString user = QString::fromStdString(clinic->receptionist().userId);
        // Read after the workstation is set up, so any revision made by that step already lies
        // behind the cursor.
        const QString head = QString::number(clinic->headRevision());
        // Captures copies, so the callback does not depend on this function's locals wherever it
        // runs.
        benchAwait(database->write([=](sql::Connection &c) {
            db::ClinicConnectionsCompanion row;
            row.id = device;
            row.clinicId = clinicId;
            row.clinicName = "Clinic";
            row.locationId = location;
            row.locationName = "Branch";
            row.userId = user;
            row.clinicMemberId = "m";
            row.role = "reception";
            row.permissionsJson = "{}";
            row.mobilePolicyJson = "{}";
            row.connectedAt = Instant::fromUnixSeconds(1'700'000'000);
            db::insert<db::ClinicConnectionsTable>(c, row);
            db::SyncCursorsCompanion cursor;
            cursor.scopeKey = QStringLiteral("bootstrap");
            cursor.clinicId = clinicId;
            cursor.locationId = location;
            cursor.cursor = head;
            db::insert<db::SyncCursorsTable>(c, cursor);
        }));
    }

    // Goes through the repository's own enqueue, one awaited call per note, so the rows are stored
    // as the desk stores them. The callers do this before they take their starting counts, which
    // keeps its commits and syncs out of the results.
    void queueNotes(OutboxRepository &outbox, int count)
    {
        for (int i = 0; i < count; ++i) {
            OutboxDraft draft;
            draft.clinicId = QString::fromStdString(clinic->clinicId());
            draft.locationId = QString::fromStdString(clinic->locationId());
            draft.deviceId = QString::fromStdString(workstation.deviceId);
            draft.actorUserId = QString::fromStdString(clinic->receptionist().userId);
            draft.actionType = QStringLiteral("CreateDayNote");
            draft.entityType = QStringLiteral("day_note");
            // The index keeps the entity ids distinct, so each note is an action on its own
            // entity.
            draft.entityId = QStringLiteral("bench-note-%1").arg(i);
            draft.payload = json::Json{{"date", "2026-03-01"}, {"body", "یادداشت روز"}};
            draft.localSummary = QStringLiteral("یادداشت");
            benchAwait(outbox.enqueue(draft));
        }
    }
};

// What one side of the comparison wrote: per action, its own time, commits and file syncs.
struct BenchRunCounts
{
    // These three hold totals for a whole round; reportPerAction does the division.
    double ownMicros = 0;
    double commits = 0;
    double fsyncs = 0;
};

// Per action over the rounds: the median and the 95th percentile of the own time, and the
// commits and file syncs of the last round (the same in every round).
void reportPerAction(benchmark::State &state,
                     const std::vector<double> &ownMicros,
                     const BenchRunCounts &last)
{
    // For example, a median round of 50,000 µs over 1,000 actions is reported as 50 µs, and 80
    // commits as 0.08 per action.
    state.counters["desk_us_per_action"] = bench::median(ownMicros) / kQueuedActions;
    state.counters["desk_us_per_action_p95"] = bench::percentile95(ownMicros) / kQueuedActions;
    state.counters["rounds"] = double(ownMicros.size());
    state.counters["commits_per_action"] = last.commits / kQueuedActions;
    state.counters["fsyncs_per_action"] = last.fsyncs / kQueuedActions;
}

void BM_SyncRunPushing1000Actions(benchmark::State &state)
{
    // Overwritten in every round, so the accepted and http_ms counters describe the last one; only
    // the own times are kept for all rounds.
    qint64 accepted = 0;
    double httpMs = 0;
    BenchRunCounts counts;
    std::vector<double> rounds;
    for (auto _ : state) {
        // Declared before everything that uses it, so the engine, transport and outbox are gone
        // before its destructor closes the database.
        BenchDesk desk;
        auto outbox = std::make_shared<OutboxRepository>(desk.database, desk.clock);
        desk.queueNotes(*outbox, kQueuedActions);
        // The transport and the engine are given the same writer, so results from either go to the
        // one outbox.
        auto writer = std::make_shared<OutboxSyncPushResultWriter>(outbox);
        auto timed = std::make_shared<TimedTransport>(
            std::make_shared<DesktopSyncApiTransport>(desk.client,
                                                      desk.database,
                                                      std::make_shared<BenchDeltaWriter>(),
                                                      writer,
                                                      QByteArrayLiteral("2.0.0+8"),
                                                      desk.clock));
        SyncEngine engine(
            outbox, writer, timed, desk.clock, [](bool) -> QCoro::Task<> { co_return; });

        // Taken after the queueing, so that only the run's own commits and file syncs are left
        // after the subtraction.
        const long long commitsBefore = desk.commits->load();
        const long long fsyncsBefore = bench::fsyncsSoFar();
        const auto start = BenchClock::now();
        const SyncRunSummary summary = benchAwait(engine.syncNow());
        const auto total = BenchClock::now() - start;

        // Reported beside the times, because a run that accepted fewer actions than were queued
        // did less work and its time cannot be compared.
        accepted = summary.accepted;
        httpMs = std::chrono::duration<double, std::milli>(timed->waited).count();
        // For example, a run of 900 ms with 600 ms of waiting leaves 300 ms, which is 300 µs for
        // each of 1,000 actions.
        const auto own = total - timed->waited;
        counts = {std::chrono::duration<double, std::micro>(own).count(),
                  double(desk.commits->load() - commitsBefore),
                  double(bench::fsyncsSoFar() - fsyncsBefore)};
        rounds.push_back(counts.ownMicros);
        // The benchmark library expects seconds here, while the counters above are in
        // microseconds.
        state.SetIterationTime(std::chrono::duration<double>(own).count());
    }
    state.counters["accepted"] = double(accepted);
    state.counters["http_ms"] = httpMs;
    reportPerAction(state, rounds, counts);
}
// Manual time keeps building the desk and queueing the notes out of the result. The round count is
// fixed because the library would otherwise add rounds until enough manual time had passed, each
// paying for that setup again.
NAVIRA_BENCHMARK(BM_SyncRunPushing1000Actions)
    ->UseManualTime()
    ->Iterations(navira::bench::iterations(20))
    ->Unit(benchmark::kMillisecond);

// The floor's statements: the claim and the settlement of one row, as the desk words them.
constexpr const char *kFloorClaim
    = "UPDATE sync_outbox SET status = 'pushing', updated_at_local = ?1, "
      "first_attempted_at = COALESCE(first_attempted_at, ?1), last_attempted_at = ?1, "
      "attempt_count = attempt_count + 1 WHERE client_action_id = ?2 "
      "AND status IN ('queued', 'failed') AND (not_before_at IS NULL OR not_before_at <= ?1)";
// A null ?2 keeps the stored entity id. Unlike the claim, this matches on the action id alone, so
// it changes a row whatever its status.
constexpr const char *kFloorSettle
    = "UPDATE sync_outbox SET status = ?1, entity_id = COALESCE(?2, entity_id), "
      "updated_at_local = ?3, next_retry_at = NULL, server_response_json = ?4 "
      "WHERE client_action_id = ?5";

void floorExec(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// An UPDATE without RETURNING finishes in one step, so any other answer is an error. The reset is
// needed before the statement can be bound for the next row. An UPDATE that matches no row also
// ends in SQLITE_DONE, which is why the caller checks the change count.
void floorStep(sqlite3 *db, sqlite3_stmt *statement)
{
    if (sqlite3_step(statement) != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_reset(statement);
}

// The same 1,000 rows claimed and settled 25 at a time, two transactions per batch, by bare
// statements on the desk's own connection.
void floorRun(sqlite3 *db, const std::vector<QByteArray> &ids, qint64 now)
{
    sqlite3_stmt *claim = nullptr;
    sqlite3_stmt *settle = nullptr;
    // Both statements are prepared once and reused for every row, so parsing the SQL hardly weighs
    // on the floor.
    sqlite3_prepare_v2(db, kFloorClaim, -1, &claim, nullptr);
    sqlite3_prepare_v2(db, kFloorSettle, -1, &settle, nullptr);
    static const char kAnswer[] = R"({"status":"accepted"})";
    // The last batch may be short: 60 ids would go as 25, 25 and 10. With no ids, no transaction
    // is opened.
    for (std::size_t first = 0; first < ids.size(); first += OutboxRepository::kPushBatchSize) {
        const std::size_t end
            = std::min(ids.size(), first + std::size_t(OutboxRepository::kPushBatchSize));
        // IMMEDIATE takes the write lock at once instead of at the first UPDATE. SQLite refuses a
        // BEGIN inside a transaction, so the caller must pass a connection with none open.
        floorExec(db, "BEGIN IMMEDIATE");
        for (std::size_t i = first; i < end; ++i) {
            sqlite3_bind_int64(claim, 1, now);
            // SQLITE_STATIC means SQLite keeps the pointer without copying, so the ids must stay
            // unchanged until the statements are finalised.
            sqlite3_bind_text(claim, 2, ids[i].constData(), int(ids[i].size()), SQLITE_STATIC);
            floorStep(db, claim);
        }
        // The claim is committed by itself, since in a real run the exchange with the server falls
        // between claim and settlement. 1,000 rows thus take 80 transactions.
        floorExec(db, "COMMIT");
        floorExec(db, "BEGIN IMMEDIATE");
        for (std::size_t i = first; i < end; ++i) {
            sqlite3_bind_text(settle, 1, "accepted", -1, SQLITE_STATIC);
            sqlite3_bind_null(settle, 2);
            sqlite3_bind_int64(settle, 3, now);
            sqlite3_bind_text(settle, 4, kAnswer, -1, SQLITE_STATIC);
            sqlite3_bind_text(settle, 5, ids[i].constData(), int(ids[i].size()), SQLITE_STATIC);
            floorStep(db, settle);
        }
        floorExec(db, "COMMIT");
    }
    // SQLite does not fully close a connection that still has unfinalised statements, and the desk
    // closes this one at the end of the round.
    sqlite3_finalize(claim);
    sqlite3_finalize(settle);
}

void BM_SyncRunFloorOneTransactionPerBatch(benchmark::State &state)
{
    BenchRunCounts counts;
    std::vector<double> rounds;
    for (auto _ : state) {
        BenchDesk desk;
        auto outbox = std::make_shared<OutboxRepository>(desk.database, desk.clock);
        desk.queueNotes(*outbox, kQueuedActions);
        // Read once after the queueing, so all rows get the same stamp.
        const qint64 now = desk.clock->now().toUnixSeconds();
        const long long commitsBefore = desk.commits->load();
        const long long fsyncsBefore = bench::fsyncsSoFar();
        // The work runs inside the database's write call to reach its connection, and only the
        // measured time comes back out.
        const double micros = benchAwait(desk.database->write([now](sql::Connection &c) {
            std::vector<QByteArray> ids;
            // Collected before the clock starts, so the floor does not include finding the rows.
            // Reading to the end also finishes this SELECT before the floor opens its own
            // transactions.
            auto rows = c.query("SELECT client_action_id FROM sync_outbox ORDER BY rowid");
            while (rows.step())
                ids.push_back(rows.text(0).toUtf8());
            sqlite3 *db = c.nativeHandle();
            const int changesBefore = sqlite3_total_changes(db);
            const auto start = BenchClock::now();
            floorRun(db, ids, now);
            const auto took = BenchClock::now() - start;
            // Each row must change twice, so 1,000 ids need 2,000 changes. If the claim's
            // conditions passed over one row, the total would be 1,999 and the benchmark would
            // stop instead of reporting a floor that did less work.
            if (sqlite3_total_changes(db) - changesBefore != 2 * int(ids.size()))
                throw std::runtime_error("the floor did not claim and settle every row");
            return std::chrono::duration<double, std::micro>(took).count();
        }));
        counts = {micros,
                  double(desk.commits->load() - commitsBefore),
                  double(bench::fsyncsSoFar() - fsyncsBefore)};
        rounds.push_back(micros);
        state.SetIterationTime(micros / 1e6);
    }
    reportPerAction(state, rounds, counts);
}
NAVIRA_BENCHMARK(BM_SyncRunFloorOneTransactionPerBatch)
    ->UseManualTime()
    ->Iterations(navira::bench::iterations(20))
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Has its own main because the Qt networking and coroutines used here need an application object,
// which must exist before the first benchmark and outlast the last.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return navira::bench::runBenchmarks(argc, argv);
}
