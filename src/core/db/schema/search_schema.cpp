#include "core/db/schema/search_schema.h"

#include "core/db/server_rows/skipped_server_records.h"
#include "core/db/table_registry.h"
#include "core/db/typed/column.h"
#include "core/l10n/fa_collator.h"
#include "core/l10n/persian_search_normalizer.h"
#include "foundation/sql/sql_error.h"
#include "foundation/sql/text_functions.h"

#include <QString>
#include <QStringList>

#include <array>

namespace navira::db {

namespace {

constexpr std::array<std::string_view, 22> kIndexNames = {
    "patients_search_text_idx",
    "appointments_window_idx",
    "appointments_patient_time_idx",
    "appointments_therapist_time_idx",
    "invoice_summaries_search_text_idx",
    "holiday_occurrences_date_idx",
    "local_files_upload_status_idx",
    "local_files_patient_idx",
    "sync_outbox_status_priority_created_idx",
    "sync_conflicts_status_severity_idx",
    "sync_outbox_entity_idx",
    "sync_conflicts_entity_idx",
    "local_payment_records_received_idx",
    "patients_payer_name_idx",
    "patients_phone_idx",
    "patients_primary_therapist_idx",
    "patients_display_name_idx",
    "patients_collation_v1_idx",
    "patients_source_label_idx",
    "patients_listable_idx",
    "local_payment_records_live_idx",
    "sync_outbox_bulk_shift_idx",
};

constexpr std::array<const char *, 22> kIndexStatements = {
    "CREATE INDEX IF NOT EXISTS patients_search_text_idx ON patients(search_text)",
    "CREATE INDEX IF NOT EXISTS appointments_window_idx ON appointments(start_at, end_at)",
    "CREATE INDEX IF NOT EXISTS appointments_patient_time_idx ON appointments(patient_id, "
    "start_at)",
    "CREATE INDEX IF NOT EXISTS appointments_therapist_time_idx ON "
    "appointments(therapist_profile_id, start_at)",
    "CREATE INDEX IF NOT EXISTS invoice_summaries_search_text_idx ON "
    "invoice_summaries(search_text)",
    "CREATE INDEX IF NOT EXISTS holiday_occurrences_date_idx ON holiday_occurrences(date)",
    "CREATE INDEX IF NOT EXISTS local_files_upload_status_idx ON local_files(upload_status, "
    "created_at)",
    "CREATE INDEX IF NOT EXISTS local_files_patient_idx ON local_files(patient_id, created_at)",
    "CREATE INDEX IF NOT EXISTS sync_outbox_status_priority_created_idx ON sync_outbox(status, "
    "priority, created_at_local)",
    "CREATE INDEX IF NOT EXISTS sync_conflicts_status_severity_idx ON sync_conflicts(status, "
    "severity)",
    // Every identifier the server maps re-keys the rows that name it: without these, each
    // accepted create would read the whole outbox, which keeps every action ever queued.
    "CREATE INDEX IF NOT EXISTS sync_outbox_entity_idx ON sync_outbox(entity_id)",
    "CREATE INDEX IF NOT EXISTS sync_conflicts_entity_idx ON sync_conflicts(entity_id)",
    // The palette walks the newest payments first and stops at its eighth match; without this
    // every search sorted the whole table before reading its first row.
    "CREATE INDEX IF NOT EXISTS local_payment_records_received_idx ON "
    "local_payment_records(received_at)",
    // The palette names each payment it walks by its patient; this answers that lookup from the
    // index alone instead of reading the whole patient row.
    "CREATE INDEX IF NOT EXISTS patients_payer_name_idx ON patients(id, clinic_id, display_name)",
    // A typed phone fragment can fall anywhere in a stored number, so no index can seek it; the
    // palette scans the numbers here, a small fraction of the patient rows it would read otherwise.
    "CREATE INDEX IF NOT EXISTS patients_phone_idx ON patients(phone)",
    // The workspace lists every primary therapist of the location's patients at each load; this
    // lets it hop from one therapist to the next instead of reading every patient.
    "CREATE INDEX IF NOT EXISTS patients_primary_therapist_idx ON "
    "patients(primary_therapist_profile_id)",
    // When a short fragment matches thousands of patients, the palette walks them in name order
    // and stops at its eighth match instead of sorting every match.
    "CREATE INDEX IF NOT EXISTS patients_display_name_idx ON patients(display_name)",
    // The patients list and the picker show names in Persian order a page at a time; without
    // this each page computed the collation key of every patient and sorted them all. The keys
    // are stored here, so the name carries their version: keys made another way need an index of
    // another name, which every file then builds afresh.
    "CREATE INDEX IF NOT EXISTS patients_collation_v1_idx ON "
    "patients(desk_collation_key(display_name), id)",
    // A typed query is also tested against each distinct referral label; this lists them from
    // the index instead of reading every patient row for each search.
    "CREATE INDEX IF NOT EXISTS patients_source_label_idx ON patients(source_label_fa)",
    // The patients list counts the listable patients of the clinic for its pager at every page;
    // this holds just them, so the count reads a small index instead of every patient row.
    "CREATE INDEX IF NOT EXISTS patients_listable_idx ON patients(clinic_id) "
    "WHERE server_deleted_at IS NULL AND sync_state <> 'deleted'",
    // The payments page counts the clinic's live payments when its ten thousand newest do not
    // end the list; this holds just them, so the count reads a small index, not every payment.
    "CREATE INDEX IF NOT EXISTS local_payment_records_live_idx ON local_payment_records(clinic_id) "
    "WHERE server_deleted_at IS NULL",
    // Each verdict asks whether a bulk shift still unsent names its record; this holds just the
    // bulk shifts, so the question reads them instead of every action the outbox ever held.
    "CREATE INDEX IF NOT EXISTS sync_outbox_bulk_shift_idx ON sync_outbox(client_action_id) "
    "WHERE action_type = 'BulkShiftAppointments'",
};

// A full-text table and the base table whose search text it mirrors. Both names are fixed here;
// nothing from stored data reaches these statements.
struct FtsPair
{
    std::string_view fts;
    std::string_view base;
};

constexpr std::array<FtsPair, 3> kFtsPairs = {{
    {"patients_fts", "patients"},
    {"appointments_fts", "appointments"},
    {"invoice_summaries_fts", "invoice_summaries"},
}};

constexpr std::array<std::string_view, 3> kFtsNames = {
    "patients_fts",
    "appointments_fts",
    "invoice_summaries_fts",
};

constexpr std::array<std::string_view, 9> kTriggerNames = {
    "patients_fts_ai",
    "patients_fts_au",
    "patients_fts_ad",
    "appointments_fts_ai",
    "appointments_fts_au",
    "appointments_fts_ad",
    "invoice_summaries_fts_ai",
    "invoice_summaries_fts_au",
    "invoice_summaries_fts_ad",
};

// A substring index: a text made of some columns of a base table, kept as trigrams so that a
// fragment of three or more characters anywhere in it is found from the index. Rows carry their
// base row's rowid. `key` is the text's expression with %1 where the row's prefix goes.
struct MatchIndex
{
    std::string_view table;
    std::string_view base;
    std::string_view columns;  // the base columns the key is made of, for the update trigger
    std::string_view key;
    std::string_view tokenizer = "trigram";
};

constexpr std::array<MatchIndex, 3> kMatchIndexes = {{
    {"patients_match",
     "patients",
     "search_text, display_name, file_number, phone",
     "desk_search_key(coalesce(%1search_text, '') || ' ' || coalesce(%1display_name, '') || ' ' "
     "|| coalesce(%1file_number, '') || ' ' || coalesce(%1phone, ''))"},
    {"appointments_match",
     "appointments",
     "search_text, patient_display_name, therapist_display_name",
     "desk_search_key(coalesce(%1search_text, '') || ' ' || coalesce(%1patient_display_name, '') "
     "|| ' ' || coalesce(%1therapist_display_name, ''))"},
    // The stored numbers as they are: a typed phone is looked for in them as it is stored (its
    // digits and plus), not through the search key, and a patient without one holds nothing.
    {"patients_phone_match", "patients", "phone", "%1phone", "trigram case_sensitive 1"},
}};

constexpr std::array<std::string_view, 3> kMatchNames
    = {"patients_match", "appointments_match", "patients_phone_match"};

constexpr std::array<std::string_view, 9> kMatchTriggerNames = {
    "patients_match_ai",
    "patients_match_au",
    "patients_match_ad",
    "appointments_match_ai",
    "appointments_match_au",
    "appointments_match_ad",
    "patients_phone_match_ai",
    "patients_phone_match_au",
    "patients_phone_match_ad",
};

QString searchSchemaName(std::string_view name)
{
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

bool searchSchemaObjectExists(sql::Connection &connection, std::string_view name)
{
    return connection.queryValue("SELECT 1 FROM sqlite_master WHERE name = ? LIMIT 1", name)
        .has_value();
}

void createFtsTriggerSet(sql::Connection &connection, const FtsPair &pair)
{
    const QString fts = searchSchemaName(pair.fts);
    const QString base = searchSchemaName(pair.base);
    connection.execute(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_fts_ai\n"
                                      "AFTER INSERT ON %1 BEGIN\n"
                                      "  INSERT INTO %2(rowid, id, search_text)\n"
                                      "  VALUES (new.rowid, new.id, new.search_text);\n"
                                      "END")
                           .arg(base, fts));
    connection.execute(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_fts_au\n"
                                      "AFTER UPDATE OF search_text ON %1 BEGIN\n"
                                      "  DELETE FROM %2 WHERE rowid = old.rowid;\n"
                                      "  INSERT INTO %2(rowid, id, search_text)\n"
                                      "  VALUES (new.rowid, new.id, new.search_text);\n"
                                      "END")
                           .arg(base, fts));
    connection.execute(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_fts_ad\n"
                                      "AFTER DELETE ON %1 BEGIN\n"
                                      "  DELETE FROM %2 WHERE rowid = old.rowid;\n"
                                      "END")
                           .arg(base, fts));
}

