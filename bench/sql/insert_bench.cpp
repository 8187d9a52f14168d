// Bulk insert through the SQL layer beside the same work on the bare SQLite C API, so the cost of
// the layer (statement cache, QString binding, transaction helper, change tracking) stays visible.

#include "foundation/sql/connection.h"

#include "support/guarded_benchmark.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

const int kRowCount = navira::bench::sized(100'000, 2'000);
// The TEXT primary key makes SQLite keep a separate unique index, so each insert writes to both
// the table and that index.
constexpr const char *kCreateSql
    = "CREATE TABLE patients (id TEXT PRIMARY KEY, visit_count INTEGER NOT NULL, name TEXT)";
constexpr const char *kInsertSql = "INSERT INTO patients (id, visit_count, name) VALUES (?, ?, ?)";
// Passed as a key only to exercise the cipher; a benchmark has no secret to keep.
const QString kBenchKey = QStringLiteral("bGF5ZXItYmVuY2gta2V5LW5vdC1hLXNlY3JldC0wMDA");

// The values travel through Arg() as integers, and each benchmark casts state.range(0) back to
// this type.
enum Storage { InMemory = 0, EncryptedFile = 1 };

// Four parallel vectors: index i is the same row in each. The UTF-8 copies are made up front, so
// the raw benchmark pays for no QString conversion while the clock runs.
struct InsertRows
{
    std::vector<QString> ids;
    std::vector<QString> names;
    std::vector<std::string> idsUtf8;
    std::vector<std::string> namesUtf8;

    InsertRows()
    {
        for (int i = 0; i < kRowCount; ++i) {
            // Zero-padding to 12 digits keeps ids unique and in ascending text order: i = 42 ends
            // in 000000000042.
            ids.push_back(
                QStringLiteral("0190c6a2-7b1e-7c00-8000-%1").arg(i, 12, 10, QLatin1Char('0')));
            names.push_back(QStringLiteral("بیمار شمارهٔ %1 — مهسا رضایی").arg(i));
            idsUtf8.push_back(ids.back().toStdString());
            namesUtf8.push_back(names.back().toStdString());
        }
    }
};

const InsertRows &rows()
{
    // Built on the first call and shared afterwards. Both callers fetch it before their timing
    // loop, so building the strings is not measured.
    static const InsertRows instance;
    return instance;
}

// A place for one run's database: in memory, or an encrypted file in WAL mode with full
// synchronous writes as the application uses it.
struct BenchTarget
{
    // Must stay declared before path: members are initialised in declaration order, and path's
    // initialiser reads dir.path().
    QTemporaryDir dir;
    QString path;

    explicit BenchTarget(Storage storage)
        : path(storage == InMemory ? QStringLiteral(":memory:")
                                   : QDir(dir.path()).filePath(QStringLiteral("bench.sqlite")))
    {}
};

void openLayerDatabase(std::optional<navira::sql::Connection> &db,
                       const BenchTarget &target,
                       Storage storage)
{
    if (storage == InMemory) {
        db.emplace(target.path);
        return;
    }
    db.emplace(target.path, kBenchKey);
    db->queryValue("PRAGMA journal_mode = WAL");
    db->execute("PRAGMA synchronous = FULL");
}

