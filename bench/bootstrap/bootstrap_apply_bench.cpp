// Writing a first bootstrap of 50,000 records (30,000 appointments, 20,000 patients) into an empty
// mirror, beside raw prepared INSERTs of the very rows the bootstrap leaves in those two tables.
// The bootstrap (overwrite checks, lenient readers, search texts, connection, grants, cursor and
// cache) should stay within 2x of the raw inserts.
//
// BM_BootstrapPeakJson follows the heap from the answer's text to the written mirror: the parsed
// answer is moved into the package and written from there, so the peak of live heap stays near
// one parsed package (counter json_copies near 1), never two.

#include "core/bootstrap/desktop_bootstrap_repository.h"
#include "core/connection/desktop_wire_models.h"
#include "core/db/schema/schema_migrator.h"
#include "core/network/wire_protocol.h"
#include "foundation/sql/connection.h"
#include "support/bootstrap_sample_answer.h"
#include "support/guarded_benchmark.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

// Bytes requested through the replaced operator new and not yet released, and the highest value
// that sum has reached. Both are atomic because the operators serve whatever thread allocates.
// Headers and direct malloc calls are not counted.
std::atomic<long long> g_benchLiveBytes{0};
std::atomic<long long> g_benchPeakBytes{0};

void *benchAllocate(std::size_t size)
{
    // A header in front of each block remembers its size for the matching delete.
    auto *block = static_cast<std::max_align_t *>(std::malloc(size + sizeof(std::max_align_t)));
    if (!block)
        throw std::bad_alloc();
    *reinterpret_cast<std::size_t *>(block) = size;
    // fetch_add returns the value before the addition, so the size is added again to get the total
    // that includes this block.
    const long long live
        = g_benchLiveBytes.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
    long long peak = g_benchPeakBytes.load();
    // Raises the peak without losing a higher one from another thread: a failed exchange reloads
    // peak. With live 120 and peak 100, if another thread stores 130 first, the exchange fails,
    // peak becomes 130 and the loop ends.
    while (live > peak && !g_benchPeakBytes.compare_exchange_weak(peak, live)) {
    }
    // The caller gets the address just past the header. The header is one whole max_align_t, so
    // the block keeps the alignment malloc gave.
    return block + 1;
}

void benchRelease(void *pointer) noexcept
{
    if (!pointer)
        return;
    // Steps back over the header to the address malloc returned, the only one free accepts. This
    // works only for blocks from benchAllocate, so the new and delete operators below must be
    // replaced together.
    auto *block = static_cast<std::max_align_t *>(pointer) - 1;
    g_benchLiveBytes.fetch_sub(static_cast<long long>(*reinterpret_cast<std::size_t *>(block)));
    std::free(block);
}

}  // namespace

void *operator new(std::size_t size)
{
    return benchAllocate(size);
}
void *operator new[](std::size_t size)
{
    return benchAllocate(size);
}
void operator delete(void *pointer) noexcept
{
    benchRelease(pointer);
}
void operator delete[](void *pointer) noexcept
{
    benchRelease(pointer);
}
// The size passed by the compiler is ignored; the header already holds the one that was counted.
void operator delete(void *pointer, std::size_t) noexcept
{
    benchRelease(pointer);
}
void operator delete[](void *pointer, std::size_t) noexcept
{
    benchRelease(pointer);
}

