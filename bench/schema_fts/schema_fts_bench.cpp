// Finding patients by a two-letter prefix among 100,000: the full-text table that the triggers
// keep, beside a LIKE '%…%' scan of the search text that the screens use today. Each query runs
// on the encrypted mirror file opened as the application opens it, on a plain file with the
// same settings (what the cipher costs), on the encrypted file with SQLite's default page cache
// (what the mirror's cache brings) and in memory.

#include "core/db/local_database.h"
#include "core/db/schema/schema_migrator.h"
#include "core/db/tables/patient_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/l10n/persian_search_normalizer.h"
#include "foundation/sql/connection.h"
#include "support/guarded_benchmark.h"
#include "support/persian_sample_names.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <array>
#include <memory>

namespace {

using namespace navira::db;
using navira::PersianSearchNormalizer;

const int kPatients = navira::bench::sized(100'000, 2'000);

enum class Store { EncryptedFile, PlainFile, EncryptedFileDefaultCache, InMemory };

// Passed as a key only to exercise the cipher; a benchmark has no secret to keep.
const QString kFtsBenchKey = QStringLiteral("ZnRzLWJlbmNoLWtleS1ub3QtYS1zZWNyZXQtMDAwMDAwMA");
// SQLite's own default, for the comparison.
constexpr int kDefaultPageCacheKiB = 2000;

void fillPatients(navira::sql::Connection &connection)
{
    const auto at = navira::Instant::fromUnixSeconds(1'742'500'000);
    connection.transaction([&](navira::sql::Connection &c) {
        for (int i = 0; i < kPatients; ++i) {
            const QString display = navira::bench::sampleDisplayName(i);
            const QString phone
                = QStringLiteral("09%1").arg(120'000'000 + i * 37, 9, 10, QLatin1Char('0'));
            const QString fileNumber = QStringLiteral("F-%1").arg(i, 6, 10, QLatin1Char('0'));
            PatientsCompanion p;
            p.id = QStringLiteral("p-%1").arg(i);
            p.clinicId = QStringLiteral("c1");
            p.localCreatedAt = at;
            p.localUpdatedAt = at;
            p.userId = p.id.value();
            p.firstName = display.section(QLatin1Char(' '), 0, 0);
            p.lastName = display.section(QLatin1Char(' '), 1);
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
    // The file as a mirror that has run for a while: the log folded into the main file.
    connection.queryValue("PRAGMA wal_checkpoint(TRUNCATE)");
}

// A connection opened as the application opens the mirror, keyed or not.
std::unique_ptr<navira::sql::Connection> openMirrorFile(const QString &path, bool keyed)
{
    auto connection = keyed ? std::make_unique<navira::sql::Connection>(path, kFtsBenchKey)
                            : std::make_unique<navira::sql::Connection>(path);
    configureMirrorConnection(*connection);
    openSchema(*connection);
    return connection;
}

// The patients in each store at the current schema, each built once for the whole run.
navira::sql::Connection &patientsDatabase(Store store)
{
    static QTemporaryDir folder;
    static std::array<std::unique_ptr<navira::sql::Connection>, 4> databases;
    auto &db = databases[std::size_t(store)];
    if (db)
        return *db;
    const QString encryptedPath = folder.filePath(QStringLiteral("encrypted.sqlite"));
    switch (store) {
        case Store::EncryptedFile:
            db = openMirrorFile(encryptedPath, true);
            fillPatients(*db);
            break;
        case Store::PlainFile:
            db = openMirrorFile(folder.filePath(QStringLiteral("plain.sqlite")), false);
            fillPatients(*db);
            break;
        case Store::EncryptedFileDefaultCache:
            patientsDatabase(Store::EncryptedFile);
            db = openMirrorFile(encryptedPath, true);
            db->execute(QStringLiteral("PRAGMA cache_size = -%1").arg(kDefaultPageCacheKiB));
            break;
        case Store::InMemory:
            db = std::make_unique<navira::sql::Connection>(navira::sql::Connection::kInMemory);
            openSchema(*db);
            fillPatients(*db);
            break;
    }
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

void BM_FullTextPrefix(benchmark::State &state, Store store, const char *typed)
{
    navira::sql::Connection &db = patientsDatabase(store);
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

void BM_LikeScan(benchmark::State &state, Store store, const char *typed)
{
    navira::sql::Connection &db = patientsDatabase(store);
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

// A name prefix ("رض": رضا, رضایی), a rare one and a phone prefix typed in Persian digits, in
// every store. The first query of a store fills its cache, as a desk's first search does; the
// figures are the warm ones after it.
void registerSearchBenchmarks()
{
    const std::pair<Store, const char *> stores[] = {
        {Store::EncryptedFile, "encrypted_file"},
        {Store::PlainFile, "plain_file"},
        {Store::EncryptedFileDefaultCache, "encrypted_file_default_cache"},
        {Store::InMemory, "in_memory"},
    };
    const std::pair<const char *, const char *> queries[] = {
        {"name_two_letters", "رض"},
        {"rare_two_letters", "ژا"},
        {"phone_digits", "۰۹۱۲۳"},
    };
    for (const auto &[query, typed] : queries) {
        for (const auto &[store, storeName] : stores) {
            const std::string suffix = std::string("/") + query + "/" + storeName;
            navira::bench::registerGuarded(
                ("BM_FullTextPrefix" + suffix).c_str(), BM_FullTextPrefix, store, typed)
                ->Unit(benchmark::kMillisecond);
            navira::bench::registerGuarded(
                ("BM_LikeScan" + suffix).c_str(), BM_LikeScan, store, typed)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    registerSearchBenchmarks();
    return navira::bench::runBenchmarks(argc, argv);
}
