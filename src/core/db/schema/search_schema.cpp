#include "core/db/schema/search_schema.h"

#include <QString>

#include <array>

namespace navira::db {

namespace {

constexpr std::array<std::string_view, 12> kIndexNames = {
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
};

constexpr std::array<const char *, 12> kIndexStatements = {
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
                                      "  INSERT INTO %2(id, search_text)\n"
                                      "  VALUES (new.id, new.search_text);\n"
                                      "END")
                           .arg(base, fts));
    connection.execute(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_fts_au\n"
                                      "AFTER UPDATE OF search_text ON %1 BEGIN\n"
                                      "  DELETE FROM %2 WHERE id = old.id;\n"
                                      "  INSERT INTO %2(id, search_text)\n"
                                      "  VALUES (new.id, new.search_text);\n"
                                      "END")
                           .arg(base, fts));
    connection.execute(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_fts_ad\n"
                                      "AFTER DELETE ON %1 BEGIN\n"
                                      "  DELETE FROM %2 WHERE id = old.id;\n"
                                      "END")
                           .arg(base, fts));
}

}  // namespace

void createSearchIndexes(sql::Connection &connection)
{
    for (const char *statement : kIndexStatements)
        connection.execute(statement);
}

void createFtsTables(sql::Connection &connection)
{
    for (const FtsPair &pair : kFtsPairs) {
        const bool existed = searchSchemaObjectExists(connection, pair.fts);
        const QString fts = searchSchemaName(pair.fts);
        connection.execute(
            QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS %1 USING fts5(id UNINDEXED, "
                           "search_text)")
                .arg(fts));
        // The triggers only see writes made after they exist; rows already in the base table
        // are copied when their full-text table is new, so the two agree from the start.
        if (!existed)
            connection.execute(QStringLiteral("INSERT INTO %1(id, search_text) SELECT id, "
                                              "search_text FROM %2")
                                   .arg(fts, searchSchemaName(pair.base)));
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
    createFtsTables(connection);
    createFtsTriggers(connection);
    createReferenceCacheTable(connection);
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

}  // namespace navira::db