// Times only the insert transaction: opening and closing the database stay outside the clock.
template<typename InsertAll>
void runLayerInserts(benchmark::State &state, InsertAll insertAll)
{
    const auto storage = static_cast<Storage>(state.range(0));
    const InsertRows &data = rows();
    for (auto _ : state) {
        state.PauseTiming();
        BenchTarget target(storage);
        // Optional, so the connection can be ended at a chosen point in the iteration, before
        // target and its directory are destroyed.
        std::optional<navira::sql::Connection> db;
        openLayerDatabase(db, target, storage);
        db->exec(kCreateSql);
        state.ResumeTiming();

        db->transaction([&](navira::sql::Connection &c) { insertAll(c, data); });

        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    // Counts rows rather than transactions: 3 iterations of 2,000 rows report 6,000 items.
    state.SetItemsProcessed(state.iterations() * kRowCount);
}

void BM_LayerPreparedStatement(benchmark::State &state)
{
    runLayerInserts(state, [](navira::sql::Connection &c, const InsertRows &data) {
        // Prepared once per transaction, so the loop costs only binding, stepping and resetting.
        navira::sql::Statement insert = c.prepare(kInsertSql);
        for (int i = 0; i < kRowCount; ++i) {
            insert.bind(1, data.ids[i]).bind(2, i).bind(3, data.names[i]);
            insert.step();
            // SQLite refuses new bindings on a stepped statement until it is reset, so this must
            // come before the next row's bind.
            insert.reset();
        }
    });
}

void BM_LayerExecutePerRow(benchmark::State &state)
{
    runLayerInserts(state, [](navira::sql::Connection &c, const InsertRows &data) {
        // Hands over the SQL text for every row, so the difference from BM_LayerPreparedStatement
        // is the cost of getting from text to a ready statement each time.
        for (int i = 0; i < kRowCount; ++i)
            c.execute(kInsertSql, data.ids[i], i, data.names[i]);
    });
}

void rawExec(sqlite3 *db, const char *sql)
{
    // The message is copied into the exception, so it does not depend on db afterwards.
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}

void BM_RawSqliteApi(benchmark::State &state)
{
    const auto storage = static_cast<Storage>(state.range(0));
    const InsertRows &data = rows();
    for (auto _ : state) {
        state.PauseTiming();
        BenchTarget target(storage);
        sqlite3 *db = nullptr;
        // The temporary from toUtf8() lives until the end of this full expression, so the pointer
        // stays valid during the call.
        sqlite3_open_v2(target.path.toUtf8().constData(),
                        &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr);
        if (storage == EncryptedFile) {
            // The key has to be set before anything reads or writes the database. It is pasted
            // between single quotes, so it must not contain one.
            rawExec(db, ("PRAGMA key = '" + kBenchKey.toStdString() + "'").c_str());
            // Setting the key reads nothing by itself; this query touches the file, so an unusable
            // key fails here.
            rawExec(db, "SELECT count(*) FROM sqlite_schema");
            rawExec(db, "PRAGMA journal_mode = WAL");
            rawExec(db, "PRAGMA synchronous = FULL");
        }
        rawExec(db, kCreateSql);
        state.ResumeTiming();

        // Takes the write lock at once, and one transaction around all rows means one commit
        // instead of one per row.
        rawExec(db, "BEGIN IMMEDIATE");
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db, kInsertSql, -1, &insert, nullptr);
        for (int i = 0; i < kRowCount; ++i) {
            const std::string &id = data.idsUtf8[i];
            const std::string &name = data.namesUtf8[i];
            // The explicit length spares SQLite a search for the terminator, and SQLITE_TRANSIENT
            // makes it copy the bytes before returning.
            sqlite3_bind_text(insert, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 2, i);
            sqlite3_bind_text(
                insert, 3, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            // An INSERT that returns no rows finishes in a single step, so anything but
            // SQLITE_DONE is an error, such as a duplicate id.
            if (sqlite3_step(insert) != SQLITE_DONE)
                throw std::runtime_error(sqlite3_errmsg(db));
            sqlite3_reset(insert);
        }
        // Finalised before closing, because sqlite3_close_v2 defers the real close while a
        // statement is still open.
        sqlite3_finalize(insert);
        // Kept inside the timed part, so an encrypted file's synchronous write at commit counts.
        rawExec(db, "COMMIT");

        state.PauseTiming();
        sqlite3_close_v2(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRowCount);
}

}  // namespace

// Each Arg adds a separate run, so every benchmark reports one result in memory and one on the
// encrypted file.
NAVIRA_BENCHMARK(BM_RawSqliteApi)->Arg(InMemory)->Arg(EncryptedFile)->Unit(benchmark::kMillisecond);
NAVIRA_BENCHMARK(BM_LayerPreparedStatement)
    ->Arg(InMemory)
    ->Arg(EncryptedFile)
    ->Unit(benchmark::kMillisecond);
NAVIRA_BENCHMARK(BM_LayerExecutePerRow)
    ->Arg(InMemory)
    ->Arg(EncryptedFile)
    ->Unit(benchmark::kMillisecond);

NAVIRA_BENCHMARK_MAIN();
