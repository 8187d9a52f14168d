// Upserting outbox-sized rows in one transaction through the typed-table layer, beside the same
// rows bound by hand with the raw SQLite C API. The typed layer should stay within 1.5x.
//
// Two raw baselines: one binds the QStrings as UTF-16 and lets SQLite convert them, as a caller
// of the C API holding QStrings would; the other binds UTF-8 made before the clock starts, the
// least any binding can cost. The layer converts to UTF-8 itself inside the clock, so the second
// ratio is the honest upper bound of what it adds.

#include "core/db/tables/sync_tables.h"
#include "core/db/typed/table_operations.h"
#include "foundation/sql/connection.h"
#include "foundation/time/instant.h"

#include "support/guarded_benchmark.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

extern char **environ;

namespace {

using namespace navira::db;

const int kRows = navira::bench::sized(50'000, 2'000);

// The rows as the application holds them: text in QStrings, times as instants.
struct OutboxFixtureRow
{
    QString id;
    QString clinicId;
    QString locationId;
    QString deviceId;
    QString actorUserId;
    QString actionType;
    QString entityType;
    QString payload;
    QString status;
    navira::Instant notBefore;
    navira::Instant at;
    QString key;
    QString dependsOn;
    QString summary;
};

const std::vector<OutboxFixtureRow> &fixtureRows()
{
    static const std::vector<OutboxFixtureRow> rows = [] {
        std::vector<OutboxFixtureRow> out;
        out.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            const QString id
                = QStringLiteral("0190a5c2-7d1e-7abc-8def-%1").arg(i, 12, 10, QChar('0'));
            const auto at = navira::Instant::fromUnixSeconds(1'700'000'000 + i);
            out.push_back({id,
                           QStringLiteral("clinic-1"),
                           QStringLiteral("location-1"),
                           QStringLiteral("device-1"),
                           QStringLiteral("user-1"),
                           QStringLiteral("ConfirmAppointment"),
                           QStringLiteral("appointment"),
                           QStringLiteral("{\"appointment_id\":\"%1\",\"patient_id\":\"p-%2\","
                                          "\"status\":\"CONFIRMED\",\"notes\":\"یادداشت\"}")
                               .arg(id)
                               .arg(i % 977),
                           QStringLiteral("queued"),
                           at + std::chrono::seconds(30),
                           at,
                           QStringLiteral("clinic-1:device-1:") + id,
                           QStringLiteral("[]"),
                           QStringLiteral("تایید نوبت")});
        }
        return out;
    }();
    return rows;
}

void BM_TypedUpsert(benchmark::State &state)
{
    const auto &rows = fixtureRows();
    for (auto _ : state) {
        navira::sql::Connection db(navira::sql::Connection::kInMemory);
        db.exec(createTableSql<SyncOutboxTable>());
        db.transaction([&](navira::sql::Connection &c) {
            for (const OutboxFixtureRow &r : rows) {
                SyncOutboxCompanion row;
                row.clientActionId = r.id;
                row.clinicId = r.clinicId;
                row.locationId = r.locationId;
                row.deviceId = r.deviceId;
                row.actorUserId = r.actorUserId;
                row.actionType = r.actionType;
                row.entityType = r.entityType;
                row.entityId = r.id;
                row.payloadJson = r.payload;
                row.status = r.status;
                row.priority = qint64(100);
                row.notBeforeAt = r.notBefore;
                row.createdAtLocal = r.at;
                row.updatedAtLocal = r.at;
                row.idempotencyKey = r.key;
                row.dependsOnActionIdsJson = r.dependsOn;
                row.localSummary = r.summary;
                upsert<SyncOutboxTable>(c, row);
            }
        });
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The upsert text the typed layer builds for these columns, written out by hand.
constexpr const char *kRawUpsertSql
    = "INSERT INTO \"sync_outbox\" (\"client_action_id\", \"clinic_id\", \"location_id\", "
      "\"device_id\", \"actor_user_id\", \"action_type\", \"entity_type\", \"entity_id\", "
      "\"payload_json\", \"status\", \"priority\", \"not_before_at\", \"created_at_local\", "
      "\"updated_at_local\", \"idempotency_key\", \"depends_on_action_ids_json\", "
      "\"local_summary\") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
      "?15, ?16, ?17) ON CONFLICT(\"client_action_id\") DO UPDATE SET \"clinic_id\" = ?2, "
      "\"location_id\" = ?3, \"device_id\" = ?4, \"actor_user_id\" = ?5, \"action_type\" = ?6, "
      "\"entity_type\" = ?7, \"entity_id\" = ?8, \"payload_json\" = ?9, \"status\" = ?10, "
      "\"priority\" = ?11, \"not_before_at\" = ?12, \"created_at_local\" = ?13, "
      "\"updated_at_local\" = ?14, \"idempotency_key\" = ?15, \"depends_on_action_ids_json\" = "
      "?16, \"local_summary\" = ?17";

// The same rows with every text already in UTF-8 and every time in seconds.
struct OutboxUtf8Row
{
    std::string id, clinicId, locationId, deviceId, actorUserId, actionType, entityType, payload,
        status;
    qint64 notBefore;
    qint64 at;
    std::string key, dependsOn, summary;
};

const std::vector<OutboxUtf8Row> &fixtureUtf8Rows()
{
    static const std::vector<OutboxUtf8Row> rows = [] {
        std::vector<OutboxUtf8Row> out;
        out.reserve(kRows);
        for (const OutboxFixtureRow &r : fixtureRows()) {
            out.push_back({r.id.toStdString(),
                           r.clinicId.toStdString(),
                           r.locationId.toStdString(),
                           r.deviceId.toStdString(),
                           r.actorUserId.toStdString(),
                           r.actionType.toStdString(),
                           r.entityType.toStdString(),
                           r.payload.toStdString(),
                           r.status.toStdString(),
                           r.notBefore.toUnixSeconds(),
                           r.at.toUnixSeconds(),
                           r.key.toStdString(),
                           r.dependsOn.toStdString(),
                           r.summary.toStdString()});
        }
        return out;
    }();
    return rows;
}

// UTF-16 for SQLite to convert, or UTF-8 as it stands.
void bindRawText(sqlite3_stmt *stmt, int index, const QString &text)
{
    sqlite3_bind_text16(stmt, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
}

void bindRawText(sqlite3_stmt *stmt, int index, const std::string &text)
{
    sqlite3_bind_text(stmt, index, text.data(), int(text.size()), SQLITE_STATIC);
}

qint64 rawSeconds(navira::Instant at)
{
    return at.toUnixSeconds();
}

qint64 rawSeconds(qint64 seconds)
{
    return seconds;
}

template<class Row>
void runRawUpsert(benchmark::State &state, const std::vector<Row> &rows)
{
    for (auto _ : state) {
        sqlite3 *db = nullptr;
        sqlite3_open(":memory:", &db);
        sqlite3_exec(
            db, createTableSql<SyncOutboxTable>().toUtf8().constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, kRawUpsertSql, -1, &stmt, nullptr);
        for (const Row &r : rows) {
            bindRawText(stmt, 1, r.id);
            bindRawText(stmt, 2, r.clinicId);
            bindRawText(stmt, 3, r.locationId);
            bindRawText(stmt, 4, r.deviceId);
            bindRawText(stmt, 5, r.actorUserId);
            bindRawText(stmt, 6, r.actionType);
            bindRawText(stmt, 7, r.entityType);
            bindRawText(stmt, 8, r.id);
            bindRawText(stmt, 9, r.payload);
            bindRawText(stmt, 10, r.status);
            sqlite3_bind_int64(stmt, 11, 100);
            sqlite3_bind_int64(stmt, 12, rawSeconds(r.notBefore));
            sqlite3_bind_int64(stmt, 13, rawSeconds(r.at));
            sqlite3_bind_int64(stmt, 14, rawSeconds(r.at));
            bindRawText(stmt, 15, r.key);
            bindRawText(stmt, 16, r.dependsOn);
            bindRawText(stmt, 17, r.summary);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RawUpsert(benchmark::State &state)
{
    runRawUpsert(state, fixtureRows());
}

void BM_RawUpsertUtf8(benchmark::State &state)
{
    // Made before the clock starts.
    const auto &rows = fixtureUtf8Rows();
    runRawUpsert(state, rows);
}

void BM_LayerUpsert(benchmark::State &state)
{
    const auto &rows = fixtureRows();
    const std::string sql = detail::insertSql(
        tableInfo<SyncOutboxTable>(),
        [] {
            ColumnValues v;
            for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 20, 21, 22})
                v.emplace_back(i, SqlValue());
            return v;
        }(),
        true);
    for (auto _ : state) {
        navira::sql::Connection db(navira::sql::Connection::kInMemory);
        db.exec(createTableSql<SyncOutboxTable>());
        db.transaction([&](navira::sql::Connection &c) {
            for (const OutboxFixtureRow &r : rows) {
                auto st = c.prepare(sql);
                st.bindAll(r.id,
                           r.clinicId,
                           r.locationId,
                           r.deviceId,
                           r.actorUserId,
                           r.actionType,
                           r.entityType,
                           r.id,
                           r.payload,
                           r.status,
                           qint64(100),
                           r.notBefore.toUnixSeconds(),
                           r.at.toUnixSeconds(),
                           r.at.toUnixSeconds(),
                           r.key,
                           r.dependsOn,
                           r.summary);
                st.run();
            }
        });
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
const char *const kBenchNames[]
    = {"BM_LayerUpsert", "BM_TypedUpsert", "BM_RawUpsert", "BM_RawUpsertUtf8"};
// With --benchmark_repetitions, the fastest run beside the mean: on a shared machine other work
// only ever adds time, so the minimum is the figure least disturbed by it.
double fastestRun(const std::vector<double> &runs)
{
    return runs.empty() ? 0.0 : *std::min_element(runs.begin(), runs.end());
}
NAVIRA_BENCHMARK(BM_LayerUpsert)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastestRun);
NAVIRA_BENCHMARK(BM_TypedUpsert)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastestRun);
NAVIRA_BENCHMARK(BM_RawUpsert)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastestRun);
NAVIRA_BENCHMARK(BM_RawUpsertUtf8)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastestRun);

bool hasFilterArgument(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--benchmark_filter", 18) == 0)
            return true;
    }
    return false;
}

// Runs this program again once per benchmark, each alone in a new process, with the caller's
// arguments. A benchmark run after another in the same process inherits that run's heap (free
// lists, fragmentation, pages kept or given back) and comes out slower than when run alone, so
// whichever side ran later would look worse.
int runEachInItsOwnProcess(int argc, char **argv)
{
    int status = 0;
    for (const char *name : kBenchNames) {
        std::vector<std::string> args(argv, argv + argc);
        args.push_back(std::string("--benchmark_filter=^") + name + "$");
        std::vector<char *> childArgv;
        for (std::string &arg : args)
            childArgv.push_back(arg.data());
        childArgv.push_back(nullptr);
        pid_t child = 0;
        if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, childArgv.data(), environ)
            != 0) {
            std::perror("posix_spawn");
            return 1;
        }
        int childStatus = 0;
        if (waitpid(child, &childStatus, 0) < 0 || !WIFEXITED(childStatus)
            || WEXITSTATUS(childStatus) != 0)
            status = 1;
    }
    return status;
}

}  // namespace

int main(int argc, char **argv)
{
    if (!hasFilterArgument(argc, argv))
        return runEachInItsOwnProcess(argc, argv);
    // Every iteration opens and closes a whole in-memory database. Left alone, glibc hands those
    // pages back to the kernel at each close and faults them in again, and which side pays for
    // that depends on the heap's layout rather than on the code measured; keep them instead.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, 256 << 20);
    return navira::bench::runBenchmarks(argc, argv);
}
