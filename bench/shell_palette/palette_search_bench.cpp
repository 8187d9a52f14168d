// The command palette's search on a busy clinic's mirror (100,000 patients, 200,000 appointments
// and 20,000 payments, on the encrypted file opened as the application opens it), beside its floor
// (the same statements with the same parameters through the bare SQLite interface on the same
// connection, and the same match over the payment window), and a word typed one key at a time.
//
// The palette reads the most recent payments once when it opens (and again after a data change)
// and matches every key typed against them in memory: `BM_PaletteSearch` is a key typed while the
// palette is open, `BM_PaletteSearchReadingPayments` a key that reads the payments itself (the
// first key when it comes before they arrive), `BM_PalettePaymentWindowRead` the read at opening.
//
// `BM_FirstSearchAfterOpening` opens the file afresh (an empty page cache), warms it as the desk
// does after unlock and times the first search against the same search warm; `..._Unwarmed`
// shows what the first search costs without the warm-up.

#include "core/db/local_database.h"
#include "core/db/mirror_warm_up.h"
#include "core/db/schema/schema_migrator.h"
#include "core/l10n/persian_search_normalizer.h"
#include "core/l10n/phone_format.h"
#include "features/shell/data/palette_search_repository.h"
#include "features/shell/palette_test_rows.h"
#include "foundation/sql/connection.h"
#include "support/persian_sample_names.h"
#include "support/resident_memory.h"

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace navira;
using namespace navira::testing;

