#include "core/db/schema/schema_migrator.h"

#include "core/db/money_to_return.h"
#include "core/db/schema/search_schema.h"
#include "core/db/server_rows/skipped_server_records.h"
#include "core/db/table_registry.h"
#include "core/db/unasked_wipe_notes.h"

#include <QLoggingCategory>
#include <QSet>
#include <QStringList>

#include <array>
#include <initializer_list>

Q_LOGGING_CATEGORY(lcSchemaMigration, "navira.db.schema")

namespace navira::db {

namespace {

QString schemaText(std::string_view text)
{
    // A string_view need not end in a zero byte, so its length is passed along.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Upgrade steps name their tables as text; a name the registry does not know throws here and stops
// the open instead of being passed over.
const TableInfo &declaredTable(std::string_view name)
{
    const TableInfo *table = findTable(schemaText(name));
    if (!table)
        throw TypedTableError("no declared table " + std::string(name));
    return *table;
}

// Dropped in this order: triggers first, then leads_fts, and each index ahead of the table it is
// named for. The size must equal the number of entries, as a larger one would leave an empty entry
// and with it a malformed DROP statement.
constexpr std::array<LegacySchemaObject, 9> kLegacyObjects = {{
    {"trigger", "leads_fts_ai"},
    {"trigger", "leads_fts_au"},
    {"trigger", "leads_fts_ad"},
    {"table", "leads_fts"},
    {"index", "leads_search_text_idx"},
    {"index", "lead_activities_lead_time_idx"},
    {"table", "lead_activities"},
    {"table", "leads"},
    {"table", "todos"},
}};

void ensureSchemaTables(SchemaMigrator &migrator, std::initializer_list<std::string_view> tables)
{
    for (std::string_view table : tables)
        migrator.ensureTableExists(table);
}

void ensureSchemaColumns(SchemaMigrator &migrator,
                         std::string_view table,
                         std::initializer_list<std::string_view> columns)
{
    for (std::string_view column : columns)
        migrator.ensureColumnExists(table, column);
}

void dropLegacySchemaObjects(sql::Connection &connection)
{
    // SQL cannot bind an object's type or name, so both are formatted into the text; they come
    // from the constant list above. IF EXISTS lets files pass that never had the object.
    for (const LegacySchemaObject &object : kLegacyObjects)
        connection.execute(QStringLiteral("DROP %1 IF EXISTS %2")
                               .arg(schemaText(object.type).toUpper(), schemaText(object.name)));
}

// The column names of a table or view, read with bound parameters.
QSet<QString> schemaColumnNames(sql::Connection &connection, std::string_view table)
{
    QSet<QString> names;
    sql::Statement statement = connection.query("SELECT name FROM pragma_table_info(?)", table);
    while (statement.step())
        names.insert(statement.text(0));
    return names;
}

// A file of a later build is used as it is, but only when it still holds everything this build
// reads and writes.
void requireDeclaredSchema(SchemaMigrator &migrator, int foundVersion)
{
    // Gathers every gap before throwing, so the message names them all at once. Only presence is
    // compared, not column types or constraints.
    QStringList missing;
    for (const TableInfo &table : allTables()) {
        if (!migrator.tableOrViewExists(table.name)) {
            missing << schemaText(table.name);
            // A missing table is listed once by its name; going on to its columns would list each
            // of those as well.
            continue;
        }
        const QSet<QString> present = schemaColumnNames(migrator.connection(), table.name);
        for (const ColumnSpec &column : table.columns) {
            if (!present.contains(schemaText(column.sqlName)))
                missing << schemaText(table.name) + QLatin1Char('.') + schemaText(column.sqlName);
        }
    }
    if (!missing.isEmpty())
        throw SchemaMigrationError(
            QStringLiteral("the local database has schema version %1, newer than %2, and lacks "
                           "what this version needs: %3")
                .arg(foundVersion)
                .arg(kSchemaVersion)
                .arg(missing.join(QLatin1String(", ")))
                .toStdString());
}

}  // namespace

// --- migrator ------------------------------------------------------------------------------

void SchemaMigrator::createAll()
{
    for (const TableInfo &table : allTables())
        createTable(table);
}

void SchemaMigrator::createTable(const TableInfo &table)
{
    m_connection.execute(createTableSql(table));
}

// Because of this refusal, a column that an upgrade step adds must be nullable or have a default.
void SchemaMigrator::addColumn(const TableInfo &table, const ColumnSpec &column)
{
    // SQLite cannot add such a column to a table that holds rows; refuse it on every file alike.
    if (column.required())
        throw SchemaMigrationError("column " + std::string(table.name) + "."
                                   + std::string(column.sqlName)
                                   + " is NOT NULL without a default and cannot be added");
    m_connection.execute(addColumnSql(table, column));
}

// Views count too: SQLite keeps tables and views in one namespace, so creating a table under a
// view's name would fail.
bool SchemaMigrator::tableOrViewExists(std::string_view name) const
{
    return m_connection
        .queryValue(
            "SELECT 1 AS exists_flag FROM sqlite_master "
            "WHERE type IN ('table', 'view') AND name = ? LIMIT 1",
            name)
        .has_value();
}

bool SchemaMigrator::columnExists(std::string_view table, std::string_view column) const
{
    return m_connection
        .queryValue("SELECT 1 FROM pragma_table_info(?) WHERE name = ? LIMIT 1", table, column)
        .has_value();
}

// A table that exists is left as it stands, even when it lacks newer columns; ensureColumnExists
// adds those.
void SchemaMigrator::ensureTableExists(const TableInfo &table)
{
    if (!tableOrViewExists(table.name))
        createTable(table);
}

void SchemaMigrator::ensureTableExists(std::string_view table)
{
    ensureTableExists(declaredTable(table));
}

void SchemaMigrator::ensureColumnExists(const TableInfo &table, const ColumnSpec &column)
{
    if (!columnExists(table.name, column.sqlName))
        addColumn(table, column);
}

void SchemaMigrator::ensureColumnExists(std::string_view table, std::string_view column)
{
    const TableInfo &info = declaredTable(table);
    ensureColumnExists(info, checkedColumn(schemaText(table), schemaText(column)));
}

// --- versions and hooks --------------------------------------------------------------------

int storedSchemaVersion(sql::Connection &connection)
{
    // SQLite reports 0 for a file whose version was never set, and openSchema takes that as a new
    // file.
    const auto value = connection.queryValue("PRAGMA user_version");
    return value ? int(value->toInt64()) : 0;
}

// A new file gets the final schema at once and runs no upgrade step. Whatever a step creates
// through a function of its own, like the marks and notes tables of steps 20 and 22, must
// therefore be made from here as well, or new files would lack it.
void onSchemaCreate(SchemaMigrator &migrator)
{
    migrator.createAll();
    createServerRereadMarksTable(migrator.connection());
    createMoneyToReturnTable(migrator.connection());
    createUnaskedWipeNotesTable(migrator.connection());
    createSearchAndCacheObjects(migrator.connection());
}

void onSchemaUpgrade(SchemaMigrator &migrator, int from, int to)
{
    runSchemaUpgrades(migrator, from, to);
    // Comes after the steps, so that the tables and columns they add are already there.
    createSearchAndCacheObjects(migrator.connection());
}

void beforeSchemaOpen(sql::Connection &connection)
{
    // SQLite keeps this setting per connection and not in the file, so each open has to set it. It
    // comes after the create or upgrade work, which runs under whatever setting the connection had
    // before.
    connection.execute("PRAGMA foreign_keys = ON");
    const auto mode = connection.queryValue("PRAGMA journal_mode = WAL");
    const QString modeText = mode ? mode->toText().toLower() : QString();
    // An in-memory database keeps its journal in memory; anything else should now log ahead.
    if (modeText != QLatin1String("wal") && modeText != QLatin1String("memory"))
        qCWarning(lcSchemaMigration) << "write-ahead logging unavailable; journal mode" << modeText;
    // In WAL mode FULL syncs the log at each commit; with NORMAL, a power cut could undo the
    // latest commits.
    connection.execute("PRAGMA synchronous = FULL");
    // A file already at the current version passes through neither the create nor the upgrade
    // hook, so this call is the one that reaches it.
    createSearchAndCacheObjects(connection);
}

void runSchemaUpgrades(SchemaMigrator &migrator, int from, int to)
{
    // A step runs when it lies above from and not above to: a call from 19 to 21 runs 20 and then
    // 21. When from is the higher number, no step runs.
    for (int step = 2; step <= kSchemaVersion; ++step) {
        if (from < step && to >= step)
            runSchemaUpgradeStep(migrator, step);
    }
}

void runSchemaUpgradeStep(SchemaMigrator &migrator, int version)
{
    switch (version) {
        case 2:
            // Missing tables are created from today's declaration, not as they looked at this
            // version. A file at version 1 without local_payment_records gets it here with
            // credit_amount already in it, and step 14 then finds nothing to add.
            ensureSchemaTables(migrator,
                               {"local_payment_records",
                                "receivable_summaries",
                                "invoice_summaries",
                                "local_files",
                                "sync_conflicts",
                                "sync_id_maps",
                                "desk_installations"});
            break;
        case 3:
            ensureSchemaTables(
                migrator,
                {"clinic_connections", "sync_cursors", "sync_outbox", "patients", "appointments"});
            createReferenceCacheTable(migrator.connection());
            break;
        case 4:
            migrator.ensureTableExists("day_notes");
            break;
        case 5:
            migrator.ensureTableExists("holiday_occurrences");
            ensureSchemaColumns(
                migrator, "appointments", {"has_active_conflict", "conflict_summary"});
            ensureSchemaColumns(migrator, "day_notes", {"visibility", "done"});
            break;
        case 6:
            migrator.ensureTableExists("waitlist_entries");
            break;
        case 7:
            // The rows of the dropped tables go with them; no step copies them anywhere first.
            dropLegacySchemaObjects(migrator.connection());
            break;
        case 8:
            ensureSchemaTables(migrator, {"availability_exceptions", "appointment_status_history"});
            break;
        case 9:
            migrator.ensureTableExists("patient_calls");
            break;
        case 10:
            migrator.ensureTableExists("waitlist_contact_attempts");
            // These columns matter to files that already had waitlist_entries. On a file from
            // before step 6, that step has just created the table with them.
            ensureSchemaColumns(migrator,
                                "waitlist_entries",
                                {"source",
                                 "contacted_at",
                                 "offered_slot_id",
                                 "offer_expires_at",
                                 "offered_slot_start_at",
                                 "offered_slot_end_at",
                                 "offered_therapist_profile_id",
                                 "offered_therapist_name",
                                 "booked_appointment_id",
                                 "decline_reason"});
            break;
        case 11:
            ensureSchemaColumns(
                migrator, "appointments", {"series_id", "series_index", "link_group_id"});
            migrator.ensureTableExists("appointment_series_drafts");
            break;
        case 12:
            migrator.ensureTableExists("desk_actor_grants");
            break;
        case 13:
            migrator.ensureColumnExists("sync_outbox", "not_before_at");
            break;
        case 14:
            migrator.ensureColumnExists("local_payment_records", "credit_amount");
            break;
        case 15:
            ensureSchemaColumns(
                migrator, "local_files", {"patient_id", "category", "file_name", "note"});
            break;
        case 16:
            migrator.ensureColumnExists("local_payment_records", "kind");
            break;
        case 17:
            migrator.ensureTableExists("shift_closeout_saves");
            break;
        case 18:
            migrator.ensureColumnExists("sync_outbox", "revert_json");
            break;
        case 19:
            migrator.ensureColumnExists("patients", "server_created_at");
            break;
        case 20:
            createServerRereadMarksTable(migrator.connection());
            createMoneyToReturnTable(migrator.connection());
            // Writes its marks into the table made on the line before, so the order of the two
            // must stay.
            adoptStoredMoneyToReturnFlags(migrator.connection());
            break;
        case 21:
            // The patients' phone numbers as a substring index, filled from the rows there.
            createMatchIndexes(migrator.connection());
            break;
        case 22:
            // Files that ran 20 and 21 before payments closed from the review counted as money
            // to return kept those payments out of every page that reads the marks.
            adoptReviewClosedCounterPayments(migrator.connection());
            createUnaskedWipeNotesTable(migrator.connection());
            break;
        default:
            // runSchemaUpgrades counts up to kSchemaVersion, so raising that number without adding
            // a case here makes the upgrade of each older file throw.
            throw SchemaMigrationError("no schema upgrade step " + std::to_string(version));
    }
}

std::span<const LegacySchemaObject> legacySchemaObjects()
{
    // The array has static storage, so the span stays valid for the whole run.
    return kLegacyObjects;
}

// --- open ----------------------------------------------------------------------------------

SchemaOpenResult openSchema(sql::Connection &connection)
{
    // SQLite cannot switch to WAL inside a transaction and ignores the foreign_keys setting there,
    // so beforeSchemaOpen needs a connection without one.
    if (connection.inTransaction())
        throw SchemaMigrationError(
            "the local database schema must be opened outside a transaction");

    // When the stored number equals kSchemaVersion, none of the branches below runs and path keeps
    // its initial value.
    SchemaOpenResult result;
    result.foundVersion = storedSchemaVersion(connection);
    SchemaMigrator migrator(connection);

    if (result.foundVersion == 0) {
        result.path = SchemaOpenResult::Path::Created;
        onSchemaCreate(migrator);
    } else if (result.foundVersion > kSchemaVersion) {
        // A later build wrote this file. Marking it with our number would make that build skip
        // its own upgrade steps on its next open, so the number stays as it is.
        result.path = SchemaOpenResult::Path::Newer;
        qCWarning(lcSchemaMigration)
            << "local database has schema version" << result.foundVersion << "newer than"
            << kSchemaVersion << "; opening it without upgrade";
        // Throws before this function has written anything, so a file that lacks something needed
        // stays as it was found.
        requireDeclaredSchema(migrator, result.foundVersion);
        // The found version is above the target, so no step matches, and this call only makes sure
        // of the search and cache objects.
        onSchemaUpgrade(migrator, result.foundVersion, kSchemaVersion);
    } else if (result.foundVersion != kSchemaVersion) {
        result.path = SchemaOpenResult::Path::Upgraded;
        onSchemaUpgrade(migrator, result.foundVersion, kSchemaVersion);
    }

    beforeSchemaOpen(connection);

    // Written last: an open that failed above left the old number, and the next open repeats
    // the same work from it.
    if (result.foundVersion < kSchemaVersion)
        connection.execute(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
    return result;
}

// For callers that do not need to know which way the open took; a failure still reaches them as an
// exception.
void migrateSchema(sql::Connection &connection)
{
    openSchema(connection);
}

}  // namespace navira::db
