#pragma once

// The statements of the bootstrap repository that its operations share. Each runs on the
// database worker inside the caller's job; the caller decides what is one transaction.

#include "core/db/tables/desk_tables.h"
#include "foundation/json/json.h"
#include "foundation/sql/connection.h"
#include "foundation/time/instant.h"

#include <QString>

#include <optional>

namespace navira {

// A newer permission snapshot that passed every check, ready to be written.
struct AcceptedPermissionSnapshot
{
    QString clinicId;
    QString connectionId;
    QString userId;
    QString snapshotJson;
    // The snapshot's `role` member as sent (null when absent): it must be text, else the write
    // fails inside its transaction.
    json::Json role;
};

}  // namespace navira

namespace navira::bootstrap_rows {

inline constexpr const char *kBootstrapCursorKey = "bootstrap";

// JSON text to an object: an empty object for any other value; text that is not JSON throws
// JsonError.
json::Json decodeObject(const QString &text);
// A member that is text, or an integer written as decimal text; none otherwise.
std::optional<QString> jsonIdText(const json::Json &object, std::string_view key);
// A member that is text; none otherwise.
std::optional<QString> jsonText(const json::Json &object, std::string_view key);
// A fixed ASCII key as text.
inline QString keyText(std::string_view key)
{
    return QString::fromLatin1(key.data(), qsizetype(key.size()));
}
// Whether a value counts as empty: null, an empty object or an empty list.
bool isEmptyJson(const json::Json &value);

// The connection row connected last (any clinic, active or not).
std::optional<db::ClinicConnection> latestConnection(sql::Connection &connection);
// The first active connection row.
std::optional<db::ClinicConnection> activeConnectionRow(sql::Connection &connection);

// Upserts one reference-cache entry with the JSON text of the value.
void persistCollectionCache(sql::Connection &connection,
                            const QString &key,
                            const QString &clinicId,
                            const QString &locationId,
                            Instant now,
                            const json::Json &value);
// The server clock offset (server time minus received time, in whole microseconds) as decimal
// text, dated with the received time.
void cacheServerClock(sql::Connection &connection,
                      Instant serverTime,
                      Instant receivedAt,
                      const QString &clinicId,
                      const QString &locationId);
// Inserts or updates the workstation's one cursor row; its server revision is never written.
void upsertBootstrapCursor(sql::Connection &connection,
                           const QString &clinicId,
                           const QString &locationId,
                           const QString &cursor,
                           Instant completedAt);

// Stores the snapshot on its connection and in the user's grants, which move together.
void writePermissionSnapshotWithin(sql::Connection &connection,
                                   const AcceptedPermissionSnapshot &snapshot,
                                   Instant now);

}  // namespace navira::bootstrap_rows