namespace {

using namespace navira;
using json::Json;

const int kBenchAppointments = navira::bench::sized(30'000, 1'000);
const int kBenchPatients = navira::bench::sized(20'000, 1'000);
const Instant kBenchNow = Instant::fromUnixSeconds(1'780'000'000);
const QString kBenchDevice = QStringLiteral("dev-1");
const QString kBenchLocation = QStringLiteral("loc-main");

// The answer body of the bootstrap, as the server sends it.
Json benchBootstrapBody()
{
    return bench::bootstrapSampleAnswer(kBenchPatients, kBenchAppointments);
}

// Parsed once, on the first call, and kept until the program ends. Callers fetch it before their
// timed work, so parsing stays out of the measured time.
const DesktopBootstrapPackage &benchPackage()
{
    static const DesktopBootstrapPackage package
        = DesktopBootstrapPackage::fromJson(wire::extractData(benchBootstrapBody()), kBenchNow);
    return package;
}

sql::Connection benchEmptyMirror()
{
    sql::Connection c(QString::fromLatin1(sql::Connection::kInMemory));
    db::migrateSchema(c);
    return c;
}

// The rows a bootstrap leaves in a table, column values in declaration order.
struct BenchTableRows
{
    const char *table;
    int columns = 0;
    std::vector<std::vector<sql::Value>> rows;
};

// Runs one real bootstrap and reads its rows back, so the raw inserts bind the same values that
// the bootstrap stored.
const std::vector<BenchTableRows> &benchWrittenRows()
{
    static const std::vector<BenchTableRows> written = [] {
        sql::Connection c = benchEmptyMirror();
        c.transaction([](sql::Connection &t) {
            writeBootstrapPackageWithin(t, benchPackage(), kBenchDevice, kBenchLocation, kBenchNow);
        });
        std::vector<BenchTableRows> tables{{"patients", 0, {}}, {"appointments", 0, {}}};
        for (BenchTableRows &table : tables) {
            // SELECT * gives the columns in declaration order, which the raw INSERT relies on
            // because it names no columns.
            sql::Statement select = c.prepare(std::string("SELECT * FROM ") + table.table);
            table.columns = select.columnCount();
            while (select.step()) {
                std::vector<sql::Value> row;
                for (int i = 0; i < table.columns; ++i)
                    row.push_back(select.value(i));
                table.rows.push_back(std::move(row));
            }
        }
        return tables;
    }();
    return written;
}

void BM_ApplyBootstrap50k(benchmark::State &state)
{
    const DesktopBootstrapPackage &package = benchPackage();
    for (auto _ : state) {
        // Opening and migrating the mirror is left out of the time; each round needs a new one so
        // that it writes into empty tables.
        state.PauseTiming();
        sql::Connection c = benchEmptyMirror();
        state.ResumeTiming();
        c.transaction([&](sql::Connection &t) {
            writeBootstrapPackageWithin(t, package, kBenchDevice, kBenchLocation, kBenchNow);
        });
        state.PauseTiming();
        c.close();
        state.ResumeTiming();
    }
    state.counters["records"] = kBenchAppointments + kBenchPatients;
}
NAVIRA_BENCHMARK(BM_ApplyBootstrap50k)->Unit(benchmark::kMillisecond);

void BM_RawPreparedInsert50k(benchmark::State &state)
{
    const std::vector<BenchTableRows> &tables = benchWrittenRows();
    for (auto _ : state) {
        state.PauseTiming();
        sql::Connection c = benchEmptyMirror();
        state.ResumeTiming();
        c.transaction([&](sql::Connection &t) {
            for (const BenchTableRows &table : tables) {
                // Builds one placeholder per column: 3 columns of patients give "INSERT INTO
                // patients VALUES (?,?,?)".
                std::string sql = std::string("INSERT INTO ") + table.table + " VALUES (?";
                for (int i = 1; i < table.columns; ++i)
                    sql += ",?";
                sql += ")";
                sql::Statement insert = t.prepare(sql);
                for (const auto &row : table.rows) {
                    // SQL parameters count from 1 and the row vector from 0, hence the i + 1.
                    for (int i = 0; i < table.columns; ++i)
                        insert.bindValue(i + 1, row[std::size_t(i)]);
                    insert.run();
                    insert.reset();
                }
            }
        });
        state.PauseTiming();
        c.close();
        state.ResumeTiming();
    }
    state.counters["records"] = double(tables[0].rows.size() + tables[1].rows.size());
}
NAVIRA_BENCHMARK(BM_RawPreparedInsert50k)->Unit(benchmark::kMillisecond);
// The initializer runs before main and is there for its side effect; the bool is only a carrier.
// The two names must match the benchmark functions exactly.
[[maybe_unused]] const bool kApplyWithinTwiceTheInserts = [] {
    bench::targetRunRatio("bootstrap applied beside the raw inserts",
                          "BM_ApplyBootstrap50k",
                          "BM_RawPreparedInsert50k",
                          2);
    return true;
}();

void BM_BootstrapPeakJson(benchmark::State &state)
{
    const std::string text = json::dump(benchBootstrapBody());
    double copies = 0;
    for (auto _ : state) {
        sql::Connection c = benchEmptyMirror();
        // Taken after the text and the empty mirror exist, so neither counts towards the growth.
        const long long base = g_benchLiveBytes.load();
        Json body = json::parse(text);
        const long long parsed = g_benchLiveBytes.load() - base;
        // Drops the peak to the present level, so that temporary memory from parsing or an earlier
        // round is not counted. The parsed document is still live here, so the ratio starts at 1.
        g_benchPeakBytes.store(g_benchLiveBytes.load());
        {
            DesktopBootstrapPackage package
                = DesktopBootstrapPackage::fromJson(wire::extractData(std::move(body)), kBenchNow);
            // The package is still alive during the write, so whatever the write allocates comes
            // on top of it.
            c.transaction([&](sql::Connection &t) {
                writeBootstrapPackageWithin(t, package, kBenchDevice, kBenchLocation, kBenchNow);
            });
        }
        // With base 10 MB, parsed 40 MB and a peak of 52 MB this gives 42 / 40 = 1.05; a second
        // full copy would bring it to about 2. The last round's value is the one reported.
        copies = double(g_benchPeakBytes.load() - base) / double(parsed);
    }
    state.counters["json_copies"] = copies;
}
NAVIRA_BENCHMARK(BM_BootstrapPeakJson)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(navira::bench::iterations(1));

}  // namespace

NAVIRA_BENCHMARK_MAIN();
