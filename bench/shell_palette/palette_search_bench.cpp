// The command palette's search on a busy clinic's mirror (by default 100,000 patients, 200,000
// appointments and 20,000 payments, on the encrypted file opened as the application opens it),
// beside its floor: the palette's own statements run bare on the same connection
// (BM_PaletteBesideFloor reports both p95s and their ratio, to stay within 2x), and a word typed
// one key at a time.
//
// The palette reads the most recent payments once when it opens (and again after a data change)
// and matches every key typed against them in memory: `BM_PaletteSearch` is a key typed while the
// palette is open, `BM_PaletteSearchReadingPayments` a key that reads the payments itself (the
// first key when it comes before they arrive), `BM_PalettePaymentWindowRead` the read at opening.
//
// `BM_FirstSearchAfterOpening` opens the file afresh (an empty page cache), warms it as the desk
// does after unlock and times the first search against the same search once warm;
// `..._Unwarmed` shows what the first search costs without the warm-up.
// `BM_WarmUpStretches` times each stretch of the warm-up on a file opened afresh: a read asked
// for during the warm-up waits for at most one of them, which should stay within 5 ms, beside the
// warm search it holds up. `BM_FirstSearchOneSecondAfterUnlock` asks for the first search one
// second after the warm-up began, as a receptionist who opens the palette at once does: it waits
// for the stretch under way, then reads what the warm-up has not reached yet; beside it, the same
// search once warm.
// `BM_ResidentWithBusyMirror` runs the opening, warm-up and searches in a child process, once on
// this mirror and once on an empty one, and holds the busy mirror's resident set to the budget of
// a 200,000-patient clinic (kResidentBudget below).

#include "core/db/local_database.h"
#include "core/db/mirror_warm_up.h"
#include "core/db/schema/schema_migrator.h"
#include "features/shell/data/palette_search_repository.h"
#include "features/shell/palette_test_rows.h"
#include "foundation/sql/connection.h"
#include "support/guarded_benchmark.h"
#include "support/p95_beside_floor.h"
#include "support/persian_sample_names.h"
#include "support/resident_memory.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace navira;
using namespace navira::testing;

// 100,000 patients unless NAVIRA_BENCH_PALETTE_PATIENTS names another count (the scaling runs:
// 10,000 to 200,000), with twice as many appointments.
const int kBenchPatients = [] {
    bool ok = false;
    const int wanted = qEnvironmentVariableIntValue("NAVIRA_BENCH_PALETTE_PATIENTS", &ok);
    return ok && wanted > 0 ? wanted : bench::sized(100'000, 2'000);
}();
const int kBenchAppointments = 2 * kBenchPatients;
const int kBenchPayments = bench::sized(20'000, 1'000);

const QStringList kBenchTherapists = {"دکتر نرگس صالحی",
                                      "دکتر کاوه مرادی",
                                      "دکتر لیلا فرهادی",
                                      "دکتر بابک نیک‌نام",
                                      "دکتر آیدا شریفی"};

// Passed as a key only to exercise the cipher; a benchmark has no secret to keep.
const QString kPaletteBenchKey = QStringLiteral("cGFsZXR0ZS1iZW5jaC1rZXktbm90LWEtc2VjcmV0LTAw");

