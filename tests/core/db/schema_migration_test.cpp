/*
 * Drives openSchema over new, older, current and newer files and checks the path it reports, the
 * version number it leaves and the objects and rows the file then holds. The fixtures in fx build
 * a file as it stood at a chosen version. After an upgrade the schema is compared with the picture
 * of a freshly created one, and the creation test pins that fresh schema to the table declarations
 * and to literal lists of indexes and triggers. Tests that close and reopen a file use
 * TempEncryptedDatabase; the others run in memory.
 */
#include "core/db/schema/schema_migrator.h"
#include "core/db/schema/search_schema.h"
#include "core/db/table_registry.h"
#include "core/db/tables/appointment_tables.h"
#include "core/db/tables/money_tables.h"
#include "core/db/tables/sync_tables.h"
#include "core/db/typed/table_operations.h"
#include "foundation/sql/connection.h"
#include "schema_test_fixtures.h"
#include "support/database/temp_encrypted_database.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <map>
#include <ostream>
#include <set>

namespace {

using navira::db::kSchemaVersion;
using navira::db::openSchema;
using navira::db::SchemaMigrationError;
using navira::db::SchemaOpenResult;
using navira::sql::Connection;
using navira::sql::SqlError;
namespace fx = navira::testing::schema;

// A string view need not end in a zero byte, so the length is passed along with the pointer.
QString migrationName(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

qint64 pragmaNumber(Connection &db, const char *pragma)
{
    return db.queryValue(QStringLiteral("PRAGMA %1").arg(QLatin1String(pragma)))->toInt64();
}

// The yardstick for upgraded files, made on first use and then shared by the tests of this
// process. Its connection ends with the lambda; what stays is the picture.
const fx::SchemaPicture &freshPicture()
{
    static const fx::SchemaPicture picture = [] {
        Connection db(Connection::kInMemory);
        openSchema(db);
        return fx::pictureOf(db);
    }();
    return picture;
}

// The description of the difference is built when the comparison fails, as GoogleTest evaluates
// the streamed part just then. The failure is not fatal, so the caller's checks on rows still run.
void expectFreshSchema(Connection &db)
{
    const fx::SchemaPicture actual = fx::pictureOf(db);
    EXPECT_TRUE(actual == freshPicture())
        << fx::describeDifference(freshPicture(), actual).toStdString();
}

// --- a new file ------------------------------------------------------------------------------

struct ExpectedIndex
{
    const char *name;
    const char *table;
    // In key order. The text "<expression>" marks a key part that is computed and so has no column
    // name.
    QStringList columns;
};

// Checked from this list towards the file: a listed index that is missing, sits on another table
// or has other columns fails the creation test, while an index that is not listed here goes
// unnoticed by that loop.
const ExpectedIndex kExpectedIndexes[] = {
    {"patients_search_text_idx", "patients", {"search_text"}},
    {"appointments_window_idx", "appointments", {"start_at", "end_at"}},
    {"appointments_patient_time_idx", "appointments", {"patient_id", "start_at"}},
    {"appointments_therapist_time_idx", "appointments", {"therapist_profile_id", "start_at"}},
    {"invoice_summaries_search_text_idx", "invoice_summaries", {"search_text"}},
    {"holiday_occurrences_date_idx", "holiday_occurrences", {"date"}},
    {"local_files_upload_status_idx", "local_files", {"upload_status", "created_at"}},
    {"local_files_patient_idx", "local_files", {"patient_id", "created_at"}},
    {"sync_outbox_status_priority_created_idx",
     "sync_outbox",
     {"status", "priority", "created_at_local"}},
    {"sync_conflicts_status_severity_idx", "sync_conflicts", {"status", "severity"}},
    {"sync_outbox_entity_idx", "sync_outbox", {"entity_id"}},
    {"sync_conflicts_entity_idx", "sync_conflicts", {"entity_id"}},
    {"local_payment_records_received_idx", "local_payment_records", {"received_at"}},
    {"patients_payer_name_idx", "patients", {"id", "clinic_id", "display_name"}},
    {"patients_phone_idx", "patients", {"phone"}},
    {"patients_primary_therapist_idx", "patients", {"primary_therapist_profile_id"}},
    {"patients_display_name_idx", "patients", {"display_name"}},
    {"patients_collation_v1_idx", "patients", {"<expression>", "id"}},
    {"patients_source_label_idx", "patients", {"source_label_fa"}},
    {"patients_listable_idx", "patients", {"clinic_id"}},
    {"local_payment_records_live_idx", "local_payment_records", {"clinic_id"}},
    {"sync_outbox_bulk_shift_idx", "sync_outbox", {"client_action_id"}},
    {"desktop_reference_cache_scope_idx", "desktop_reference_cache", {"clinic_id", "location_id"}},
};

// Trigger name to the table it fires on. The creation test compares the whole map, so an extra
// trigger fails it as well as a missing one; a new search table with triggers needs its entries
// here. The size, six groups of three or 18, is also what a current file must hold after an open.
const std::map<QString, QString> kExpectedTriggers = {
    {"patients_fts_ai", "patients"},
    {"patients_fts_au", "patients"},
    {"patients_fts_ad", "patients"},
    {"appointments_fts_ai", "appointments"},
    {"appointments_fts_au", "appointments"},
    {"appointments_fts_ad", "appointments"},
    {"invoice_summaries_fts_ai", "invoice_summaries"},
    {"invoice_summaries_fts_au", "invoice_summaries"},
    {"invoice_summaries_fts_ad", "invoice_summaries"},
    {"patients_match_ai", "patients"},
    {"patients_match_au", "patients"},
    {"patients_match_ad", "patients"},
    {"appointments_match_ai", "appointments"},
    {"appointments_match_au", "appointments"},
    {"appointments_match_ad", "appointments"},
    {"patients_phone_match_ai", "patients"},
    {"patients_phone_match_au", "patients"},
    {"patients_phone_match_ad", "patients"},
};

// SQLite starts user_version at 0, which is why a new file reports 0 as the version found. The 22
// is spelled out and not taken from kSchemaVersion, so raising the version means changing the
// expectations here too.
TEST(SchemaCreation, NewFileHoldsEveryObjectInCreationOrderAtVersion22)
{
    navira::testing::TempEncryptedDatabase file;
    Connection &db = file.connection();
    const SchemaOpenResult result = openSchema(db);
    EXPECT_EQ(result.path, SchemaOpenResult::Path::Created);
    EXPECT_EQ(result.foundVersion, 0);

    EXPECT_EQ(pragmaNumber(db, "user_version"), 22);
    // This needs a file on disk, since an in-memory database reports "memory" as its journal mode.
    // The write-ahead mode is stored in the file, whereas synchronous and foreign_keys belong to
    // the connection and have to be set at each open.
    EXPECT_EQ(db.queryValue("PRAGMA journal_mode")->toText(), "wal");
    EXPECT_EQ(pragmaNumber(db, "synchronous"), 2);  // FULL
    EXPECT_EQ(pragmaNumber(db, "foreign_keys"), 1);

    {  // statements end before the file is reopened
        // The typed tables, in the order they were created, each exactly as declared.
        QStringList declaredOrder;
        for (const auto &table : navira::db::allTables())
            declaredOrder << migrationName(table.name);
        QStringList createdOrder;
        // In sqlite_master a later object of a new file gets a higher rowid, so this order is the
        // order of creation.
        auto tables = db.prepare(
            "SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY "
            "rowid");
        while (tables.step()) {
            const QString name = tables.text(0);
            const auto *info = navira::db::findTable(name);
            // Tables outside the registry have no declaration to compare with and are passed over.
            // A registered table that the file lacks is still caught, as a difference between the
            // two orders below.
            if (!info)
                continue;
            createdOrder << name;
            QString expectedSql = navira::db::createTableSql(*info);
            // SQLite stores the statement without IF NOT EXISTS, so the expected text is brought
            // to the same form before the two are compared letter by letter.
            expectedSql.replace(QLatin1String("CREATE TABLE IF NOT EXISTS "),
                                QLatin1String("CREATE TABLE "));
            expectedSql.chop(1);  // the closing ";" is not stored
            EXPECT_EQ(tables.text(1).toStdString(), expectedSql.toStdString());
        }
        EXPECT_EQ(createdOrder, declaredOrder);

        for (const ExpectedIndex &index : kExpectedIndexes) {
            SCOPED_TRACE(index.name);
            const auto table = db.queryValue(
                "SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND name = ?", index.name);
            // Fatal on purpose: the next line dereferences the value.
            ASSERT_TRUE(table.has_value());
            EXPECT_EQ(table->toText(), QLatin1String(index.table));
            QStringList columns;
            auto info = db.query(
                "SELECT coalesce(name, '<expression>') FROM pragma_index_info(?) ORDER BY seqno",
                index.name);
            while (info.step())
                columns << info.text(0);
            EXPECT_EQ(columns, index.columns);
            // A 0 means that the index is not unique, so none of the listed indexes may reject a
            // row for a repeated key.
            EXPECT_EQ(db.queryValue("SELECT \"unique\" FROM pragma_index_list(?) WHERE name = ?",
                                    index.table,
                                    index.name)
                          ->toInt64(),
                      0);
        }

        for (const char *fts : {"patients_fts", "appointments_fts", "invoice_summaries_fts"}) {
            SCOPED_TRACE(fts);
            const auto sql = db.queryValue("SELECT sql FROM sqlite_master WHERE name = ?", fts);
            ASSERT_TRUE(sql.has_value());
            // UNINDEXED keeps the id readable from the full-text row while a match never looks
            // into it, so text typed by a user cannot hit an identifier.
            EXPECT_TRUE(
                sql->toText().contains(QLatin1String("USING fts5(id UNINDEXED, search_text)")));
        }

        std::map<QString, QString> triggers;
        auto triggerRows = db.prepare(
            "SELECT name, tbl_name FROM sqlite_master WHERE type = "
            "'trigger'");
        while (triggerRows.step())
            triggers[triggerRows.text(0)] = triggerRows.text(1);
        EXPECT_EQ(triggers, kExpectedTriggers);

        QStringList cacheColumns;
        // A line reads name, type, NOT NULL flag and place in the primary key. "cache_key TEXT 0
        // 1" is thus a text column declared without NOT NULL that is the first key column, and
        // "clinic_id TEXT 1 0" a required column outside the key.
        auto cache = db.prepare(
            "SELECT name || ' ' || type || ' ' || \"notnull\" || ' ' || pk FROM "
            "pragma_table_info('desktop_reference_cache')");
        while (cache.step())
            cacheColumns << cache.text(0);
        EXPECT_EQ(cacheColumns,
                  QStringList({"cache_key TEXT 0 1",
                               "clinic_id TEXT 1 0",
                               "location_id TEXT 1 0",
                               "payload_json TEXT 1 0",
                               "updated_at TEXT 1 0"}));
    }

    // The next open of the same file finds it current and changes nothing.
    const fx::SchemaPicture before = fx::pictureOf(db);
    // The picture was taken from the first connection before this call; from here on the test
    // works with the reopened one.
    Connection &again = file.reopen();
    EXPECT_EQ(openSchema(again).path, SchemaOpenResult::Path::Current);
    EXPECT_TRUE(fx::pictureOf(again) == before);
    EXPECT_EQ(again.queryValue("PRAGMA journal_mode")->toText(), "wal");
}

// --- upgrades ------------------------------------------------------------------------------

struct UpgradeCase
{
    // Becomes the last part of the test's name, so it has to be unique among the cases and made of
    // characters that GoogleTest accepts there, such as letters and digits.
    std::string name;
    // Filled by position throughout these tests: the version, whether the legacy objects are left
    // out, the columns present ahead of their version, the names held by views and the tables left
    // out.
    fx::OldFileSpec oldFile;
};

// A new schema version adds its own case through the loop: with kSchemaVersion at 22 it yields
// From1 to From21, and the two special files below bring the total to 23.
std::vector<UpgradeCase> upgradeCases()
{
    std::vector<UpgradeCase> cases;
    for (int version = 1; version < kSchemaVersion; ++version)
        cases.push_back({"From" + std::to_string(version), {version, false, {}, {}, {}}});
    // The step after version 6 removes the legacy objects and must also get past a file that has
    // none of them.
    cases.push_back({"From6WithoutLegacyObjects", {6, true, {}, {}, {}}});
    // Here the step that adds waitlist_entries.source meets a column of that name. A plain ALTER
    // TABLE would fail on the duplicate, and the value already stored in it has to survive.
    cases.push_back({"From9WithWaitlistSourceAlreadyThere",
                     {9, false, {{"waitlist_entries", "source"}}, {}, {}}});
    return cases;
}

// GoogleTest finds this overload by the argument's type and prints the name in place of the
// struct's raw bytes.
void PrintTo(const UpgradeCase &c, std::ostream *os)
{
    *os << c.name;
}

class SchemaUpgradeMatrix : public ::testing::TestWithParam<UpgradeCase>
{};

// The value a column holds after the upgrade: the sample when the old file had the column,
// else what the declaration gives a new column (its default, or NULL).
navira::sql::Value expectedAfterUpgrade(const fx::OldFileSpec &oldFile,
                                        const QString &table,
                                        const navira::db::ColumnSpec &column)
{
    const QString name = migrationName(column.sqlName);
    bool early = false;
    // A column the file got ahead of its version counts as an old one: its sample must be kept and
    // not be overwritten by the declared default.
    for (const auto &c : oldFile.earlyColumns)
        early = early || (c.first == table && c.second == name);
    if (fx::columnExistsAt(table, name, oldFile.version) || early)
        return fx::sampleValue(table, name);
    // Take local_payment_records.kind, which came with version 16: a file at 15 gets the text
    // default "RECEIPT" from here, while a file at 16 has already returned its sample "v-kind"
    // above.
    switch (column.defaultValue.kind) {
        case navira::db::ColumnDefault::Kind::None:
            return {};
        case navira::db::ColumnDefault::Kind::Text:
            return migrationName(column.defaultValue.text);
        default:
            return navira::sql::Value(column.defaultValue.integer);
    }
}

// The old file holds one sample row in each table of its version. The loop finds that row by its
// primary key and compares it column by column; the typed reads afterwards check that the row
// structs decode the same data.
TEST_P(SchemaUpgradeMatrix, EndsWithTheNewSchemaAndKeepsEveryRow)
{
    const fx::OldFileSpec oldFile = GetParam().oldFile;
    Connection db(Connection::kInMemory);
    fx::buildOldFile(db, oldFile);

    const SchemaOpenResult result = openSchema(db);
    EXPECT_EQ(result.path, SchemaOpenResult::Path::Upgraded);
    EXPECT_EQ(result.foundVersion, oldFile.version);
    EXPECT_EQ(pragmaNumber(db, "user_version"), 22);
    expectFreshSchema(db);

    // Every row the old file held is still there, with its values; new columns hold their
    // defaults.
    for (const auto &table : navira::db::allTables()) {
        const QString name = migrationName(table.name);
        // A table that came later than the old version has no sample row to look for.
        if (!fx::tableExistsAt(name, oldFile.version))
            continue;
        SCOPED_TRACE(name.toStdString());
        // Identifiers cannot be bound, so they are quoted into the text; the row's id is bound as
        // usual.
        auto row = db.query(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?")
                                .arg(navira::db::quoteIdentifier(name),
                                     navira::db::quoteIdentifier(table.primaryKeyColumn().sqlName)),
                            fx::sampleRowId(name));
        ASSERT_TRUE(row.step());
        // Values are fetched by column name, so it does not matter where in the table a step has
        // put an added column.
        for (const auto &column : table.columns) {
            SCOPED_TRACE(std::string(column.sqlName));
            EXPECT_EQ(row.value(column.sqlName), expectedAfterUpgrade(oldFile, name, column));
        }
    }

    // The rows that matter most, read back through their typed tables.
    using namespace navira::db;
    // Each number below is the version from which the old file has the column. A file at 12 has no
    // not_before_at, so its queued row reads back without a value; a file at 13 keeps its sample.
    // The same holds for revert_json at 18 and series_id at 11.
    if (oldFile.version >= 3) {
        const auto queued = select<SyncOutboxTable>(
            db, Where<SyncOutboxTable>::eq(SyncOutboxTable::status, QStringLiteral("queued")));
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued.front().payloadJson, "v-payload_json");
        EXPECT_EQ(queued.front().notBeforeAt.has_value(), oldFile.version >= 13);
        EXPECT_EQ(queued.front().revertJson.has_value(), oldFile.version >= 18);

        const auto appointments = select<AppointmentsTable>(db);
        ASSERT_EQ(appointments.size(), 1u);
        EXPECT_EQ(appointments.front().hasActiveConflict, oldFile.version >= 5);
        EXPECT_EQ(appointments.front().seriesId.has_value(), oldFile.version >= 11);
        EXPECT_EQ(appointments.front().startAt.toUnixSeconds(), 1'700'000'000);
    }
    if (oldFile.version >= 2) {
        const auto payments = select<LocalPaymentRecordsTable>(db);
        ASSERT_EQ(payments.size(), 1u);
        EXPECT_EQ(payments.front().amount, 7);
        // The sample amount is 7 in both columns, so a 0 can come just from the default of a
        // column that a step has added.
        EXPECT_EQ(payments.front().creditAmount, oldFile.version >= 14 ? 7 : 0);
        EXPECT_EQ(payments.front().kind, oldFile.version >= 16 ? "v-kind" : "RECEIPT");
    }
    // At 3 and 4 the appointments table is there but has_active_conflict is not, so for these
    // files a step adds the column. The update needs the sample row, since SQLite tests a check
    // against rows that are written.
    if (oldFile.version >= 3 && oldFile.version < 5) {
        // A boolean column added by a step carries its 0-or-1 check like a created one.
        EXPECT_THROW(db.execute("UPDATE appointments SET has_active_conflict = 2"), SqlError);
    }
    // The first query compares the stored text and shows that the row was copied over; the other
    // two use MATCH and show that the indexes were filled. "search_t" is cut from the middle of
    // "v-search_text". The double quotes make a fragment a phrase; without them the dash in
    // "-phon" would be read as query syntax.
    if (oldFile.version >= 3) {
        // Patients written before their full-text table existed are searchable after the open.
        EXPECT_EQ(db.queryValue("SELECT id FROM patients_fts WHERE search_text = ?",
                                QStringLiteral("v-search_text"))
                      ->toText(),
                  fx::sampleRowId(QStringLiteral("patients")));
        // And found by any fragment of their texts through the substring index, which the open
        // filled from the rows already there.
        EXPECT_EQ(db.queryValue("SELECT count(*) FROM patients_match WHERE patients_match MATCH ?",
                                QStringLiteral("\"search_t\""))
                      ->toInt64(),
                  1);
        // Their phone numbers, by any run of the stored number, through the numbers' index.
        EXPECT_EQ(
            db.queryValue("SELECT count(*) FROM patients_phone_match WHERE patients_phone_match "
                          "MATCH ?",
                          QStringLiteral("\"-phon\""))
                ->toInt64(),
            1);
    }
}

// A file of the previous version holds patients whose numbers only a read of every row could
// search: the upgrade makes the numbers' index of the rows there, and its triggers keep it as
// numbers are written, changed and taken away.
TEST(SchemaUpgrade, ThePatientsNumbersOfThePreviousVersionAreIndexedAndKeptCurrent)
{
    Connection db(Connection::kInMemory);
    fx::buildOldFile(db, {20, false, {}, {}, {}});
    // Written while the file has no phone index and no trigger for one, so a later hit can come
    // just from the fill that the upgrade does.
    db.execute("UPDATE patients SET phone = '+989121000074'");
    EXPECT_FALSE(fx::objectNames(db, QStringLiteral("table")).count("patients_phone_match"));

    const SchemaOpenResult result = openSchema(db);
    EXPECT_EQ(result.path, SchemaOpenResult::Path::Upgraded);
    // Counts the rows that hold the given run of characters. The quotes are needed for "+98912",
    // whose plus sign is an operator in a full-text query.
    const auto found = [&db](const char *digits) {
        return db
            .queryValue(
                "SELECT count(*) FROM patients_phone_match WHERE patients_phone_match "
                "MATCH ?",
                QStringLiteral("\"%1\"").arg(QLatin1String(digits)))
            ->toInt64();
    };
    // The number is +989121000074: the first run lies inside it, the second is its head and the
    // third its tail, while 0075 occurs nowhere in it.
    EXPECT_EQ(found("9121000074"), 1);
    EXPECT_EQ(found("+98912"), 1);
    EXPECT_EQ(found("0074"), 1);
    EXPECT_EQ(found("0075"), 0);
    // A change has two halves, the old number leaving the index and the new one entering it, and
    // both are checked: 0074 belongs to the old number, 935111 to +989351110002.
    db.execute("UPDATE patients SET phone = '+989351110002'");
    EXPECT_EQ(found("0074"), 0);
    EXPECT_EQ(found("935111"), 1);
    // Taking the number away must remove its entry too, or the patient would still be found by a
    // number no longer on record.
    db.execute("UPDATE patients SET phone = NULL");
    EXPECT_EQ(found("935111"), 0);
}

// The names end in the case's own name, as in
// FromEachOlderVersion/SchemaUpgradeMatrix.EndsWithTheNewSchemaAndKeepsEveryRow/From6, so a
// failing version can be read off or run alone by a filter.
INSTANTIATE_TEST_SUITE_P(FromEachOlderVersion,
                         SchemaUpgradeMatrix,
                         ::testing::ValuesIn(upgradeCases()),
                         [](const auto &info) { return info.param.name; });

TEST(SchemaUpgrade, StepsAtOrBelowTheStoredVersionDoNotRun)
{
    // A "todos" table survives in a file already past the step that removes it: that step,
    // like every step up to the stored version, does not run again.
    struct Case
    {
        int version;
        bool todosRemains;
    };
    // The removal belongs to step 7. A file at 6 still has that step before it and loses the
    // table; a file at 7 is the first to keep it, and 10 and 17 lie further past.
    for (const Case c : {Case{6, false}, Case{7, true}, Case{10, true}, Case{17, true}}) {
        SCOPED_TRACE(c.version);
        Connection db(Connection::kInMemory);
        fx::buildOldFile(db, {c.version, true, {}, {}, {}});
        db.execute("CREATE TABLE todos (id TEXT PRIMARY KEY, title TEXT)");
        openSchema(db);
        EXPECT_EQ(fx::objectNames(db, QStringLiteral("table")).count(QStringLiteral("todos")),
                  c.todosRemains ? 1u : 0u);
    }
}

TEST(SchemaUpgrade, LegacyStepDropsExactlyItsNineObjects)
{
    const std::set<QString> legacy = {"leads_fts_ai",
                                      "leads_fts_au",
                                      "leads_fts_ad",
                                      "leads_fts",
                                      "leads_search_text_idx",
                                      "lead_activities_lead_time_idx",
                                      "lead_activities",
                                      "leads",
                                      "todos"};
    // The pattern that hides the storage of leads_fts, such as leads_fts_data, hides the three
    // triggers leads_fts_ai, _au and _ad as well, so these are looked up by name and put back. The
    // table leads_fts has nothing after its name and passes the pattern by itself.
    const auto namedObjects = [](Connection &db) {
        // Left out: SQLite's automatic key indexes and the full-text table's own storage, which
        // go with their tables.
        std::set<QString> names;
        auto rows = db.prepare(
            "SELECT name FROM sqlite_master WHERE name NOT LIKE "
            "'sqlite_autoindex_%' AND name NOT GLOB 'leads_fts_[a-z]*'");
        while (rows.step())
            names.insert(rows.text(0));
        for (const char *trigger : {"leads_fts_ai", "leads_fts_au", "leads_fts_ad"}) {
            if (db.queryValue("SELECT 1 FROM sqlite_master WHERE name = ?", trigger))
                names.insert(QString::fromLatin1(trigger));
        }
        return names;
    };

    // The list the migrator exposes names the same nine objects.
    std::set<QString> declared;
    // Compared as sets, so the order in which the migrator lists the objects is not checked here.
    for (const auto &object : navira::db::legacySchemaObjects())
        declared.insert(migrationName(object.name));
    EXPECT_EQ(declared, legacy);

    // Both files start at 6, so the removing step runs in both; without the legacy objects it must
    // drop nothing at all.
    for (const bool withLegacy : {false, true}) {
        SCOPED_TRACE(withLegacy);
        Connection db(Connection::kInMemory);
        fx::buildOldFile(db, {6, !withLegacy, {}, {}, {}});
        // Objects of similar names that are not the earlier schema's stay.
        db.execute("CREATE TABLE lead_sources (id TEXT PRIMARY KEY, name TEXT)");
        db.execute("CREATE INDEX lead_sources_name_idx ON lead_sources(name)");
        const std::set<QString> before = namedObjects(db);

        openSchema(db);

        const std::set<QString> after = namedObjects(db);
        // Names missing after the open are what counts. Whatever the open adds stands in after
        // alone and does not disturb the comparison.
        std::set<QString> dropped;
        for (const QString &name : before)
            if (!after.count(name))
                dropped.insert(name);
        EXPECT_EQ(dropped, withLegacy ? legacy : std::set<QString>{});
        EXPECT_TRUE(after.count(QStringLiteral("lead_sources")));
        EXPECT_TRUE(after.count(QStringLiteral("lead_sources_name_idx")));
    }
}

// Tables and views share one set of names in SQLite, so a table patient_calls could not be made
// beside the view. The upgrade has to leave the view in place and still reach 22.
TEST(SchemaUpgrade, AViewNamedLikeATableCountsAsPresent)
{
    Connection db(Connection::kInMemory);
    fx::buildOldFile(db, {8, false, {}, {QStringLiteral("patient_calls")}, {}});
    openSchema(db);
    EXPECT_EQ(
        db.queryValue("SELECT type FROM sqlite_master WHERE name = 'patient_calls'")->toText(),
        "view");
    EXPECT_EQ(pragmaNumber(db, "user_version"), 22);
}

// Fails an upgrade from 4 twice, looks at what is left on disk and then lets it finish. It uses a
// real file, because what the failed tries leave behind has to be read through a new connection.
TEST(SchemaUpgrade, InterruptedUpgradeKeepsItsVersionAndRerunsHarmlessly)
{
    navira::testing::TempEncryptedDatabase file;
    fx::buildOldFile(file.connection(), {4, false, {}, {}, {}});
    // An index that holds the name of the table step 12 creates makes that step fail.
    file.connection().execute("CREATE INDEX desk_actor_grants ON day_notes(body)");

    // In SQLite a table cannot take the name of an existing index, which is what stops step 12.
    EXPECT_THROW(openSchema(file.connection()), SqlError);
    {
        Connection &db = file.reopen();
        // The work of the steps before the failing one stays in the file although the number is
        // still 4. The next open therefore runs those steps again over tables and columns that
        // exist already, and they have to accept that.
        EXPECT_EQ(pragmaNumber(db, "user_version"), 4);
        const auto tables = fx::objectNames(db, QStringLiteral("table"));
        for (const char *madeBefore : {"holiday_occurrences",
                                       "waitlist_entries",
                                       "availability_exceptions",
                                       "appointment_status_history",
                                       "patient_calls",
                                       "waitlist_contact_attempts",
                                       "appointment_series_drafts"})
            EXPECT_TRUE(tables.count(QLatin1String(madeBefore))) << madeBefore;
        // Its creation comes after the point of failure, so its absence shows that the upgrade
        // stopped there and did not skip ahead.
        EXPECT_FALSE(tables.count(QStringLiteral("shift_closeout_saves")));
        EXPECT_TRUE(
            db.queryValue("SELECT 1 FROM pragma_table_info('appointments') WHERE name = "
                          "'series_id'"));
        // The next start fails the same way while the cause stays.
        EXPECT_THROW(openSchema(db), SqlError);
        EXPECT_EQ(pragmaNumber(db, "user_version"), 4);
        db.execute("DROP INDEX desk_actor_grants");
    }

    // With the index gone the same file goes from 4 to 22 in one open, and the half-done state
    // must leave no trace in the final schema.
    Connection &db = file.reopen();
    const SchemaOpenResult result = openSchema(db);
    EXPECT_EQ(result.path, SchemaOpenResult::Path::Upgraded);
    EXPECT_EQ(result.foundVersion, 4);
    EXPECT_EQ(pragmaNumber(db, "user_version"), 22);
    expectFreshSchema(db);
    // The note was in the file before the first try and has to outlast two failed opens and the
    // one that went through.
    EXPECT_EQ(
        db.queryValue("SELECT visibility FROM day_notes WHERE id = 'row-day_notes'")->toText(),
        "LOCATION");
}

// A file of the previous version kept money to return as a flag in the closed payment's server
// answer, or no flag at all for a payment closed from the review: the upgrade makes each such
// payment a mark of its own, with who kept it for the server or closed it and, where the flag
// said so, who gave the money back; the table of records to read again is made by the migrator
// too.
TEST(SchemaUpgrade, MoneyToReturnFlagsOfThePreviousVersionBecomeMarks)
{
    Connection db(Connection::kInMemory);
    fx::buildOldFile(db, {19, false, {}, {}, {}});
    // Adds a counter payment of 500000 with the given status and server answer. The id serves as
    // the idempotency key too, so the rows differ in both. The amount stands in payload_json
    // alone, and the upgrade has to take it from there.
    const auto closedPayment = [&db](const char *id, const char *status, const char *answer) {
        db.execute(
            "INSERT INTO sync_outbox (client_action_id, clinic_id, location_id, device_id, "
            "actor_user_id, action_type, entity_type, entity_id, payload_json, status, "
            "created_at_local, updated_at_local, idempotency_key, depends_on_action_ids_json, "
            "local_summary, server_response_json) VALUES (?1, 'clinic-1', 'loc-1', 'dev-1', "
            "'user-1', 'RecordAppointmentCounterPayment', 'appointment', 'apt-1', "
            "'{\"amount\":500000,\"method\":\"CASH\"}', ?2, 1000, 2000, ?1, '[]', 'x', ?3)",
            QString::fromLatin1(id),
            QString::fromLatin1(status),
            QString::fromUtf8(answer));
    };
    closedPayment("owed",
                  "discarded",
                  R"({"money_to_return":true,"kept_server_by_user_id":"user-2",)"
                  R"("kept_server_at":"2026-03-01T08:00:00.000Z"})");
    closedPayment("given-back",
                  "discarded",
                  R"({"money_to_return":true,"kept_server_by_user_id":"user-2",)"
                  R"("kept_server_at":"2026-03-01T08:00:00.000Z",)"
                  R"("money_returned_at":"2026-03-01T09:00:00.000Z",)"
                  R"("money_returned_by_user_id":"user-3"})");
    // This answer names neither a person nor a time and carries no flag, so it must leave no mark.
    closedPayment("closed", "discarded", R"({"reason":"x"})");
    closedPayment("closed-from-review",
                  "discarded",
                  R"({"discarded_by_user_id":"user-4",)"
                  R"("discarded_at":"2026-03-01T10:00:00.000Z","reason":"x"})");
    // Carries the flag but was accepted, not discarded, so it must leave no mark either.
    closedPayment("accepted", "accepted", R"({"money_to_return":true})");

    openSchema(db);
    EXPECT_EQ(pragmaNumber(db, "user_version"), 22);
    std::map<QString, QString> marks;
    // Joining text with NULL gives NULL in SQL, so the two columns that stay empty until the money
    // is given back are replaced by "-"; otherwise the whole line would be lost for an open mark.
    auto rows = db.query(
        "SELECT client_action_id, clinic_id || ' ' || amount || ' ' || marked_at || ' ' || "
        "marked_by_user_id || ' ' || coalesce(given_back_at, '-') || ' ' || "
        "coalesce(given_back_by_user_id, '-') FROM money_to_return");
    while (rows.step())
        marks[rows.text(0)] = rows.text(1);
    // 2026-03-01T08:00:00Z is 1772352000.
    const std::map<QString, QString> expected{
        {QStringLiteral("owed"), QStringLiteral("clinic-1 500000 1772352000 user-2 - -")},
        {QStringLiteral("given-back"),
         QStringLiteral("clinic-1 500000 1772352000 user-2 1772355600 user-3")},
        {QStringLiteral("closed-from-review"),
         QStringLiteral("clinic-1 500000 1772359200 user-4 - -")},
    };
    // The whole map is compared, so a mark for "closed" or "accepted" would fail here. The times
    // come from the answers: 09:00 is 3600 seconds after 08:00, hence 1772355600 for the money
    // given back.
    EXPECT_EQ(marks, expected);
    EXPECT_TRUE(fx::objectNames(db, QStringLiteral("table")).count("server_records_to_reread"));
}

// Files at 20 and 21 had already run the step that adopts money to return before payments
// closed from the review without a flag counted: the next step adopts them, once, keeping the
// marks a person made meanwhile (given back) as they are.
TEST(SchemaUpgrade, PaymentsClosedFromTheReviewOnFilesAtTwentyOrLaterBecomeMarks)
{
    for (const int version : {20, 21}) {
        SCOPED_TRACE(version);
        Connection db(Connection::kInMemory);
        fx::buildOldFile(db, {version, false, {}, {}, {}});
        // Adds a discarded payment of 700000 whose answer says who closed it and when but has no
        // money_to_return flag.
        const auto closedFromReview = [&db](const char *id) {
            db.execute(
                "INSERT INTO sync_outbox (client_action_id, clinic_id, location_id, device_id, "
                "actor_user_id, action_type, entity_type, entity_id, payload_json, status, "
                "created_at_local, updated_at_local, idempotency_key, "
                "depends_on_action_ids_json, local_summary, server_response_json) VALUES (?1, "
                "'clinic-1', 'loc-1', 'dev-1', 'user-1', 'RecordAppointmentCounterPayment', "
                "'appointment', 'apt-1', '{\"amount\":700000,\"method\":\"CASH\"}', "
                "'discarded', 1000, 2000, ?1, '[]', 'x', "
                "'{\"discarded_by_user_id\":\"user-4\",\"discarded_at\":"
                "\"2026-03-01T10:00:00.000Z\",\"reason\":\"x\"}')",
                QString::fromLatin1(id));
        };
        closedFromReview("unmarked");
        closedFromReview("given-back");
        // This mark stands before the open and already has its return, 1772362800, one hour after
        // the closing. If the upgrade wrote the mark anew, that value would turn into "-" below.
        // The values follow the table's column order, as no columns are named.
        db.execute(
            "INSERT INTO money_to_return VALUES ('given-back', 'clinic-1', 700000, 1772359200, "
            "'user-4', 1772362800, 'user-5')");

        EXPECT_EQ(openSchema(db).path, SchemaOpenResult::Path::Upgraded);
        std::map<QString, QString> marks;
        auto rows = db.query(
            "SELECT client_action_id, amount || ' ' || marked_at || ' ' || marked_by_user_id || "
            "' ' || coalesce(given_back_at, '-') FROM money_to_return");
        while (rows.step())
            marks[rows.text(0)] = rows.text(1);
        // 2026-03-01T10:00:00Z is 1772359200.
        const std::map<QString, QString> expected{
            {QStringLiteral("unmarked"), QStringLiteral("700000 1772359200 user-4 -")},
            {QStringLiteral("given-back"), QStringLiteral("700000 1772359200 user-4 1772362800")},
        };
        EXPECT_EQ(marks, expected);
        EXPECT_TRUE(fx::objectNames(db, QStringLiteral("table")).count("unasked_wipe_notes"));
    }
}

// --- every open ------------------------------------------------------------------------------

TEST(SchemaOpen, CurrentFileRunsOnlyThePerOpenWork)
{
    // A file at the current version that lacks one typed table and every index, full-text
    // table and trigger.
    navira::testing::TempEncryptedDatabase file;
    // The typed table is left out by the last field of the spec; the file claims the current
    // version all the same.
    fx::buildOldFile(file.connection(),
                     {kSchemaVersion, true, {}, {}, {QStringLiteral("patient_calls")}});

    Connection &db = file.reopen();
    const SchemaOpenResult result = openSchema(db);
    EXPECT_EQ(result.path, SchemaOpenResult::Path::Current);
    // These come back although the path is Current, so indexes and triggers are ensured at each
    // open and not by an upgrade step.
    const auto indexes = fx::objectNames(db, QStringLiteral("index"));
    EXPECT_TRUE(indexes.count(QStringLiteral("patients_search_text_idx")));
    EXPECT_EQ(fx::objectNames(db, QStringLiteral("trigger")).size(), kExpectedTriggers.size());
    // No upgrade step runs on a current file, so a missing typed table stays missing.
    EXPECT_FALSE(fx::objectNames(db, QStringLiteral("table")).count("patient_calls"));
    EXPECT_EQ(pragmaNumber(db, "foreign_keys"), 1);
    EXPECT_EQ(db.queryValue("PRAGMA journal_mode")->toText(), "wal");
}

TEST(SchemaOpen, NewerFileKeepsItsVersionAndOpensOnlyWhenComplete)
{
    struct Case
    {
        const char *name;
        std::vector<QString> omittedTables;
        const char *change;   // made to the file before it is opened
        const char *missing;  // what the refusal names; nullptr when the open succeeds
    };
    // "SELECT 1" changes nothing, as the omitted table is enough for that case. A missing column
    // is expected in the message as table.column, a missing table by its name alone.
    const Case cases[] = {
        {"complete", {}, "CREATE TABLE later_build_things (id TEXT PRIMARY KEY)", nullptr},
        {"table gone", {QStringLiteral("patient_calls")}, "SELECT 1", "patient_calls"},
        {"column gone",
         {},
         "ALTER TABLE appointments DROP COLUMN conflict_summary",
         "appointments.conflict_summary"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        navira::testing::TempEncryptedDatabase file;
        fx::buildOldFile(file.connection(), {25, true, {}, {}, c.omittedTables});
        file.connection().execute(c.change);

        Connection &db = file.reopen();
        if (c.missing) {
            // Caught by hand and not with EXPECT_THROW because the message is examined: it must
            // name the missing object and the file's version, 25.
            try {
                openSchema(db);
                ADD_FAILURE() << "an incomplete newer file was opened";
            } catch (const SchemaMigrationError &error) {
                const QString message = QString::fromUtf8(error.what());
                EXPECT_TRUE(message.contains(QLatin1String(c.missing))) << error.what();
                EXPECT_TRUE(message.contains(QLatin1String("25"))) << error.what();
            }
            // Refused before any statement: not even the indexes were made.
            EXPECT_FALSE(
                fx::objectNames(db, QStringLiteral("index")).count("holiday_occurrences_date_idx"));
        } else {
            // A complete newer file still gets its indexes and its foreign key setting, and a
            // table this schema does not know is left in place.
            const SchemaOpenResult result = openSchema(db);
            EXPECT_EQ(result.path, SchemaOpenResult::Path::Newer);
            EXPECT_EQ(result.foundVersion, 25);
            EXPECT_TRUE(fx::objectNames(db, QStringLiteral("table")).count("later_build_things"));
            EXPECT_TRUE(
                fx::objectNames(db, QStringLiteral("index")).count("holiday_occurrences_date_idx"));
            EXPECT_EQ(pragmaNumber(db, "foreign_keys"), 1);
        }
        // Holds for the refused files as well as the opened one. A lower number would make a build
        // that knows the later steps run them again.
        EXPECT_EQ(pragmaNumber(db, "user_version"), 25);
    }
}

// SQLite ignores a change of foreign_keys inside a transaction and cannot switch to write-ahead
// mode there, so an open could not put its settings in force. The version still reads 0
// afterwards, which shows that the refused call did not stamp the file.
TEST(SchemaOpen, RefusesToRunInsideATransaction)
{
    Connection db(Connection::kInMemory);
    db.transaction(
        [](Connection &inside) { EXPECT_THROW(openSchema(inside), SchemaMigrationError); });
    EXPECT_EQ(pragmaNumber(db, "user_version"), 0);
}

// The patients table is empty here, so the refusal does not depend on finding rows that the new
// column would break.
TEST(SchemaMigrator, RefusesToAddAColumnThatAFilledTableCannotTake)
{
    Connection db(Connection::kInMemory);
    openSchema(db);
    navira::db::SchemaMigrator migrator(db);
    const auto &patients = *navira::db::findTable(u"patients");
    EXPECT_THROW(
        migrator.addColumn(patients, navira::db::checkedColumn(u"patients", u"search_text")),
        SchemaMigrationError);
    // Undeclared names never reach SQL.
    EXPECT_THROW(migrator.ensureColumnExists("patients", "nope\" TEXT; --"),
                 navira::db::TypedTableError);
    // A table of the earlier schema is refused like a name that never existed, because it is no
    // longer declared.
    EXPECT_THROW(migrator.ensureTableExists("leads"), navira::db::TypedTableError);
}

}  // namespace
