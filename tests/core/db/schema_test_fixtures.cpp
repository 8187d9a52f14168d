/*
 * Builds databases as they stood at an older schema version, and reads any database's schema into
 * a comparable picture. Two hand-written birth tables decide which typed tables and columns a
 * version had, while the column definitions themselves come from the current table registry.
 * buildOldFile() walks that registry, keeps what the birth tables and the caller's spec allow, and
 * inserts one sample row per table it creates. pictureOf() then turns a schema into sets and maps,
 * and describeDifference() puts the mismatch of two pictures into words.
 */
#include "schema_test_fixtures.h"

#include "core/db/money_to_return.h"
#include "core/db/server_rows/skipped_server_records.h"
#include "core/db/table_registry.h"
#include "core/db/typed/column.h"
#include "core/db/unasked_wipe_notes.h"

#include <QStringList>

#include <algorithm>

namespace navira::testing::schema {

namespace {

// One line of the table history; tableExistsAt() scans these from the top and stops at the first
// matching name.
struct TableBirth
{
    const char *table;
    // The first version that has the table, counted inclusively: a table with 5 here is present at
    // 5 and absent at 4.
    int version;
};

// The step that brought each typed table into an older file.
const TableBirth kTableBirths[] = {
    {"local_payment_records", 2},
    {"receivable_summaries", 2},
    {"invoice_summaries", 2},
    {"local_files", 2},
    {"sync_conflicts", 2},
    {"sync_id_maps", 2},
    {"desk_installations", 2},
    {"clinic_connections", 3},
    {"sync_cursors", 3},
    {"sync_outbox", 3},
    {"patients", 3},
    {"appointments", 3},
    {"day_notes", 4},
    {"holiday_occurrences", 5},
    {"waitlist_entries", 6},
    {"availability_exceptions", 8},
    {"appointment_status_history", 8},
    {"patient_calls", 9},
    {"waitlist_contact_attempts", 10},
    {"appointment_series_drafts", 11},
    {"desk_actor_grants", 12},
    {"shift_closeout_saves", 17},
};

// One line of the column history, needed only where a column is younger than its table. A column
// without a line counts as being as old as its table, so a column newly added to the registry
// shows up in old files until it gets a line here.
struct ColumnBirth
{
    const char *table;
    const char *column;
    int version;
};

// Columns that a later step added to a table that already existed.
const ColumnBirth kColumnBirths[] = {
    {"appointments", "has_active_conflict", 5},
    {"appointments", "conflict_summary", 5},
    {"day_notes", "visibility", 5},
    {"day_notes", "done", 5},
    {"waitlist_entries", "source", 10},
    {"waitlist_entries", "contacted_at", 10},
    {"waitlist_entries", "offered_slot_id", 10},
    {"waitlist_entries", "offer_expires_at", 10},
    {"waitlist_entries", "offered_slot_start_at", 10},
    {"waitlist_entries", "offered_slot_end_at", 10},
    {"waitlist_entries", "offered_therapist_profile_id", 10},
    {"waitlist_entries", "offered_therapist_name", 10},
    {"waitlist_entries", "booked_appointment_id", 10},
    {"waitlist_entries", "decline_reason", 10},
    {"appointments", "series_id", 11},
    {"appointments", "series_index", 11},
    {"appointments", "link_group_id", 11},
    {"sync_outbox", "not_before_at", 13},
    {"local_payment_records", "credit_amount", 14},
    {"local_files", "patient_id", 15},
    {"local_files", "category", 15},
    {"local_files", "file_name", 15},
    {"local_files", "note", 15},
    {"local_payment_records", "kind", 16},
    {"sync_outbox", "revert_json", 18},
    {"patients", "server_created_at", 19},
};

// The order matters: tables come before the triggers and indexes on them, and the rows come last.
// Because leads_fts_ai already exists when the lead is inserted, that insert also fills leads_fts,
// so the full-text table is not empty in the built file.
const char *const kLegacyStatements[] = {
    "CREATE TABLE leads (id TEXT PRIMARY KEY, full_name TEXT, search_text TEXT)",
    "CREATE TABLE lead_activities (id TEXT PRIMARY KEY, lead_id TEXT, happened_at INTEGER)",
    "CREATE TABLE todos (id TEXT PRIMARY KEY, title TEXT, done INTEGER)",
    "CREATE VIRTUAL TABLE leads_fts USING fts5(id UNINDEXED, search_text)",
    "CREATE TRIGGER leads_fts_ai AFTER INSERT ON leads BEGIN "
    "INSERT INTO leads_fts(id, search_text) VALUES (new.id, new.search_text); END",
    "CREATE TRIGGER leads_fts_au AFTER UPDATE OF search_text ON leads BEGIN "
    "DELETE FROM leads_fts WHERE id = old.id; "
    "INSERT INTO leads_fts(id, search_text) VALUES (new.id, new.search_text); END",
    "CREATE TRIGGER leads_fts_ad AFTER DELETE ON leads BEGIN "
    "DELETE FROM leads_fts WHERE id = old.id; END",
    "CREATE INDEX leads_search_text_idx ON leads(search_text)",
    "CREATE INDEX lead_activities_lead_time_idx ON lead_activities(lead_id, happened_at)",
    "INSERT INTO leads VALUES ('lead-1', 'Lead', 'lead')",
    "INSERT INTO lead_activities VALUES ('act-1', 'lead-1', 1700000000)",
    "INSERT INTO todos VALUES ('todo-1', 'Call back', 0)",
};

// A string_view need not end in a zero byte, so the length is passed along with the pointer.
QString fixtureText(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Matches table and column together, so an early "note" in one table does not bring a column of
// that name into another.
bool isEarlyColumn(const OldFileSpec &oldFile, const QString &table, const QString &column)
{
    return std::any_of(oldFile.earlyColumns.begin(),
                       oldFile.earlyColumns.end(),
                       [&](const auto &c) { return c.first == table && c.second == column; });
}

}  // namespace

// A name without a line in kTableBirths is absent at every version, so buildOldFile() leaves out a
// registry table that has no line there. No line is older than 2, so a version 1 file gets no
// typed tables.
bool tableExistsAt(const QString &table, int version)
{
    for (const TableBirth &birth : kTableBirths) {
        if (table == QLatin1String(birth.table))
            return birth.version <= version;
    }
    return false;
}

// The table's age is checked first, then the column's own. For waitlist_entries.source, version 5
// fails on the table (born 6), version 8 fails on the column (born 10), and version 10 passes. The
// column name is not checked against the registry: an unknown column of an existing table gives
// true.
bool columnExistsAt(const QString &table, const QString &column, int version)
{
    if (!tableExistsAt(table, version))
        return false;
    for (const ColumnBirth &birth : kColumnBirths) {
        if (table == QLatin1String(birth.table) && column == QLatin1String(birth.column))
            return birth.version <= version;
    }
    return true;
}

// Derived from the table name alone, so a test can find the row after an upgrade: "patients" gives
// "row-patients".
QString sampleRowId(const QString &table)
{
    return QStringLiteral("row-") + table;
}

// The value depends only on table and column, so a test can compute it again and compare it with
// what an upgrade kept. The primary key and the outbox status are settled before the switch, since
// by their kind alone they would get a generic value. A text column such as "note" gets "v-note".
sql::Value sampleValue(const QString &table, const QString &column)
{
    const db::ColumnSpec &declared = db::checkedColumn(table, column);
    const db::TableInfo *info = db::findTable(table);
    if (fixtureText(info->primaryKeyColumn().sqlName) == column)
        return sampleRowId(table);
    // The outbox row waits to be sent, as the rows an upgrade must above all keep.
    if (table == QLatin1String("sync_outbox") && column == QLatin1String("status"))
        return QStringLiteral("queued");
    switch (declared.kind) {
        case db::ColumnKind::Text:
            return QStringLiteral("v-") + column;
        case db::ColumnKind::Integer:
            return sql::Value(qint64(7));
        case db::ColumnKind::Boolean:
            return sql::Value(qint64(1));
        case db::ColumnKind::DateTime:
            return sql::Value(qint64(1'700'000'000));
    }
    return {};
}

// Expects a database without these objects, since most of the CREATE statements would fail on a
// name already taken. Typed tables get the registry's present column definitions, cut down to the
// columns of that age.
void buildOldFile(sql::Connection &connection, const OldFileSpec &oldFile)
{
    // The legacy objects belong to versions 1 to 6; from version 7 on they are left out whatever
    // the flag says.
    if (oldFile.version < 7 && !oldFile.withoutLegacyObjects) {
        for (const char *statement : kLegacyStatements)
            connection.execute(statement);
    }
    if (oldFile.version >= 3)
        connection.execute(
            "CREATE TABLE IF NOT EXISTS desktop_reference_cache (cache_key TEXT "
            "PRIMARY KEY, clinic_id TEXT NOT NULL, location_id TEXT NOT NULL, "
            "payload_json TEXT NOT NULL, updated_at TEXT NOT NULL)");

    for (const db::TableInfo &table : db::allTables()) {
        const QString name = fixtureText(table.name);
        // Checked before the version and before omittedTables, so a view wins over both. It has a
        // single column and gets no sample row.
        if (std::find(oldFile.views.begin(), oldFile.views.end(), name) != oldFile.views.end()) {
            connection.execute(QStringLiteral("CREATE VIEW %1 AS SELECT 'x' AS id")
                                   .arg(db::quoteIdentifier(name)));
            continue;
        }
        // An early column cannot bring in its table: a table too young for the version is skipped
        // here, before its columns are looked at.
        if (!tableExistsAt(name, oldFile.version)
            || std::find(oldFile.omittedTables.begin(), oldFile.omittedTables.end(), name)
                   != oldFile.omittedTables.end())
            continue;
        // The three lists grow together in the loop below, so position i means the same column in
        // each of them. The INSERT relies on this to pair names with values.
        QStringList definitions;
        QStringList columns;
        std::vector<sql::Value> values;
        for (const db::ColumnSpec &column : table.columns) {
            const QString columnName = fixtureText(column.sqlName);
            // A column stays if its version had it or the spec lists it as early. With version 4
            // and day_notes.done listed, the table gets that column although its birth is 5.
            if (!columnExistsAt(name, columnName, oldFile.version)
                && !isEarlyColumn(oldFile, name, columnName))
                continue;
            definitions << db::columnDefinitionSql(column);
            columns << db::quoteIdentifier(columnName);
            values.push_back(sampleValue(name, columnName));
        }
        connection.execute(QStringLiteral("CREATE TABLE %1 (%2, PRIMARY KEY (%3))")
                               .arg(db::quoteIdentifier(name),
                                    definitions.join(QLatin1String(", ")),
                                    db::quoteIdentifier(table.primaryKeyColumn().sqlName)));
        QStringList marks;
        for (std::size_t i = 0; i < values.size(); ++i)
            marks << QStringLiteral("?");
        sql::Statement insert = connection.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                       .arg(db::quoteIdentifier(name),
                                                            columns.join(QLatin1String(", ")),
                                                            marks.join(QLatin1String(", "))));
        // SQL parameters count from 1 while the vector counts from 0, hence the shift.
        for (std::size_t i = 0; i < values.size(); ++i)
            insert.bindValue(int(i) + 1, values[i]);
        insert.run();
    }
    // The tables of money to return and of records to read again came with version 20, outside
    // the typed tables.
    if (oldFile.version >= 20) {
        db::createMoneyToReturnTable(connection);
        db::createServerRereadMarksTable(connection);
    }
    // The notes of wipes nobody pressed came with version 22.
    if (oldFile.version >= 22)
        db::createUnaskedWipeNotesTable(connection);
    connection.execute(QStringLiteral("PRAGMA user_version = %1").arg(oldFile.version));
}

// Reads names first and details afterwards. The SQL text of objects is not read, so two triggers
// with the same name and table compare equal whatever their bodies do. Views appear among the
// objects but get no column entry.
SchemaPicture pictureOf(sql::Connection &connection)
{
    SchemaPicture picture;
    std::vector<QString> tables;
    std::vector<QString> indexes;
    {
        // The enclosing block ends this statement's life before the queries per table and index
        // begin.
        sql::Statement objects
            = connection.prepare("SELECT type, name, tbl_name FROM sqlite_master");
        while (objects.step()) {
            const QString type = objects.text(0);
            picture.objects.emplace(type, objects.text(1), objects.text(2));
            if (type == QLatin1String("table"))
                tables.push_back(objects.text(1));
            else if (type == QLatin1String("index"))
                indexes.push_back(objects.text(1));
        }
    }
    for (const QString &table : tables) {
        // "notnull" is quoted because NOTNULL is a keyword in SQLite. The pk value is the column's
        // place in the primary key counted from 1, or 0 outside it.
        sql::Statement info = connection.query(
            "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)", table);
        auto &columns = picture.columns[table];
        while (info.step())
            columns.emplace(info.text(0),
                            info.text(1),
                            int(info.int64(2)),
                            info.get<std::optional<QString>>(3).value_or(QStringLiteral("<none>")),
                            int(info.int64(4)));
    }
    for (const QString &index : indexes) {
        // An indexed expression has no column name, so it gets a placeholder. The sort by seqno
        // matters because index columns are kept in a vector, where (a, b) and (b, a) differ.
        sql::Statement info = connection.query(
            "SELECT coalesce(name, '<expression>') FROM pragma_index_info(?) ORDER BY seqno",
            index);
        auto &columns = picture.indexColumns[index];
        while (info.step())
            columns.push_back(info.text(0));
    }
    return picture;
}

// Equal pictures give an empty text. A column that changed gives two lines, one for the expected
// form and one for the form found, because the whole tuple is compared.
QString describeDifference(const SchemaPicture &expected, const SchemaPicture &actual)
{
    QStringList lines;
    for (const auto &o : expected.objects)
        if (!actual.objects.count(o))
            lines << QStringLiteral("missing %1 %2").arg(std::get<0>(o), std::get<1>(o));
    for (const auto &o : actual.objects)
        if (!expected.objects.count(o))
            lines << QStringLiteral("unexpected %1 %2").arg(std::get<0>(o), std::get<1>(o));
    for (const auto &[table, columns] : expected.columns) {
        const auto it = actual.columns.find(table);
        // A table missing from the actual picture was already reported by the object comparison,
        // so its columns are not listed one by one.
        if (it == actual.columns.end())
            continue;
        for (const auto &c : columns)
            if (!it->second.count(c))
                lines << QStringLiteral(
                             "%1: missing or different column %2 %3 notnull=%4 "
                             "default=%5 pk=%6")
                             .arg(table, std::get<0>(c), std::get<1>(c))
                             .arg(std::get<2>(c))
                             .arg(std::get<3>(c))
                             .arg(std::get<4>(c));
        for (const auto &c : it->second)
            if (!columns.count(c))
                lines << QStringLiteral("%1: unexpected column %2").arg(table, std::get<0>(c));
    }
    for (const auto &[index, columns] : expected.indexColumns) {
        const auto it = actual.indexColumns.find(index);
        // An index that only one side has was reported above as well; here only the column lists
        // of shared indexes are compared, order included.
        if (it != actual.indexColumns.end() && it->second != columns)
            lines << QStringLiteral("index %1 covers other columns").arg(index);
    }
    return lines.join(QLatin1Char('\n'));
}

// A type that no object has gives an empty set.
std::set<QString> objectNames(sql::Connection &connection, const QString &type)
{
    std::set<QString> names;
    sql::Statement statement
        = connection.query("SELECT name FROM sqlite_master WHERE type = ?", type);
    while (statement.step())
        names.insert(statement.text(0));
    return names;
}

}  // namespace navira::testing::schema
