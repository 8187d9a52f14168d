/*
 * Holds server records that could not be written over a local row and replays them later. Each is
 * stored as JSON text together with the context of the call that brought it, at most one per table
 * and record id, and a second table lists ids to be read again. The apply pass loads the kept
 * rows, checks the state and revision of each target row, then deletes the kept copy and hands the
 * record to upsertServerReadModels. Reads and deletes first ask sqlite_master whether their table
 * exists, so a file without it behaves as one with nothing kept. No transaction is opened here;
 * grouping the steps is up to the caller.
 */
#include "core/db/server_rows/skipped_server_records.h"

#include "core/db/server_rows/server_record.h"
#include "core/db/table_registry.h"

#include <optional>
#include <vector>

namespace navira::db {

namespace {

// One kept row copied out of the database, so the apply loop can work after its query has ended.
// The two optionals keep a NULL column distinct from 0 or an empty text.
struct SkippedRecord
{
    QString table;
    QString id;
    QString collection;
    QString recordJson;
    QString clinicId;
    QString locationId;
    std::optional<qint64> serverRevision;
    std::optional<QString> actorUserId;
};

QString nameText(std::string_view name)
{
    // The size is passed explicitly because a string_view need not end in a null character.
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

std::optional<qint64> optionalInteger(const sql::Value &value)
{
    // NULL must stay apart from 0: an unknown revision and revision 0 compare differently in
    // outdatedBy.
    if (value.isNull())
        return std::nullopt;
    return value.toInt64();
}

// Whether a kept version is behind what the row holds: never when either revision is unknown
// and the row's is not, which keeps a version without a revision from replacing a known one.
bool outdatedBy(const std::optional<qint64> &kept, const std::optional<qint64> &stored)
{
    // A row without a revision, or no row at all, cannot outdate anything. Against a stored 7, a
    // kept 8 is still news, while a kept 7, a kept 6 or a kept version without a revision counts
    // as outdated.
    if (!stored)
        return false;
    return !kept || *kept <= *stored;
}

// A file opened through a migration of its own (a test's, an older build's) may lack the table.
bool tableExists(sql::Connection &connection, std::string_view name)
{
    return connection
        .queryValue("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 LIMIT 1",
                    nameText(name))
        .has_value();
}

bool skippedRecordsTableExists(sql::Connection &connection)
{
    return tableExists(connection, kSkippedServerRecordsTable);
}

bool rereadMarksTableExists(sql::Connection &connection)
{
    return tableExists(connection, kServerRereadMarksTable);
}

}  // namespace

// The primary key on table_name and record_id is the conflict target of the upsert in
// rememberSkippedServerRecord; changing one means changing the other. An existing table is left as
// it is, so a column added here does not reach files that already have the table.
void createSkippedServerRecordsTable(sql::Connection &connection)
{
    connection.execute(
        "CREATE TABLE IF NOT EXISTS skipped_server_records (\n"
        "  table_name TEXT NOT NULL,\n"
        "  record_id TEXT NOT NULL,\n"
        "  collection_key TEXT NOT NULL,\n"
        "  record_json TEXT NOT NULL,\n"
        "  clinic_id TEXT NOT NULL,\n"
        "  location_id TEXT NOT NULL,\n"
        "  server_revision INTEGER,\n"
        "  actor_user_id TEXT,\n"
        "  PRIMARY KEY (table_name, record_id)\n"
        ")");
}

void createServerRereadMarksTable(sql::Connection &connection)
{
    // NOT NULL is spelled out because SQLite otherwise accepts NULL in a text primary key.
    connection.execute(
        "CREATE TABLE IF NOT EXISTS server_records_to_reread (\n"
        "  record_id TEXT NOT NULL PRIMARY KEY\n"
        ")");
}

// Inserts the record or replaces the one kept under the same table and id. In the WHERE clause the
// bare server_revision is the kept one and ?7 the incoming one: over a kept 5, an incoming 5 or 6
// replaces it, while 4 or NULL changes nothing. A kept NULL gives way to whatever comes.
void rememberSkippedServerRecord(sql::Connection &connection,
                                 std::string_view table,
                                 const QString &id,
                                 std::string_view collection,
                                 const json::Json &record,
                                 const ServerRowContext &call)
{
    createSkippedServerRecordsTable(connection);
    const std::optional<qint64> revision
        = serverIntish(record.value("server_revision", json::Json()));
    // A version older than the one kept already is no news.
    connection.execute(
        "INSERT INTO skipped_server_records (table_name, record_id, collection_key, record_json, "
        "clinic_id, location_id, server_revision, actor_user_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
        "?7, ?8) ON CONFLICT (table_name, record_id) DO UPDATE SET collection_key = ?3, "
        "record_json = ?4, clinic_id = ?5, location_id = ?6, server_revision = ?7, "
        "actor_user_id = ?8 WHERE server_revision IS NULL OR (?7 IS NOT NULL AND ?7 >= "
        "server_revision)",
        nameText(table),
        id,
        nameText(collection),
        json::qstring(json::dump(record)),
        call.clinicId,
        call.locationId,
        revision,
        call.actorUserId);
}

void applySkippedServerRecords(sql::Connection &connection, Instant now)
{
    if (!skippedRecordsTableExists(connection))
        return;
    std::vector<SkippedRecord> kept;
    {
        // The rows are read to the end and the query is closed by this block before the loop
        // starts, since the loop deletes from the same table.
        auto rows = connection.query(
            "SELECT table_name, record_id, collection_key, record_json, clinic_id, location_id, "
            "server_revision, actor_user_id FROM skipped_server_records");
        while (rows.step()) {
            SkippedRecord r;
            r.table = rows.text(0);
            r.id = rows.text(1);
            r.collection = rows.text(2);
            r.recordJson = rows.text(3);
            r.clinicId = rows.text(4);
            r.locationId = rows.text(5);
            r.serverRevision = optionalInteger(rows.value(6));
            const sql::Value actor = rows.value(7);
            if (!actor.isNull())
                r.actorUserId = actor.toText();
            kept.push_back(std::move(r));
        }
    }
    for (const SkippedRecord &r : kept) {
        // The stored name is resolved among the declared tables before it reaches a statement.
        const TableInfo *table = findTable(r.table);
        if (!table) {
            // A name the registry does not know can never be applied, so the record is dropped
            // rather than met again on each pass.
            connection.execute(
                "DELETE FROM skipped_server_records WHERE table_name = ?1 AND record_id = ?2",
                r.table,
                r.id);
            continue;
        }
        // Both columns are named in the query below, so a table lacking either throws
        // TypedTableError here and ends the whole pass. appointment_status_history, for one,
        // declares server_revision but no sync_state, so records of such tables must not be kept.
        checkedColumn(r.table, u"sync_state");
        checkedColumn(r.table, u"server_revision");
        // A table name cannot be bound as a parameter, so the registry's own spelling is quoted
        // into the text. QString::arg fills %1 and leaves ?1 for SQLite to bind.
        auto stored = connection.query(
            QStringLiteral("SELECT sync_state, server_revision FROM %1 WHERE id = ?1 LIMIT 1")
                .arg(quoteIdentifier(table->name)),
            r.id);
        // These starting values stand when the row does not exist: it may be written, and no
        // stored revision can outdate the kept version.
        bool writable = true;
        std::optional<qint64> storedRevision;
        if (stored.step()) {
            const sql::Value state = stored.value(0);
            // A NULL state becomes an empty text, which is neither accepted state, so the row
            // counts as not writable.
            const QString text = state.isNull() ? QString() : state.toText();
            writable = text == u"clean" || text == u"deleted";
            storedRevision = optionalInteger(stored.value(1));
        }
        // The kept record stays in the table for a later pass.
        if (!writable)
            continue;
        // From here on the kept copy is gone whichever way the iteration ends: outdated, not a
        // JSON object, or handed to the upsert. Deleting first also keeps this statement from
        // removing anything stored under the same key during the upsert.
        connection.execute(
            "DELETE FROM skipped_server_records WHERE table_name = ?1 AND record_id = ?2",
            r.table,
            r.id);
        if (outdatedBy(r.serverRevision, storedRevision))
            continue;
        const std::optional<json::Json> record = json::tryParse(r.recordJson.toUtf8());
        if (!record || !record->is_object())
            continue;
        json::Json payload = json::Json::object();
        // Rebuilds the payload shape with a single record under its collection key; for a
        // collection "appointments" that is {"appointments": [record]}.
        payload[r.collection.toStdString()] = json::Json::array({*record});
        ServerRowContext context;
        context.clinicId = r.clinicId;
        context.locationId = r.locationId;
        // Clinic, location and actor are those of the call that first brought the record; only the
        // time is that of this pass.
        context.appliedAt = now;
        context.actorUserId = r.actorUserId;
        upsertServerReadModels(connection, payload, context);
    }
}

void forgetSkippedServerRecord(sql::Connection &connection,
                               std::string_view table,
                               const QString &id)
{
    if (!skippedRecordsTableExists(connection))
        return;
    connection.execute(
        "DELETE FROM skipped_server_records WHERE table_name = ?1 AND record_id = ?2",
        nameText(table),
        id);
}

bool dropSkippedServerRecordsOf(sql::Connection &connection, const QString &id)
{
    if (!skippedRecordsTableExists(connection))
        return false;
    // Matches on the id alone, across all table names, so several rows may go at once.
    connection.execute("DELETE FROM skipped_server_records WHERE record_id = ?1", id);
    // changes() reports on the latest statement, so nothing may run between the delete and this
    // line.
    return connection.changes() > 0;
}

void markServerRecordForReread(sql::Connection &connection, const QString &id)
{
    createSkippedServerRecordsTable(connection);
    // A second mark for the same id meets the primary key and is ignored, leaving one row.
    connection.execute("INSERT OR IGNORE INTO server_records_to_reread (record_id) VALUES (?1)",
                       id);
}

bool serverRecordsAwaitReread(sql::Connection &connection)
{
    if (!rereadMarksTableExists(connection))
        return false;
    return connection.queryValue("SELECT 1 FROM server_records_to_reread LIMIT 1").has_value();
}

QStringList serverRereadMarks(sql::Connection &connection)
{
    QStringList ids;
    if (!rereadMarksTableExists(connection))
        return ids;
    auto statement = connection.query("SELECT record_id FROM server_records_to_reread");
    while (statement.step())
        ids << statement.text(0);
    return ids;
}

void clearServerRereadMarks(sql::Connection &connection, const QStringList &ids)
{
    if (!rereadMarksTableExists(connection))
        return;
    // Ids without a mark delete nothing, and an empty list leaves every mark in place, unlike the
    // overload without a list.
    for (const QString &id : ids)
        connection.execute("DELETE FROM server_records_to_reread WHERE record_id = ?1", id);
}

void clearServerRereadMarks(sql::Connection &connection)
{
    if (rereadMarksTableExists(connection))
        connection.execute("DELETE FROM server_records_to_reread");
}

void clearSkippedServerRecords(sql::Connection &connection)
{
    // The marks go first because the return below, taken when the other table is missing, would
    // otherwise leave them behind.
    clearServerRereadMarks(connection);
    if (!skippedRecordsTableExists(connection))
        return;
    connection.execute("DELETE FROM skipped_server_records");
}

}  // namespace navira::db