// A full-text table is current when its insert trigger writes the base row's rowid. Files of
// earlier builds keyed their rows by the text id only, so every match cost a second index lookup
// (and every update or delete a scan of the whole full-text table).
bool ftsKeyedByRowid(sql::Connection &connection, const FtsPair &pair)
{
    const auto sql = connection.queryValue(
        "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ? LIMIT 1",
        searchSchemaName(pair.base) + QStringLiteral("_fts_ai"));
    return sql && sql->toText().contains(QLatin1String("new.rowid"));
}

// Drops a full-text table of the earlier keying with its triggers; the caller makes both again
// and refills the table from its base table.
void dropStaleFtsTable(sql::Connection &connection, const FtsPair &pair)
{
    const QString base = searchSchemaName(pair.base);
    for (const char *suffix : {"_fts_ai", "_fts_au", "_fts_ad"})
        connection.execute(
            QStringLiteral("DROP TRIGGER IF EXISTS %1%2").arg(base, QLatin1String(suffix)));
    connection.execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(searchSchemaName(pair.fts)));
}

// Whether an index of the table already begins with the column (one of the lookup indexes
// above, or a key): a second index would only cost writes.
bool columnLeadsAnIndex(sql::Connection &connection, const QString &table, const QString &column)
{
    QStringList indexes;
    {
        auto list = connection.query("SELECT name FROM pragma_index_list(?)", table);
        while (list.step())
            indexes << list.text(0);
    }
    for (const QString &index : indexes) {
        // An index on an expression names no column there.
        const auto first
            = connection.queryValue("SELECT name FROM pragma_index_info(?) WHERE seqno = 0", index);
        if (first && !first->isNull() && first->toText() == column)
            return true;
    }
    return false;
}

