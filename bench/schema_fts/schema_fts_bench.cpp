// Finding patients by a two-letter prefix among 100,000: the full-text table that the triggers
// keep, beside a LIKE '%…%' scan of the search text that the screens use today.

#include "core/db/schema/schema_migrator.h"
#include "core/db/tables/patient_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/l10n/persian_search_normalizer.h"
#include "foundation/sql/connection.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <memory>

namespace {

using namespace navira::db;
using navira::PersianSearchNormalizer;

constexpr int kPatients = 100'000;

const QStringList kFirstNames = {
    "علی",   "محمد",  "حسین",  "رضا",   "مهدی",   "امیر",  "سارا", "مریم",  "زهرا",   "فاطمه",
    "نرگس",  "لیلا",  "پریسا", "شیما",  "نازنین", "کیان",  "آرش",  "بهرام", "داریوش", "یاسمن",
    "الهام", "سمیرا", "حمید",  "مجید",  "سعید",   "وحید",  "نیما", "پویا",  "رویا",   "مینا",
    "کاوه",  "بابک",  "شهرام", "فرهاد", "ژاله",   "گلناز", "هستی", "ترانه", "آیدا",   "دنیا",
};

const QStringList kLastNames = {
    "رضایی", "محمدی",  "حسینی",  "احمدی",   "کریمی",   "موسوی",  "جعفری",  "صادقی",  "رحیمی",
    "کاظمی", "قاسمی",  "نوری",   "عباسی",   "طاهری",   "شریفی",  "یزدانی", "ملکی",   "فراهانی",
    "اکبری", "سلطانی", "بهرامی", "نیکخواه", "زمانی",   "توکلی",  "پناهی",  "شجاعی",  "امینی",
    "خلیلی", "مرادی",  "حیدری",  "سبحانی",  "رستمی",   "اسدی",   "فتحی",   "غفاری",  "باقری",
    "یوسفی", "مهدوی",  "نادری",  "کامرانی", "اصفهانی", "شیرازی", "تهرانی", "کرمانی", "گیلانی",
    "ایزدی", "دلاوری", "افشار",  "وکیلی",   "هاشمی",
};

// One in-memory mirror at the current schema holding the patients, built once.
navira::sql::Connection &patientsDatabase()
{
    static std::unique_ptr<navira::sql::Connection> db = [] {
        auto connection
            = std::make_unique<navira::sql::Connection>(navira::sql::Connection::kInMemory);
        openSchema(*connection);
        const auto at = navira::Instant::fromUnixSeconds(1'742'500'000);
        connection->transaction([&](navira::sql::Connection &c) {
            for (int i = 0; i < kPatients; ++i) {
                const QString first = kFirstNames[i % kFirstNames.size()];
                const QString last = kLastNames[(i / kFirstNames.size()) % kLastNames.size()];
                const QString display = first + QLatin1Char(' ') + last;
                const QString phone
                    = QStringLiteral("09%1").arg(120'000'000 + i * 37, 9, 10, QLatin1Char('0'));
                const QString fileNumber = QStringLiteral("F-%1").arg(i, 6, 10, QLatin1Char('0'));
                PatientsCompanion p;
                p.id = QStringLiteral("p-%1").arg(i);
                p.clinicId = QStringLiteral("c1");
                p.localCreatedAt = at;
                p.localUpdatedAt = at;
                p.userId = p.id.value();
                p.firstName = first;
                p.lastName = last;
                p.displayName = display;
                p.phone = phone;
                p.fileNumber = fileNumber;
                p.status = QStringLiteral("ACTIVE");
                p.isMinor = false;
                p.guardianSummaryJson = QStringLiteral("[]");
                p.openFlagsJson = QStringLiteral("[]");
                p.searchText = PersianSearchNormalizer::normalizeWithDigitVariants(
                    display + QLatin1Char(' ') + phone + QLatin1Char(' ') + fileNumber);
                insert<PatientsTable>(c, p);
            }
        });
        return connection;
    }();
    return *db;
}

qint64 drain(navira::sql::Statement &statement)
{
    qint64 rows = 0;
    while (statement.step()) {
        benchmark::DoNotOptimize(statement.text(0));
        ++rows;
    }
    return rows;
}

void BM_FullTextPrefix(benchmark::State &state, const char *typed)
{
    navira::sql::Connection &db = patientsDatabase();
    const QString query = QLatin1Char('"')
                          + PersianSearchNormalizer::normalize(QString::fromUtf8(typed))
                          + QLatin1String("\"*");
    qint64 rows = 0;
    for (auto _ : state) {
        auto statement = db.query("SELECT id FROM patients_fts WHERE patients_fts MATCH ?", query);
        rows = drain(statement);
    }
    state.counters["rows"] = double(rows);
}

void BM_LikeScan(benchmark::State &state, const char *typed)
{
    navira::sql::Connection &db = patientsDatabase();
    const QString pattern = QLatin1Char('%')
                            + PersianSearchNormalizer::normalize(QString::fromUtf8(typed))
                            + QLatin1Char('%');
    qint64 rows = 0;
    for (auto _ : state) {
        auto statement = db.query("SELECT id FROM patients WHERE search_text LIKE ?", pattern);
        rows = drain(statement);
    }
    state.counters["rows"] = double(rows);
}

// A name prefix ("رض": رضا, رضایی) and a phone prefix typed in Persian digits.
BENCHMARK_CAPTURE(BM_FullTextPrefix, name_two_letters, "رض")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LikeScan, name_two_letters, "رض")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullTextPrefix, rare_two_letters, "ژا")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LikeScan, rare_two_letters, "ژا")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullTextPrefix, phone_digits, "۰۹۱۲۳")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LikeScan, phone_digits, "۰۹۱۲۳")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