constexpr int kBenchPatients = 100'000;
constexpr int kBenchAppointments = 200'000;
constexpr int kBenchPayments = 20'000;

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
            const int patient = (i * 7919) % kBenchPatients;
            insertPaletteAppointment(c,
                                     {QStringLiteral("a-%1").arg(i),
                                      bench::sampleDisplayName(patient),
                                      kBenchTherapists[i % kBenchTherapists.size()],
                                      start + std::chrono::minutes(45LL * i)});
        }
        for (int i = 0; i < kBenchPayments; ++i) {
            const int patient = (i * 104729) % kBenchPatients;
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

QString paletteMirrorPath()
{
    static QTemporaryDir folder;
    return folder.filePath(QStringLiteral("mirror.sqlite"));
}

// A connection to the mirror file as the desk opens it.
std::unique_ptr<sql::Connection> openPaletteMirror()
{
    auto connection = std::make_unique<sql::Connection>(paletteMirrorPath(), kPaletteBenchKey);
    db::configureMirrorConnection(*connection);
    db::openSchema(*connection);
    return connection;
}

// The mirror, built once for the whole run.
sql::Connection &paletteMirror()
{
    static std::unique_ptr<sql::Connection> connection;
    if (!connection) {
        connection = openPaletteMirror();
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

void rawBindText(sqlite3_stmt *statement, int place, const QByteArray &text)
{
    sqlite3_bind_text(statement, place, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// Steps a bare statement to its end, reading every column of every row as text.
qint64 rawDrain(sqlite3_stmt *statement)
{
    qint64 rows = 0;
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int column = 0; column < columns; ++column)
            benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
        ++rows;
    }
    sqlite3_reset(statement);
    return rows;
}

// The floor of BM_PaletteSearch: the palette's own statements with the same parameters, prepared
// once and stepped through the bare interface on the same connection, and the same match over
// the payment window; no lines are written.
void BM_RawSameStatements(benchmark::State &state, const char *typed)
{
    sql::Connection &c = paletteMirror();
    sqlite3 *db = c.nativeHandle();
    const PalettePaymentWindow &payments = palettePayments();
    const QString query = QString::fromUtf8(typed);
    const QString normalized = PersianSearchNormalizer::normalize(query.trimmed());
    const std::optional<QString> phrase = PaletteSearchRepository::fullTextPhrase(normalized);
    const QString phone = PhoneFormat::searchTerm(query);
    const QByteArray phraseText = phrase.value_or(QString()).toUtf8();
    const QByteArray phoneText = phone.toUtf8();

    sqlite3_stmt *patients = nullptr;
    sqlite3_stmt *count = nullptr;
    sqlite3_stmt *fewAppointments = nullptr;
    sqlite3_stmt *manyAppointments = nullptr;
    if (phrase || !phone.isEmpty())
        sqlite3_prepare_v2(
            db,
            PaletteSearchRepository::patientsSql(phrase.has_value(), !phone.isEmpty()),
            -1,
            &patients,
            nullptr);
    sqlite3_prepare_v2(
        db, PaletteSearchRepository::appointmentMatchCountSql(), -1, &count, nullptr);
    sqlite3_prepare_v2(
        db, PaletteSearchRepository::appointmentsSql(0), -1, &fewAppointments, nullptr);
    sqlite3_prepare_v2(
        db, PaletteSearchRepository::appointmentsSql(1 << 30), -1, &manyAppointments, nullptr);
    qint64 rows = 0;
    for (auto _ : state) {
        rows = 0;
        if (patients) {
            if (phrase && !phone.isEmpty()) {
                rawBindText(patients, 1, phraseText);
                rawBindText(patients, 2, phoneText);
            } else {
                rawBindText(patients, 1, phrase ? phraseText : phoneText);
            }
            rows += rawDrain(patients);
        }
        if (phrase) {
            rawBindText(count, 1, phraseText);
            sqlite3_step(count);
            const qint64 matches = sqlite3_column_int64(count, 0);
            sqlite3_reset(count);
            sqlite3_stmt *appointments = PaletteSearchRepository::appointmentsSql(matches)
                                                 == PaletteSearchRepository::appointmentsSql(0)
                                             ? fewAppointments
                                             : manyAppointments;
            rawBindText(appointments, 1, phraseText);
            rows += rawDrain(appointments);
        }
        int found = 0;
        for (const PalettePaymentWindow::Entry &entry : payments.entries) {
            if (found == kPaletteHitsPerKind)
                break;
            found += entry.matchText.contains(normalized) ? 1 : 0;
        }
        rows += found;
    }
    for (sqlite3_stmt *statement : {patients, count, fewAppointments, manyAppointments})
        sqlite3_finalize(statement);
    state.counters["rows"] = double(rows);
}

double paletteSearchMillis(sql::Connection &c, const QString &query)
{
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(
        PaletteSearchRepository::toHits(PaletteSearchRepository::searchIn(c, query, nullptr), {}));
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The first search on a file opened afresh (its page cache empty, the file itself in the
// operating system's cache), after the desk's warm-up or without it, against the same search
// once warm (the median of five). The payments are read by the search, as the first key does.
void runFirstSearch(benchmark::State &state, const char *typed, bool warm)
{
    paletteMirror();  // built before anything is timed
    const QString query = QString::fromUtf8(typed);
    double first = 0;
    double warmSearch = 0;
    double warmUp = 0;
    double cacheMb = 0;
    double residentGrowthMb = 0;
    for (auto _ : state) {
        const long long residentBefore = bench::currentResidentBytes();
        auto fresh = openPaletteMirror();
        if (warm) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(
                db::warmMirrorIn(*fresh, Instant::fromUnixSeconds(1'760'000'000)));
            warmUp = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now()
                                                               - start)
                         .count();
        }
        first = paletteSearchMillis(*fresh, query);
        std::vector<double> again;
        for (int i = 0; i < 5; ++i)
            again.push_back(paletteSearchMillis(*fresh, query));
        std::sort(again.begin(), again.end());
        warmSearch = again[2];
        cacheMb = double(fresh->pageCacheBytes()) / (1024.0 * 1024.0);
        residentGrowthMb
            = double(bench::currentResidentBytes() - residentBefore) / (1024.0 * 1024.0);
        state.SetIterationTime(first / 1000.0);
    }
    state.counters["first_ms"] = first;
    state.counters["warm_ms"] = warmSearch;
    state.counters["first_over_warm"] = first / warmSearch;
    state.counters["warm_up_ms"] = warmUp;
    state.counters["page_cache_mb"] = cacheMb;
    state.counters["rss_growth_mb"] = residentGrowthMb;
}

void BM_FirstSearchAfterOpening(benchmark::State &state, const char *typed)
{
    runFirstSearch(state, typed, true);
}

void BM_FirstSearchAfterOpening_Unwarmed(benchmark::State &state, const char *typed)
{
    runFirstSearch(state, typed, false);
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

void registerPaletteBenchmarks()
{
    const std::pair<const char *, const char *> queries[] = {
        {"two_letter_prefix", "رض"},
        {"five_letter_prefix", "رضایی"},
        {"phone_fragment", "0912100"},
    };
    for (const auto &[name, typed] : queries) {
        benchmark::RegisterBenchmark(
            (std::string("BM_PaletteSearch/") + name).c_str(), BM_PaletteSearch, typed)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            (std::string("BM_RawSameStatements/") + name).c_str(), BM_RawSameStatements, typed)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            (std::string("BM_PaletteSearchReadingPayments/") + name).c_str(),
            BM_PaletteSearchReadingPayments,
            typed)
            ->Unit(benchmark::kMillisecond);
    }
    for (const auto &[name, typed] : queries) {
        benchmark::RegisterBenchmark((std::string("BM_FirstSearchAfterOpening/") + name).c_str(),
                                     BM_FirstSearchAfterOpening,
                                     typed)
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            (std::string("BM_FirstSearchAfterOpening_Unwarmed/") + name).c_str(),
            BM_FirstSearchAfterOpening_Unwarmed,
            typed)
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_PalettePaymentWindowRead", BM_PalettePaymentWindowRead)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_TypedKeystrokes/five_letter_word", BM_TypedKeystrokes, "رضایی")
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char **argv)
{
    registerPaletteBenchmarks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