QString searchKeyOf(QStringView text)
{
    QString key;
    key.reserve(text.size());
    SearchKeyCursor cursor(text);
    for (int unit = cursor.next(); unit >= 0; unit = cursor.next())
        key += QChar(char16_t(unit));
    return key;
}

// The substring indexes' triggers call desk_search_key on every write of patients and
// appointments, whichever connection makes it: every connection defines it from its opening on.
// This file is linked wherever the schema is opened, so the registration precedes every open.
[[maybe_unused]] const bool kSearchKeyRegistered = [] {
    sql::registerTextFunction("desk_search_key", &searchKeyOf);
    return true;
}();

QByteArray collationKeyOf(QStringView text)
{
    return FaCollator::sortKey(text.toString());
}

// The same holds for desk_collation_key: patients_collation_v1_idx is kept on every write of a
// patient's name.
[[maybe_unused]] const bool kCollationKeyRegistered = [] {
    sql::registerBlobFunction("desk_collation_key", &collationKeyOf);
    return true;
}();

QString matchKeyOf(const MatchIndex &index, QLatin1String prefix)
{
    return searchSchemaName(index.key).arg(prefix);
}

void createMatchTriggerSet(sql::Connection &connection, const MatchIndex &index)
{
    const QString table = searchSchemaName(index.table);
    const QString base = searchSchemaName(index.base);
    const QString newKey = matchKeyOf(index, QLatin1String("new."));
    connection.execute(
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_ai\n"
                       "AFTER INSERT ON %2 BEGIN\n"
                       "  INSERT INTO %1(rowid, match_text) VALUES (new.rowid, %3);\n"
                       "END")
            .arg(table, base, newKey));
    connection.execute(
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_au\n"
                       "AFTER UPDATE OF %4 ON %2 BEGIN\n"
                       "  DELETE FROM %1 WHERE rowid = old.rowid;\n"
                       "  INSERT INTO %1(rowid, match_text) VALUES (new.rowid, %3);\n"
                       "END")
            .arg(table, base, newKey, searchSchemaName(index.columns)));
    connection.execute(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_ad\n"
                                      "AFTER DELETE ON %2 BEGIN\n"
                                      "  DELETE FROM %1 WHERE rowid = old.rowid;\n"
                                      "END")
                           .arg(table, base));
}

}  // namespace

