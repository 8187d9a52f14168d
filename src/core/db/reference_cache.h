#pragma once

// The reference cache: one key/value table of reference data that the desk reads but does not
// edit. One row per key for the whole workstation, tagged with the clinic and location it belongs
// to; readers name the clinic and location and find nothing for another scope. Plain statements
// on the caller's connection, every value bound. The table itself is made by the schema's
// opening.

#include "foundation/sql/connection.h"
#include "foundation/time/instant.h"

#include <QString>

#include <optional>

namespace navira::db {

// Inserts the key's row, or replaces its clinic, location, payload and time. The time is stored
// as UTC ISO-8601 text.
void upsertReferenceCache(sql::Connection &connection,
                          const QString &cacheKey,
                          const QString &clinicId,
                          const QString &locationId,
                          const QString &payloadJson,
                          Instant updatedAt);

// The payload of the row with exactly this key, clinic and location, or nothing.
std::optional<QString> readReferenceCache(sql::Connection &connection,
                                          const QString &cacheKey,
                                          const QString &clinicId,
                                          const QString &locationId);

void deleteReferenceCacheByKey(sql::Connection &connection,
                               const QString &cacheKey,
                               const QString &clinicId,
                               const QString &locationId);

void clearReferenceCacheScope(sql::Connection &connection,
                              const QString &clinicId,
                              const QString &locationId);

void clearReferenceCache(sql::Connection &connection);

}  // namespace navira::db
