/*
 * Runs the reference cache statements as free functions on a connection the caller supplies. No
 * job or transaction is opened here, so several calls succeed or fail together only when the
 * caller wraps them. A write finds its row by cache_key alone, while reads and keyed deletes must
 * match the clinic and location as well.
 */
#include "core/db/reference_cache.h"

#include "core/db/utc_iso_text.h"

namespace navira::db {

// A write for another scope takes the row over: after key k is written for clinic c1 and then for
// c2, a read of k for c1 finds nothing.
void upsertReferenceCache(sql::Connection &connection,
                          const QString &cacheKey,
                          const QString &clinicId,
                          const QString &locationId,
                          const QString &payloadJson,
                          Instant updatedAt)
{
    connection.execute(
        "INSERT INTO desktop_reference_cache "
        "(cache_key, clinic_id, location_id, payload_json, updated_at) "
        "VALUES (?, ?, ?, ?, ?) "
        "ON CONFLICT(cache_key) DO UPDATE SET "
        "clinic_id = excluded.clinic_id, "
        "location_id = excluded.location_id, "
        "payload_json = excluded.payload_json, "
        "updated_at = excluded.updated_at",
        cacheKey,
        clinicId,
        locationId,
        payloadJson,
        utcIsoText(updatedAt));
}

std::optional<QString> readReferenceCache(sql::Connection &connection,
                                          const QString &cacheKey,
                                          const QString &clinicId,
                                          const QString &locationId)
{
    sql::Statement statement = connection.query(
        "SELECT payload_json FROM desktop_reference_cache "
        "WHERE cache_key = ? AND clinic_id = ? AND location_id = ? LIMIT 1",
        cacheKey,
        clinicId,
        locationId);
    if (!statement.step())
        return std::nullopt;
    return statement.text(0);
}

// Deletes nothing when the key's row has since been written for another clinic or location.
void deleteReferenceCacheByKey(sql::Connection &connection,
                               const QString &cacheKey,
                               const QString &clinicId,
                               const QString &locationId)
{
    connection.execute(
        "DELETE FROM desktop_reference_cache "
        "WHERE cache_key = ? AND clinic_id = ? AND location_id = ?",
        cacheKey,
        clinicId,
        locationId);
}

void clearReferenceCacheScope(sql::Connection &connection,
                              const QString &clinicId,
                              const QString &locationId)
{
    connection.execute(
        "DELETE FROM desktop_reference_cache WHERE clinic_id = ? AND location_id = ?",
        clinicId,
        locationId);
}

// Empties the whole table, including the pending money requests that are kept in it under keys of
// their own.
void clearReferenceCache(sql::Connection &connection)
{
    connection.execute("DELETE FROM desktop_reference_cache");
}

}  // namespace navira::db