void createMatchIndexes(sql::Connection &connection)
{
    for (const MatchIndex &index : kMatchIndexes) {
        if (searchSchemaObjectExists(connection, index.table)) {
            createMatchTriggerSet(connection, index);
            continue;
        }
        // The table, its rows and its triggers land together: no row stays unfindable until it
        // is next written.
        connection.transaction([&](sql::Connection &c) {
            const QString table = searchSchemaName(index.table);
            c.execute(QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(match_text, "
                                     "tokenize = '%2')")
                          .arg(table, searchSchemaName(index.tokenizer)));
            c.execute(QStringLiteral("INSERT INTO %1(rowid, match_text) SELECT rowid, %2 FROM %3")
                          .arg(table,
                               matchKeyOf(index, QLatin1String("")),
                               searchSchemaName(index.base)));
            createMatchTriggerSet(c, index);
        });
    }
}

void createSearchIndexes(sql::Connection &connection)
{
    for (const char *statement : kIndexStatements)
        connection.execute(statement);
}

QString referenceIndexName(std::string_view table, std::string_view column)
{
    return searchSchemaName(table) + u'_' + searchSchemaName(column) + QStringLiteral("_ref_idx");
}

void createReferenceIndexes(sql::Connection &connection)
{
    for (const TableInfo &table : allTables()) {
        for (const ColumnSpec &column : table.columns) {
            if (column.refersTo.empty())
                continue;
            const QString name = referenceIndexName(table.name, column.sqlName);
            if (searchSchemaObjectExists(connection, name.toStdString()))
                continue;
            const QString tableName = searchSchemaName(table.name);
            const QString columnName = searchSchemaName(column.sqlName);
            // A file may lack a table (a current file is not upgraded) or hold a view of its
            // name; neither takes an index.
            if (!connection.queryValue(
                    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? LIMIT 1",
                    tableName))
                continue;
            if (columnLeadsAnIndex(connection, tableName, columnName))
                continue;
            // Most of the nullable references are empty (a reschedule, a booked offer, a proof
            // file): the index holds only the rows that name something, which is all a re-key
            // looks for ("= ?" never matches NULL).
            QString statement
                = QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2(%3)")
                      .arg(name, quoteIdentifier(table.name), quoteIdentifier(column.sqlName));
            if (column.nullable)
                statement
                    += QStringLiteral(" WHERE %1 IS NOT NULL").arg(quoteIdentifier(column.sqlName));
            connection.execute(statement);
        }
    }
}

