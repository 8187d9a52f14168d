/*
 * Reads single fields out of JSON and writes downloaded state through a connection the caller
 * supplies. The field readers answer a missing or wrongly typed value with none, which keeps it
 * apart from an empty text that is really there. The writers begin no transaction of their own, so
 * a caller can group several of them in one, and they take their times as arguments instead of
 * reading a clock.
 */
#include "core/bootstrap/bootstrap_rows.h"

#include "core/db/reference_cache_repository.h"
#include "core/db/tables/sync_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/session/desk_actor_repository.h"
#include "core/session/permission_snapshot.h"
#include "core/time/clinic_time.h"

#include <QLoggingCategory>

#include <atomic>
#include <chrono>

namespace navira::bootstrap_rows {

namespace {
Q_LOGGING_CATEGORY(lcBootstrapRows, "navira.bootstrap.rows")
using Connections = db::ClinicConnectionsTable;
}  // namespace

json::Json decodeObject(const QString &text)
{
    json::Json value = json::parse(text);
    // Valid JSON of another shape, such as [1], becomes an empty object, so a caller can look up
    // members without a type check. An error from parse is not caught here.
    if (!value.is_object())
        return json::Json::object();
    return value;
}

std::optional<QString> jsonText(const json::Json &object, std::string_view key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    // A member that is present but not text, null included, counts as absent; an empty text is
    // returned as it is.
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get_ref<const std::string &>());
}

std::optional<QString> jsonIdText(const json::Json &object, std::string_view key)
{
    if (auto text = jsonText(object, key))
        return text;
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    // Both 42 and "42" come back as the text "42", so an identifier compares equal whichever way
    // it was sent. Fractions, booleans and null give none.
    if (it != object.end() && it->is_number_integer())
        return QString::fromStdString(it->dump());
    return std::nullopt;
}

bool isEmptyJson(const json::Json &value)
{
    // Null, {} and [] count as empty; 0, false and "" are values and do not.
    return value.is_null() || ((value.is_object() || value.is_array()) && value.empty());
}

std::optional<db::ClinicConnection> latestConnection(sql::Connection &connection)
{
    // Does not filter on isActive, so unlike activeConnectionRow it can return a connection that
    // is no longer active.
    auto rows
        = db::select<Connections>(connection, std::nullopt, {{Connections::connectedAt, true}}, 1);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

std::optional<db::ClinicConnection> activeConnectionRow(sql::Connection &connection)
{
    return db::selectOne<Connections>(connection,
                                      db::Where<Connections>::eq(Connections::isActive, true));
}

void persistCollectionCache(sql::Connection &connection,
                            const QString &key,
                            const QString &clinicId,
                            const QString &locationId,
                            Instant now,
                            const json::Json &value)
{
    db::ReferenceCacheRepository::upsertIn(
        connection, key, clinicId, locationId, QString::fromStdString(json::dump(value)), now);
}

void cacheServerClock(sql::Connection &connection,
                      Instant serverTime,
                      Instant receivedAt,
                      const QString &clinicId,
                      const QString &locationId)
{
    // Positive when the server is ahead: a server time of 12:05 received at 12:00 on the
    // workstation's clock gives plus five minutes.
    const Duration measured = serverTime - receivedAt;
    if (!isPlausibleServerClockOffset(measured)) {
        // The offset measured before stays. Said once: every page of such a server says it again.
        static std::atomic<bool> told{false};
        // exchange returns the earlier value in one step, so a single caller logs even if several
        // threads get here together; the flag then stays set for the life of the process.
        if (!told.exchange(true))
            qCWarning(lcBootstrapRows).noquote()
                << QStringLiteral(
                       "server clock %1 hours away from this workstation's refused; "
                       "the offset measured before stays")
                       .arg(std::chrono::duration_cast<std::chrono::hours>(measured).count());
        return;
    }
    // A signed count in Duration's own unit, so whoever reads the text back must rebuild it with
    // the same type.
    const qint64 offset = measured.count();
    db::ReferenceCacheRepository::upsertIn(connection,
                                           kServerClockOffsetKey,
                                           clinicId,
                                           locationId,
                                           QString::number(offset),
                                           receivedAt);
}

void upsertBootstrapCursor(sql::Connection &connection,
                           const QString &clinicId,
                           const QString &locationId,
                           const QString &cursor,
                           Instant completedAt)
{
    db::SyncCursorsCompanion row;
    // The scope key is the same constant for every clinic and location; those two are stored in
    // columns of their own.
    row.scopeKey = QString::fromLatin1(kBootstrapCursorKey);
    row.clinicId = clinicId;
    row.locationId = locationId;
    row.cursor = cursor;
    row.completedAt = completedAt;
    db::upsert<db::SyncCursorsTable>(connection, row);
}

void writePermissionSnapshotWithin(sql::Connection &connection,
                                   const AcceptedPermissionSnapshot &snapshot,
                                   Instant now)
{
    db::ClinicConnectionsCompanion row;
    row.permissionsJson = snapshot.snapshotJson;
    // Derived from the very text stored beside it, so the expiry and the permissions change
    // together in one update.
    row.cacheValidUntil = db::Value<Instant>(permissionSnapshotExpiry(snapshot.snapshotJson));
    db::update<Connections>(
        connection, row, db::Where<Connections>::eq(Connections::id, snapshot.connectionId));
    const QString role = json::as<QString>(snapshot.role, "role");
    // Uses the same connection as the update, so within a caller's transaction the stored snapshot
    // and the captured grants are committed or rolled back together.
    captureGrantsWithin(
        connection, snapshot.clinicId, snapshot.snapshotJson, role, snapshot.userId, now);
}

}  // namespace navira::bootstrap_rows
