// Choosing the next push batch from a 10,000-row outbox, a fifth of whose rows wait in dependency
// chains, beside one raw indexed SELECT of the same 25 due rows. The batch (due rows, the one
// dependency lookup, the identity group) should stay within 3x of the raw read.

#include "core/db/schema/schema_migrator.h"
#include "core/db/tables/sync_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/sync/outbox_repository.h"
#include "foundation/sql/connection.h"

#include "support/guarded_benchmark.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

using namespace navira;

// The second size is the short one. The seeding loop and kBenchNow both derive from this count, so
// changing it moves the clock along with the rows.
const int kOutboxRows = navira::bench::sized(10'000, 500);
constexpr int kChainLength = 10;
const Instant kBenchStart = Instant::fromUnixSeconds(1'780'000'000);

// Zero-padded to twelve digits, so 7 ends in 000000000007 and text order follows row order.
QString benchActionId(int i)
{
    return QStringLiteral("0190a5c2-7d1e-7abc-8def-%1").arg(i, 12, 10, QChar('0'));
}

// Every fifth row belongs to a chain of ten, each member waiting for the one before it.
sql::Connection &benchOutbox()
{
    // Built on the first call and kept, so both benchmarks read the same rows and neither times
    // the seeding.
    static sql::Connection connection = [] {
        sql::Connection c(sql::Connection::kInMemory);
        db::migrateSchema(c);
        c.transaction([](sql::Connection &t) {
            for (int i = 0; i < kOutboxRows; ++i) {
                db::SyncOutboxCompanion row;
                row.clientActionId = benchActionId(i);
                row.clinicId = QStringLiteral("clinic-1");
                row.locationId = QStringLiteral("location-1");
                row.deviceId = QStringLiteral("device-1");
                row.actorUserId = QStringLiteral("user-1");
                row.actionType = QStringLiteral("ConfirmAppointment");
                row.entityType = QStringLiteral("appointment");
                row.entityId = QStringLiteral("appointment-%1").arg(i);
                row.payloadJson = QStringLiteral("{}");
                // One second apart, so no two rows tie on creation time and the order of the due
                // rows is fixed.
                row.createdAtLocal = kBenchStart + std::chrono::seconds(i);
                row.updatedAtLocal = kBenchStart + std::chrono::seconds(i);
                row.idempotencyKey = QStringLiteral("clinic-1:device-1:") + benchActionId(i);
                // i / 5 numbers the fifth rows, and each tenth of them starts a new chain. Row 4
                // (number 0) waits for nothing, row 9 waits for row 4, and row 54 (number 10)
                // starts afresh.
                const bool chained = i % 5 == 4 && (i / 5) % kChainLength != 0;
                row.dependsOnActionIdsJson
                    = chained ? QStringLiteral("[\"%1\"]").arg(benchActionId(i - 5))
                              : QStringLiteral("[]");
                row.localSummary = QStringLiteral("تایید نوبت");
                db::insert<db::SyncOutboxTable>(t, row);
            }
        });
        return c;
    }();
    return connection;
}

// 61 seconds after the newest row, so no row is created in the future. It must stay below the two
// constants it reads, as they are initialised in order of declaration.
const Instant kBenchNow = kBenchStart + std::chrono::seconds(kOutboxRows + 60);

void BM_NextPushBatch(benchmark::State &state)
{
    sql::Connection &c = benchOutbox();
    std::size_t rows = 0;
    for (auto _ : state) {
        auto batch = OutboxRepository::selectPushBatch(c, QStringLiteral("user-1"), kBenchNow);
        rows = batch.size();
        benchmark::DoNotOptimize(batch);
    }
    state.counters["rows"] = double(rows);
}
NAVIRA_BENCHMARK(BM_NextPushBatch)->Unit(benchmark::kMicrosecond);

void BM_RawIndexedSelectOf25(benchmark::State &state)
{
    sql::Connection &c = benchOutbox();
    std::size_t rows = 0;
    for (auto _ : state) {
        auto statement = c.query(
            "SELECT * FROM sync_outbox WHERE status = 'queued' "
            "ORDER BY priority, created_at_local LIMIT 25");
        // Reset on each pass, so the counter shows one read's rows and not the sum over all
        // passes.
        rows = 0;
        while (statement.step()) {
            // Every column is fetched, so the raw read pays for whole rows and not only for
            // stepping.
            for (int i = 0; i < statement.columnCount(); ++i)
                benchmark::DoNotOptimize(statement.value(i));
            ++rows;
        }
    }
    state.counters["rows"] = double(rows);
}
NAVIRA_BENCHMARK(BM_RawIndexedSelectOf25)->Unit(benchmark::kMicrosecond);
// Runs during static initialisation to set the target. The two names are plain text, so renaming a
// benchmark function means changing them here too.
[[maybe_unused]] const bool kBatchWithinThriceTheRead = [] {
    bench::targetRunRatio(
        "next push batch beside the raw read", "BM_NextPushBatch", "BM_RawIndexedSelectOf25", 3);
    return true;
}();

}  // namespace

NAVIRA_BENCHMARK_MAIN();
