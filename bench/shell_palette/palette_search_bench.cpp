// The command palette's search on a busy clinic's mirror (100,000 patients, 200,000 appointments
// and 20,000 payments, on the encrypted file opened as the application opens it), beside the
// substring-index queries it is built on run raw, and a word typed one key at a time.
//
// The palette reads the most recent payments once when it opens (and again after a data change)
// and matches every key typed against them in memory: `BM_PaletteSearch` is a key typed while the
// palette is open, `BM_PaletteSearchReadingPayments` a key that reads the payments itself (the
// first key when it comes before they arrive), `BM_PalettePaymentWindowRead` the read at opening.

#include "core/db/local_database.h"
#include "core/db/schema/schema_migrator.h"
#include "core/l10n/persian_search_normalizer.h"
#include "core/l10n/phone_format.h"
#include "features/shell/data/palette_search_repository.h"
#include "features/shell/palette_test_rows.h"
#include "foundation/sql/connection.h"
#include "support/persian_sample_names.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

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

// The mirror, built once for the whole run.
sql::Connection &paletteMirror()
{
    static QTemporaryDir folder;
    static std::unique_ptr<sql::Connection> connection;
    if (!connection) {
        connection = std::make_unique<sql::Connection>(
            folder.filePath(QStringLiteral("mirror.sqlite")), kPaletteBenchKey);
        db::configureMirrorConnection(*connection);
        db::openSchema(*connection);
        fillPaletteMirror(*connection);
    }
    return *connection;
}

qint64 drainPaletteRows(sql::Statement &statement)
{
    qint64 rows = 0;
    while (statement.step()) {
        benchmark::DoNotOptimize(statement.text(0));
        ++rows;
    }
    return rows;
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

// The same work run raw, as a plain statement per kind: the substring index's answer for the
// query (its MATCH when the index holds the query, else a test of each indexed text), and the
// phone term over the stored numbers, each joined to its rows, sorted as the palette sorts them
// and cut at 8, without the clinic scope, the deletion checks, the payments or the palette's
// lines.
void BM_RawSubstringIndex(benchmark::State &state, const char *typed)
{
    sql::Connection &c = paletteMirror();
    const QString query = QString::fromUtf8(typed);
    const PaletteMatchTerm term
        = PaletteSearchRepository::matchTerm(PersianSearchNormalizer::normalize(query.trimmed()));
    const QString phone = PhoneFormat::searchTerm(query);
    const auto test = [&term](const char *table) {
        return term.indexed
                   ? QStringLiteral("%1 MATCH ?").arg(QLatin1String(table))
                   : QStringLiteral("instr(%1.match_text, ?) > 0").arg(QLatin1String(table));
    };
    const QString patientsSql
        = QStringLiteral(
              "SELECT p.id, p.display_name FROM patients_match JOIN patients p ON "
              "p.rowid = patients_match.rowid WHERE %1 ORDER BY p.display_name LIMIT 8")
              .arg(test("patients_match"));
    const QString appointmentsSql
        = QStringLiteral(
              "SELECT a.id, a.start_at FROM appointments_match JOIN appointments a ON "
              "a.rowid = appointments_match.rowid WHERE %1 "
              "ORDER BY a.start_at DESC LIMIT 8")
              .arg(test("appointments_match"));
    qint64 rows = 0;
    for (auto _ : state) {
        rows = 0;
        auto patients = c.query(patientsSql, term.value);
        rows += drainPaletteRows(patients);
        auto appointments = c.query(appointmentsSql, term.value);
        rows += drainPaletteRows(appointments);
        if (!phone.isEmpty()) {
            auto phones = c.query(
                "SELECT id FROM patients WHERE instr(phone, ?) > 0 ORDER BY display_name LIMIT 8",
                phone);
            rows += drainPaletteRows(phones);
        }
    }
    state.counters["rows"] = double(rows);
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
        {"inner_fragment", "ضای"},
        {"two_letter_inner", "ای"},
    };
    for (const auto &[name, typed] : queries) {
        benchmark::RegisterBenchmark(
            (std::string("BM_PaletteSearch/") + name).c_str(), BM_PaletteSearch, typed)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            (std::string("BM_RawSubstringIndex/") + name).c_str(), BM_RawSubstringIndex, typed)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            (std::string("BM_PaletteSearchReadingPayments/") + name).c_str(),
            BM_PaletteSearchReadingPayments,
            typed)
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