void fillPaletteMirror(sql::Connection &connection)
{
    const Instant start = Instant::fromUnixSeconds(1'760'000'000);
    connection.transaction([&](sql::Connection &c) {
        insertPaletteConnection(c, kPaletteClinic, QStringLiteral("کلینیک آوا"), true);
        for (int i = 0; i < kBenchPatients; ++i)
            insertPalettePatient(
                c,
                {QStringLiteral("p-%1").arg(i),
                 bench::sampleDisplayName(i),
                 QStringLiteral("+98912%1").arg(1'000'000 + i * 37, 7, 10, QLatin1Char('0')),
                 QStringLiteral("F-%1").arg(i, 6, 10, QLatin1Char('0'))});
        for (int i = 0; i < kBenchAppointments; ++i) {
            // Widened: the product leaves int's range past about 271,000 appointments.
            const int patient = int((qint64(i) * 7919) % kBenchPatients);
            insertPaletteAppointment(c,
                                     {QStringLiteral("a-%1").arg(i),
                                      bench::sampleDisplayName(patient),
                                      kBenchTherapists[i % kBenchTherapists.size()],
                                      start + std::chrono::minutes(45LL * i)});
        }
        for (int i = 0; i < kBenchPayments; ++i) {
            const int patient = int((qint64(i) * 104729) % kBenchPatients);
            insertPalettePayment(c,
                                 {QStringLiteral("r-%1").arg(i),
                                  QStringLiteral("p-%1").arg(patient),
                                  150'000 + (i % 40) * 25'000,
                                  start + std::chrono::minutes(90LL * i),
                                  i % 3 == 0 ? QStringLiteral("CARD") : QStringLiteral("CASH"),
                                  QStringLiteral("REF-%1").arg(i),
                                  std::nullopt});
        }
    });
    connection.queryValue("PRAGMA wal_checkpoint(TRUNCATE)");
}

// Where the run keeps its mirror files.
QString paletteMirrorPath(const char *name)
{
    static QTemporaryDir folder;
    return folder.filePath(QString::fromLatin1(name));
}

// A connection to a mirror file as the desk opens it.
std::unique_ptr<sql::Connection> openPaletteMirror(const QString &path)
{
    auto connection = std::make_unique<sql::Connection>(path, kPaletteBenchKey);
    db::configureMirrorConnection(*connection);
    db::openSchema(*connection);
    return connection;
}

// The mirror, built once for the whole run.
sql::Connection &paletteMirror()
{
    static std::unique_ptr<sql::Connection> connection;
    if (!connection) {
        connection = openPaletteMirror(paletteMirrorPath("mirror.sqlite"));
        fillPaletteMirror(*connection);
    }
    return *connection;
}

// The payments as the palette reads them when it opens, read once for the whole run.
const PalettePaymentWindow &palettePayments()
{
    static const PalettePaymentWindow window
        = PaletteSearchRepository::paymentWindowIn(paletteMirror());
    return window;
}

// The palette's whole search: the three lists and their lines.
void runPaletteSearch(benchmark::State &state,
                      const char *typed,
                      const PalettePaymentWindow *payments)
{
    sql::Connection &c = paletteMirror();
    const QString query = QString::fromUtf8(typed);
    std::size_t found = 0;
    for (auto _ : state) {
        const PaletteEntityResults results = PaletteSearchRepository::toHits(
            PaletteSearchRepository::searchIn(c, query, payments), {});
        found = results.patients.size() + results.appointments.size() + results.payments.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["lines"] = double(found);
}

void BM_PaletteSearch(benchmark::State &state, const char *typed)
{
    runPaletteSearch(state, typed, &palettePayments());
}

void BM_PaletteSearchReadingPayments(benchmark::State &state, const char *typed)
{
    runPaletteSearch(state, typed, nullptr);
}

void BM_PalettePaymentWindowRead(benchmark::State &state)
{
    sql::Connection &c = paletteMirror();
    std::size_t entries = 0;
    for (auto _ : state) {
        entries = PaletteSearchRepository::paymentWindowIn(c).entries.size();
        benchmark::DoNotOptimize(entries);
    }
    state.counters["payments"] = double(entries);
}

// The floor: the palette's own statements (PaletteSearchRepository::planFor), each prepared once
// on the bare SQLite handle of the same connection and stepped with the same values, taking the
// same few-or-many turn from the same count; the payments window scanned with a bare substring
// search of each text until the eighth hit. Nothing becomes a value or a line.
class BarePaletteSearch
{
public:
    explicit BarePaletteSearch(sql::Connection &connection) : m_db(connection.nativeHandle()) {}
    BarePaletteSearch(const BarePaletteSearch &) = delete;
    BarePaletteSearch &operator=(const BarePaletteSearch &) = delete;
    ~BarePaletteSearch()
    {
        for (const auto &[sql, statement] : m_prepared)
            sqlite3_finalize(statement);
    }

    struct Query
    {
        PaletteSearchPlan plan;
        QByteArray term;
        QByteArray normalized;
        QByteArray phone;
        std::u16string needle;
    };
    static Query prepareQuery(const QString &typed)
    {
        Query q;
        q.plan = *PaletteSearchRepository::planFor(typed);
        q.term = q.plan.term.value.toUtf8();
        q.normalized = q.plan.normalized.toUtf8();
        q.phone = q.plan.phone.toUtf8();
        q.needle = q.plan.normalized.toStdU16String();
        return q;
    }

    qint64 run(const Query &q, const std::vector<std::u16string> &payments)
    {
        qint64 rows = 0;
        for (const PaletteSearchKind kind :
             {PaletteSearchKind::patients, PaletteSearchKind::appointments}) {
            sqlite3_stmt *count = statement(q.plan.count(kind).sql);
            bindText(count, 1, q.term);
            sqlite3_bind_int64(count, 2, kPaletteManyMatches + 1);
            const bool many = sqlite3_step(count) == SQLITE_ROW
                              && sqlite3_column_int64(count, 0) > kPaletteManyMatches;
            sqlite3_reset(count);
            const PaletteSearchStep step = q.plan.rows(kind, many);
            sqlite3_stmt *read = statement(step.sql);
            bindText(read, 1, many ? q.normalized : q.term);
            if (!step.phone.isEmpty())
                bindText(read, 2, q.phone);
            while (sqlite3_step(read) == SQLITE_ROW) {
                for (int column = 0; column < 4; ++column)
                    benchmark::DoNotOptimize(sqlite3_column_text(read, column));
                ++rows;
            }
            sqlite3_reset(read);
        }
        int found = 0;
        for (const std::u16string &text : payments) {
            if (found == kPaletteHitsPerKind)
                break;
            if (text.find(q.needle) != std::u16string::npos)
                ++found;
        }
        return rows + found;
    }

private:
    static void bindText(sqlite3_stmt *statement, int index, const QByteArray &utf8)
    {
        sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
    }

    sqlite3_stmt *statement(const std::string *sql)
    {
        sqlite3_stmt *&prepared = m_prepared[sql];
        if (!prepared
            && sqlite3_prepare_v3(m_db,
                                  sql->data(),
                                  int(sql->size()),
                                  SQLITE_PREPARE_PERSISTENT,
                                  &prepared,
                                  nullptr)
                   != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        return prepared;
    }

    sqlite3 *m_db;
    std::map<const std::string *, sqlite3_stmt *> m_prepared;
};

// The payments window's texts as the floor scans them.
const std::vector<std::u16string> &barePaymentTexts()
{
    static const std::vector<std::u16string> texts = [] {
        std::vector<std::u16string> out;
        for (const PalettePaymentWindow::Entry &entry : palettePayments().entries)
            out.push_back(entry.matchText.toStdU16String());
        return out;
    }();
    return texts;
}

// A key typed into the open palette (the payments window read at opening) beside the floor, in
// the same iterations: the p95 of each and their ratio, and the median of each.
void BM_PaletteBesideFloor(benchmark::State &state, const char *typed)
{
    sql::Connection &c = paletteMirror();
    const PalettePaymentWindow &payments = palettePayments();
    const std::vector<std::u16string> &paymentTexts = barePaymentTexts();
    const QString query = QString::fromUtf8(typed);
    BarePaletteSearch bare(c);
    const BarePaletteSearch::Query bareQuery = BarePaletteSearch::prepareQuery(query);
    std::vector<double> measured;
    std::vector<double> floors;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(PaletteSearchRepository::toHits(
            PaletteSearchRepository::searchIn(c, query, &payments), {}));
        measured.push_back(bench::millisSince(start));
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(bare.run(bareQuery, paymentTexts));
        floors.push_back(bench::millisSince(start));
    }
    bench::reportBesideFloor(
        state, measured, floors, std::string("palette search beside its statements: ") + typed, 2);
    state.counters["median_ms"] = bench::median(measured);
    state.counters["floor_median_ms"] = bench::median(floors);
}

// A word typed one key at a time into the open palette: each key searches the text typed so far
// (the first key reads nothing). The time per key is the time per iteration divided by the keys.
void BM_TypedKeystrokes(benchmark::State &state, const char *typed)
{
    sql::Connection &c = paletteMirror();
    const PalettePaymentWindow &payments = palettePayments();
    const QString word = QString::fromUtf8(typed);
    for (auto _ : state) {
        for (qsizetype keys = 1; keys <= word.size(); ++keys)
            benchmark::DoNotOptimize(PaletteSearchRepository::toHits(
                PaletteSearchRepository::searchIn(c, word.left(keys), &payments), {}));
    }
    state.SetItemsProcessed(state.iterations() * word.size());
    state.counters["ms_per_key"] = benchmark::Counter(
        double(word.size()) / 1000.0,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const Instant kBenchNow = Instant::fromUnixSeconds(1'760'000'000);

double paletteSearchMillis(sql::Connection &c, const QString &query)
{
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(
        PaletteSearchRepository::toHits(PaletteSearchRepository::searchIn(c, query, nullptr), {}));
    return bench::millisSince(start);
}

// The first search on a file opened afresh (its page cache empty, the file itself in the
// operating system's cache), after the desk's warm-up or without it, against the same search
// once warm (the median of five). The payments are read by the search, as the first key does.
// Each round opens the file afresh; the medians of the rounds are reported (one slow round, or
// one quick one, tells little), the warm-up's beside the ratio it buys.
void runFirstSearch(benchmark::State &state, const char *typed, bool warm)
{
    paletteMirror();  // built before anything is timed
    const QString query = QString::fromUtf8(typed);
    std::vector<double> firsts;
    std::vector<double> warmSearches;
    std::vector<double> warmUps;
    double cacheMb = 0;
    for (auto _ : state) {
        auto fresh = openPaletteMirror(paletteMirrorPath("mirror.sqlite"));
        if (warm) {
            // The desk's own warm-up, which its worker runs at unlock while the unlock waits on
            // the server (LocalDatabase::warmMirror): no key waits for it, so it is off the clock.
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(db::warmMirrorIn(*fresh, kBenchNow));
            warmUps.push_back(bench::millisSince(start));
        }
        const double first = paletteSearchMillis(*fresh, query);
        firsts.push_back(first);
        std::vector<double> again;
        for (int i = 0; i < 5; ++i)
            again.push_back(paletteSearchMillis(*fresh, query));
        warmSearches.push_back(bench::median(again));
        cacheMb = double(fresh->pageCacheBytes()) / (1024.0 * 1024.0);
        state.SetIterationTime(first / 1000.0);
    }
    const double first = bench::median(firsts);
    const double warmSearch = bench::median(warmSearches);
    state.counters["first_median_ms"] = first;
    state.counters["first_max_ms"]
        = firsts.empty() ? 0 : *std::max_element(firsts.begin(), firsts.end());
    state.counters["warm_median_ms"] = warmSearch;
    state.counters["first_over_warm"] = warmSearch > 0 ? first / warmSearch : 0;
    state.counters["warm_up_median_ms"] = bench::median(warmUps);
    state.counters["page_cache_mb"] = cacheMb;
}

void BM_FirstSearchAfterOpening(benchmark::State &state, const char *typed)
{
    runFirstSearch(state, typed, true);
}

void BM_FirstSearchAfterOpening_Unwarmed(benchmark::State &state, const char *typed)
{
    runFirstSearch(state, typed, false);
}

// The warm-up as the desk's worker runs it, a stretch a job, on a file opened afresh: each
// stretch timed. A read asked for meanwhile waits for the stretch under way: the longest and the
// 95th percentile of the stretches, beside the warm search such a read would be (the median of
// five, the floor of what the first search costs).
void BM_WarmUpStretches(benchmark::State &state)
{
    paletteMirror();
    const QString query = QStringLiteral("رض");
    std::vector<double> stretches;
    // The slowest stretch and the part of the mirror it read, named in the report.
    double longest = 0;
    const char *longestPart = "";
    std::vector<double> wholes;
    std::vector<double> warmSearches;
    db::MirrorWarmUp warmed;
    for (auto _ : state) {
        auto fresh = openPaletteMirror(paletteMirrorPath("mirror.sqlite"));
        db::MirrorWarmUpRun run(kBenchNow);
        const auto began = std::chrono::steady_clock::now();
        run.start(*fresh);
        for (bool more = true; more;) {
            const char *part = run.part();
            const auto start = std::chrono::steady_clock::now();
            more = run.step(*fresh);
            stretches.push_back(bench::millisSince(start));
            if (stretches.back() > longest) {
                longest = stretches.back();
                longestPart = part;
            }
        }
        warmed = run.finish(*fresh);
        wholes.push_back(bench::millisSince(began));
        std::vector<double> again;
        for (int i = 0; i < 5; ++i)
            again.push_back(paletteSearchMillis(*fresh, query));
        warmSearches.push_back(bench::median(again));
        state.SetIterationTime(wholes.back() / 1000.0);
    }
    state.counters["stretches"]
        = double(stretches.size()) / double(std::max<qint64>(1, state.iterations()));
    state.counters["longest_stretch_ms"] = longest;
    state.SetLabel(std::string("longest stretch in ") + longestPart);
    state.counters["stretch_p95_ms"] = bench::percentile95(stretches);
    state.counters["stretch_median_ms"] = bench::median(stretches);
    state.counters["warm_search_floor_ms"] = bench::median(warmSearches);
    state.counters["warm_up_median_ms"] = bench::median(wholes);
    const double pageBytes = double(paletteMirror().queryValue("PRAGMA page_size")->toInt64());
    state.counters["read_mb"] = double(warmed.pagesRead) * pageBytes / (1024.0 * 1024.0);
    state.counters["page_cache_mb"] = double(warmed.cacheKiB) / 1024.0;
    bench::targetMillis("warm-up: longest stretch", longest, 5);
}

// The desk's worker in small: the warm-up's stretches run one at a time on a thread of their own,
// and a read asked for meanwhile runs after the stretch under way, as the worker's queue runs its
// jobs in the order they came. A mutex alone would not do: the warm-up's thread takes it again
// the moment it lets go, so the read would wait for the whole warm-up.
class WarmingWorker
{
public:
    explicit WarmingWorker(sql::Connection &connection) : m_connection(connection)
    {
        m_thread = std::thread([this] {
            db::MirrorWarmUpRun run(kBenchNow);
            {
                const std::lock_guard lock(m_turn);
                run.start(m_connection);
            }
            for (bool more = true; more;) {
                std::unique_lock lock(m_turn);
                m_readDone.wait(lock, [this] { return !m_readAsked; });
                more = run.step(m_connection);
            }
        });
    }
    ~WarmingWorker() { m_thread.join(); }
    WarmingWorker(const WarmingWorker &) = delete;
    WarmingWorker &operator=(const WarmingWorker &) = delete;

    // Runs read(connection) after the stretch under way, before the next one.
    template<typename Read>
    void readBetweenStretches(Read &&read)
    {
        m_readAsked = true;
        {
            const std::lock_guard lock(m_turn);
            read(m_connection);
            m_readAsked = false;
        }
        m_readDone.notify_all();
    }

private:
    sql::Connection &m_connection;
    std::mutex m_turn;
    std::condition_variable m_readDone;
    // Set without the lock so that the warm-up sees it before it takes the lock again.
    std::atomic<bool> m_readAsked = false;
    std::thread m_thread;
};

// The first search asked for one second after the warm-up began (the payments read by it, as the
// first key does): how long it waits for the stretch under way, and how long it takes all told,
// beside the same search once warm (the median of five, after the warm-up ended). The medians of
// the rounds, each on a file opened afresh.
void BM_FirstSearchOneSecondAfterUnlock(benchmark::State &state, const char *typed)
{
    paletteMirror();
    const QString query = QString::fromUtf8(typed);
    std::vector<double> firsts;
    std::vector<double> waits;
    std::vector<double> warmSearches;
    std::vector<double> warmedShares;
    for (auto _ : state) {
        auto fresh = openPaletteMirror(paletteMirrorPath("mirror.sqlite"));
        const qint64 misses = fresh->pageCacheMisses();
        {
            WarmingWorker worker(*fresh);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const auto asked = std::chrono::steady_clock::now();
            worker.readBetweenStretches([&](sql::Connection &c) {
                waits.push_back(bench::millisSince(asked));
                warmedShares.push_back(double(c.pageCacheMisses() - misses));
                benchmark::DoNotOptimize(PaletteSearchRepository::toHits(
                    PaletteSearchRepository::searchIn(c, query, nullptr), {}));
            });
            firsts.push_back(bench::millisSince(asked));
            state.SetIterationTime(firsts.back() / 1000.0);
        }
        const double all = double(fresh->pageCacheMisses() - misses);
        warmedShares.back() = all > 0 ? warmedShares.back() / all : 1;
        std::vector<double> again;
        for (int i = 0; i < 5; ++i)
            again.push_back(paletteSearchMillis(*fresh, query));
        warmSearches.push_back(bench::median(again));
    }
    const double first = bench::median(firsts);
    const double warm = bench::median(warmSearches);
    state.counters["first_median_ms"] = first;
    state.counters["first_max_ms"]
        = firsts.empty() ? 0 : *std::max_element(firsts.begin(), firsts.end());
    state.counters["wait_median_ms"] = bench::median(waits);
    state.counters["warm_floor_ms"] = warm;
    state.counters["first_over_warm"] = warm > 0 ? first / warm : 0;
    state.counters["warmed_share_at_ask"] = bench::median(warmedShares);
}

// The child's work on one mirror file: open it as the desk does, warm it, search the palette a
// few ways and read today's appointments; prints "<resident KiB> <peak KiB> <page cache KiB>".
int measureResident(const QString &path)
{
    auto mirror = openPaletteMirror(path);
    db::warmMirrorIn(*mirror, kBenchNow);
    for (const char *typed : {"رض", "رضایی", "0912100", "ای"}) {
        const QString query = QString::fromUtf8(typed);
        const PalettePaymentWindow payments = PaletteSearchRepository::paymentWindowIn(*mirror);
        benchmark::DoNotOptimize(PaletteSearchRepository::toHits(
            PaletteSearchRepository::searchIn(*mirror, query, &payments), {}));
    }
    std::printf("%lld %lld %lld\n",
                bench::processStatusKiB("VmRSS:"),
                bench::processStatusKiB("VmHWM:"),
                static_cast<long long>(mirror->pageCacheBytes() / 1024));
    return 0;
}

struct ChildResident
{
    long long residentKiB = 0;
    long long peakKiB = 0;
    long long cacheKiB = 0;
};

std::optional<ChildResident> residentInChild(const QString &path)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--measure-resident"), path});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return std::nullopt;
    ChildResident measured;
    if (std::sscanf(child.readAllStandardOutput().constData(),
                    "%lld %lld %lld",
                    &measured.residentKiB,
                    &measured.peakKiB,
                    &measured.cacheKiB)
        != 3)
        return std::nullopt;
    return measured;
}

// The resident set the desk may hold with a 200,000-patient clinic's mirror warmed and searched:
// the empty process (measured beside it), the page cache at its ceiling with SQLite's header of
// each cached page (under a tenth more), and 64 MiB for what the searches and the payments window
// make. A larger clinic's hot set is held to the same ceiling, so the budget holds for it too.
double residentBudgetKiB(double emptyKiB)
{
    return emptyKiB + double(db::kMirrorPageCacheCeilingKiB) * 1.1 + 64.0 * 1024.0;
}

// The busy mirror (100,000 patients) against an empty one, each in a fresh process.
void BM_ResidentWithBusyMirror(benchmark::State &state)
{
    paletteMirror().queryValue("PRAGMA wal_checkpoint(TRUNCATE)");
    const QString emptyPath = paletteMirrorPath("empty.sqlite");
    openPaletteMirror(emptyPath);
    std::optional<ChildResident> busy;
    std::optional<ChildResident> empty;
    for (auto _ : state) {
        busy = residentInChild(paletteMirrorPath("mirror.sqlite"));
        empty = residentInChild(emptyPath);
    }
    if (!busy || !empty) {
        state.SkipWithError("the measuring child failed");
        return;
    }
    const double budget = residentBudgetKiB(double(empty->residentKiB));
    state.counters["busy_rss_mb"] = double(busy->residentKiB) / 1024.0;
    state.counters["busy_peak_mb"] = double(busy->peakKiB) / 1024.0;
    state.counters["empty_rss_mb"] = double(empty->residentKiB) / 1024.0;
    state.counters["page_cache_mb"] = double(busy->cacheKiB) / 1024.0;
    state.counters["budget_mb"] = budget / 1024.0;
    state.counters["busy_over_budget"] = double(busy->peakKiB) / budget;
    bench::target("palette: busy mirror's peak resident set",
                  double(busy->peakKiB) / 1024.0,
                  budget / 1024.0,
                  "MiB");
    // The smoke mode's sanitizers and small mirror measure nothing: no verdict there.
    if (!bench::smoke() && double(busy->peakKiB) > budget)
        state.SkipWithError(
            "over budget: the busy mirror's peak resident set exceeds what a 200,000-patient "
            "clinic may hold");
}

void registerPaletteBenchmarks()
{
    const std::pair<const char *, const char *> queries[] = {
        {"two_letter_prefix", "رض"},
        {"five_letter_prefix", "رضایی"},
        {"phone_fragment", "0912100"},
        {"inner_fragment", "ضای"},
        {"two_letter_inner", "ای"},
    };
    for (const auto &[name, typed] : queries) {
        navira::bench::registerGuarded(
            (std::string("BM_PaletteSearch/") + name).c_str(), BM_PaletteSearch, typed)
            ->Unit(benchmark::kMillisecond);
        navira::bench::registerGuarded(
            (std::string("BM_PaletteBesideFloor/") + name).c_str(), BM_PaletteBesideFloor, typed)
            ->Unit(benchmark::kMillisecond);
        navira::bench::registerGuarded(
            (std::string("BM_PaletteSearchReadingPayments/") + name).c_str(),
            BM_PaletteSearchReadingPayments,
            typed)
            ->Unit(benchmark::kMillisecond);
    }
    for (const auto &[name, typed] :
         {std::pair{"two_letter_prefix", "رض"}, std::pair{"phone_fragment", "0912100"}}) {
        navira::bench::registerGuarded((std::string("BM_FirstSearchAfterOpening/") + name).c_str(),
                                       BM_FirstSearchAfterOpening,
                                       typed)
            ->UseManualTime()
            ->Iterations(navira::bench::iterations(5))
            ->Unit(benchmark::kMillisecond);
        navira::bench::registerGuarded(
            (std::string("BM_FirstSearchAfterOpening_Unwarmed/") + name).c_str(),
            BM_FirstSearchAfterOpening_Unwarmed,
            typed)
            ->UseManualTime()
            ->Iterations(navira::bench::iterations(5))
            ->Unit(benchmark::kMillisecond);
    }
    navira::bench::registerGuarded("BM_WarmUpStretches", BM_WarmUpStretches)
        ->UseManualTime()
        ->Iterations(navira::bench::iterations(3))
        ->Unit(benchmark::kMillisecond);
    for (const auto &[name, typed] :
         {std::pair{"two_letter_prefix", "رض"}, std::pair{"phone_fragment", "0912100"}}) {
        navira::bench::registerGuarded(
            (std::string("BM_FirstSearchOneSecondAfterUnlock/") + name).c_str(),
            BM_FirstSearchOneSecondAfterUnlock,
            typed)
            ->UseManualTime()
            ->Iterations(navira::bench::iterations(3))
            ->Unit(benchmark::kMillisecond);
    }
    navira::bench::registerGuarded("BM_ResidentWithBusyMirror", BM_ResidentWithBusyMirror)
        ->Iterations(navira::bench::iterations(1))
        ->Unit(benchmark::kMillisecond);
    navira::bench::registerGuarded("BM_PalettePaymentWindowRead", BM_PalettePaymentWindowRead)
        ->Unit(benchmark::kMillisecond);
    navira::bench::registerGuarded(
        "BM_TypedKeystrokes/five_letter_word", BM_TypedKeystrokes, "رضایی")
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--measure-resident") == 0)
        return measureResident(QString::fromLocal8Bit(argv[2]));
    registerPaletteBenchmarks();
    return navira::bench::runBenchmarks(argc, argv);
}
