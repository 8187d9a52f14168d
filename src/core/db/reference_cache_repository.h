#pragma once

// The reference cache: one key/value table of reference data that the desk reads but does not
// edit. One row per key for the whole workstation, tagged with the clinic and location it belongs
// to; readers name the clinic and location and find nothing for another scope. The table itself
// is made by the schema's opening; its writes are never announced to table watchers.

#include "core/db/local_database.h"
#include "foundation/sql/connection.h"
#include "foundation/time/instant.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace navira::db {

// Owns every statement on the reference cache. Each operation is one database job; the static
// forms run the same statement inside a caller's job (a sign-out wipe that clears the cache with
// other tables in one transaction). Every value is bound.
class ReferenceCacheRepository
{
public:
    // The database must outlive the repository.
    explicit ReferenceCacheRepository(LocalDatabase &database);

    // Inserts the key's row, or replaces its clinic, location, payload and time. The time is
    // stored as UTC ISO-8601 text.
    QCoro::Task<> upsert(QString cacheKey,
                         QString clinicId,
                         QString locationId,
                         QString payloadJson,
                         Instant updatedAt);
    // The payload of the row with exactly this key, clinic and location, or nothing.
    QCoro::Task<std::optional<QString>> read(QString cacheKey,
                                             QString clinicId,
                                             QString locationId);
    QCoro::Task<> deleteByKey(QString cacheKey, QString clinicId, QString locationId);
    QCoro::Task<> clearScope(QString clinicId, QString locationId);
    QCoro::Task<> clear();

    static void upsertIn(sql::Connection &connection,
                         const QString &cacheKey,
                         const QString &clinicId,
                         const QString &locationId,
                         const QString &payloadJson,
                         Instant updatedAt);
    static std::optional<QString> readIn(sql::Connection &connection,
                                         const QString &cacheKey,
                                         const QString &clinicId,
                                         const QString &locationId);
    // Workstation-wide entries (the recent searches) are read by key alone, and a later write
    // keeps the clinic and location of the first one.
    static std::optional<QString> readAnyScopeIn(sql::Connection &connection,
                                                 const QString &cacheKey);
    static void upsertPayloadIn(sql::Connection &connection,
                                const QString &cacheKey,
                                const QString &clinicId,
                                const QString &locationId,
                                const QString &payloadJson,
                                Instant updatedAt);
    static void deleteByKeyIn(sql::Connection &connection,
                              const QString &cacheKey,
                              const QString &clinicId,
                              const QString &locationId);
    // The key's row whatever its clinic and location.
    static void deleteAnyScopeIn(sql::Connection &connection, const QString &cacheKey);
    static void clearScopeIn(sql::Connection &connection,
                             const QString &clinicId,
                             const QString &locationId);
    static void clearIn(sql::Connection &connection);

private:
    LocalDatabase &m_database;
};

}  // namespace navira::db