void createFtsTables(sql::Connection &connection)
{
    for (const FtsPair &pair : kFtsPairs) {
        const bool existed = searchSchemaObjectExists(connection, pair.fts);
        if (existed && ftsKeyedByRowid(connection, pair))
            continue;
        // A new table, or one of the earlier keying made again: the drop, the copy and the
        // triggers land together, so a failure leaves the old table for the next open.
        connection.transaction([&](sql::Connection &c) {
            if (existed)
                dropStaleFtsTable(c, pair);
            const QString fts = searchSchemaName(pair.fts);
            c.execute(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS %1 USING fts5(id "
                                     "UNINDEXED, search_text)")
                          .arg(fts));
            // The triggers only see writes made after they exist, so the rows already in the
            // base table are copied, each under its base row's rowid, the key searches join on.
            c.execute(QStringLiteral("INSERT INTO %1(rowid, id, search_text) SELECT rowid, id, "
                                     "search_text FROM %2")
                          .arg(fts, searchSchemaName(pair.base)));
            createFtsTriggerSet(c, pair);
        });
    }
}

void createFtsTriggers(sql::Connection &connection)
{
    for (const FtsPair &pair : kFtsPairs)
        createFtsTriggerSet(connection, pair);
}

void createReferenceCacheTable(sql::Connection &connection)
{
    connection.execute(
        "CREATE TABLE IF NOT EXISTS desktop_reference_cache (\n"
        "  cache_key TEXT PRIMARY KEY,\n"
        "  clinic_id TEXT NOT NULL,\n"
        "  location_id TEXT NOT NULL,\n"
        "  payload_json TEXT NOT NULL,\n"
        "  updated_at TEXT NOT NULL\n"
        ")");
    connection.execute(
        "CREATE INDEX IF NOT EXISTS desktop_reference_cache_scope_idx ON "
        "desktop_reference_cache(clinic_id, location_id)");
}

void createSearchAndCacheObjects(sql::Connection &connection)
{
    createSearchIndexes(connection);
    createReferenceIndexes(connection);
    createFtsTables(connection);
    createFtsTriggers(connection);
    createMatchIndexes(connection);
    createReferenceCacheTable(connection);
    createSkippedServerRecordsTable(connection);
}

std::span<const std::string_view> searchIndexNames()
{
    return kIndexNames;
}

std::span<const std::string_view> ftsTableNames()
{
    return kFtsNames;
}

std::span<const std::string_view> ftsTriggerNames()
{
    return kTriggerNames;
}

std::span<const std::string_view> matchIndexNames()
{
    return kMatchNames;
}

std::span<const std::string_view> matchTriggerNames()
{
    return kMatchTriggerNames;
}

std::optional<QString> matchIndexPhrase(const QString &key)
{
    qsizetype characters = 0;
    for (const QChar c : key)
        characters += c.isLowSurrogate() ? 0 : 1;
    if (characters < 3)
        return std::nullopt;
    QString phrase = key;
    phrase.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + phrase + QLatin1Char('"');
}

namespace {

bool matchesAtLeast(sql::Connection &connection,
                    QLatin1String table,
                    const QString &phrase,
                    int atLeast)
{
    // Stepped here and stopped at `atLeast`: the matches are read from the index in its order.
    // A phrase the index refuses on its own (a phone typed with its separators, which the list
    // also finds through the stored number) is taken for a rare one: its rows are gathered.
    try {
        sql::Statement matches = connection.prepare(
            QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH :phrase").arg(table));
        matches.bind(":phrase", phrase);
        int found = 0;
        while (found < atLeast && matches.step())
            ++found;
        return found >= atLeast;
    } catch (const sql::SqlError &) {
        return false;
    }
}

}  // namespace

bool patientMatchesAtLeast(sql::Connection &connection, const QString &phrase, int atLeast)
{
    return matchesAtLeast(connection, QLatin1String("patients_match"), phrase, atLeast);
}

bool patientPhonesMatchAtLeast(sql::Connection &connection, const QString &phrase, int atLeast)
{
    return matchesAtLeast(connection, QLatin1String("patients_phone_match"), phrase, atLeast);
}

}  // namespace navira::db
