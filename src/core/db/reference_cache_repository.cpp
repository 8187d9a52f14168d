/*
 * Offers the reference cache statements in two forms: instance methods that hand a statement to
 * the database as a job, and static ones that run it on a connection the caller already holds. The
 * instance methods copy their arguments and call the matching static form, so both run the same
 * SQL. The scoped forms match key, clinic and location; the AnyScope forms match the key alone,
 * which the pending money requests use. The two write forms share upsertReferenceRow and differ in
 * whether a second write moves the row to a new scope.
 */
#include "core/db/reference_cache_repository.h"

#include "core/db/utc_iso_text.h"

namespace navira::db {

namespace {

// Inserts the key's row; on a second write replaces the payload and time, and the clinic and
// location too unless the row keeps the scope of its first write.
void upsertReferenceRow(sql::Connection &connection,
                        const QString &cacheKey,
                        const QString &clinicId,
                        const QString &locationId,
                        const QString &payloadJson,
                        Instant updatedAt,
                        bool replaceScope)
{
    // Fixed fragments only; every value is bound.
    const QString statement
        = QStringLiteral(
              "INSERT INTO desktop_reference_cache "
              "(cache_key, clinic_id, location_id, payload_json, updated_at) "
              "VALUES (?, ?, ?, ?, ?) ON CONFLICT(cache_key) DO UPDATE SET ")
          + (replaceScope ? QStringLiteral("clinic_id = excluded.clinic_id, "
                                           "location_id = excluded.location_id, ")
                          : QString())
          + QStringLiteral(
              "payload_json = excluded.payload_json, "
              "updated_at = excluded.updated_at");
    // The same five values serve both variants of the statement, because the update part takes its
    // values from excluded, the row the insert tried to write, and adds no placeholders.
    connection.execute(
        statement, cacheKey, clinicId, locationId, payloadJson, utcIsoText(updatedAt));
}

}  // namespace

ReferenceCacheRepository::ReferenceCacheRepository(LocalDatabase &database) : m_database(database)
{}

// Not coroutines: each hands its statement to a job and returns that job's task.

QCoro::Task<> ReferenceCacheRepository::upsert(
    QString cacheKey, QString clinicId, QString locationId, QString payloadJson, Instant updatedAt)
{
    // The lambda holds its own copies of the strings, so the job does not depend on the caller's.
    // upsertIn is static, so the job needs nothing of this object either.
    return m_database.write([=](sql::Connection &connection) {
        upsertIn(connection, cacheKey, clinicId, locationId, payloadJson, updatedAt);
    });
}

QCoro::Task<std::optional<QString>> ReferenceCacheRepository::read(QString cacheKey,
                                                                   QString clinicId,
                                                                   QString locationId)
{
    // Only the payload text leaves the job; the statement and its row end inside it, along with
    // the use of the connection.
    return m_database.read([=](sql::Connection &connection) {
        return readIn(connection, cacheKey, clinicId, locationId);
    });
}

QCoro::Task<> ReferenceCacheRepository::deleteByKey(QString cacheKey,
                                                    QString clinicId,
                                                    QString locationId)
{
    return m_database.write([=](sql::Connection &connection) {
        deleteByKeyIn(connection, cacheKey, clinicId, locationId);
    });
}

QCoro::Task<> ReferenceCacheRepository::clearScope(QString clinicId, QString locationId)
{
    return m_database.write(
        [=](sql::Connection &connection) { clearScopeIn(connection, clinicId, locationId); });
}

QCoro::Task<> ReferenceCacheRepository::clear()
{
    return m_database.write([](sql::Connection &connection) { clearIn(connection); });
}

void ReferenceCacheRepository::upsertIn(sql::Connection &connection,
                                        const QString &cacheKey,
                                        const QString &clinicId,
                                        const QString &locationId,
                                        const QString &payloadJson,
                                        Instant updatedAt)
{
    // With true the row follows the latest write: key k written for clinic c1 and then for c2
    // belongs to c2, and readIn for c1 finds nothing.
    upsertReferenceRow(connection, cacheKey, clinicId, locationId, payloadJson, updatedAt, true);
}

std::optional<QString> ReferenceCacheRepository::readIn(sql::Connection &connection,
                                                        const QString &cacheKey,
                                                        const QString &clinicId,
                                                        const QString &locationId)
{
    // ON CONFLICT(cache_key) needs the key to be unique, so at most one row can match. The clinic
    // and location tests turn a row of another scope into a miss.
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

std::optional<QString> ReferenceCacheRepository::readAnyScopeIn(sql::Connection &connection,
                                                                const QString &cacheKey)
{
    sql::Statement statement = connection.query(
        "SELECT payload_json FROM desktop_reference_cache WHERE cache_key = ? LIMIT 1", cacheKey);
    // A NULL payload counts as no entry, so callers that parse the text have one case of absence
    // to handle.
    if (!statement.step() || statement.isNull(0))
        return std::nullopt;
    return statement.text(0);
}

void ReferenceCacheRepository::upsertPayloadIn(sql::Connection &connection,
                                               const QString &cacheKey,
                                               const QString &clinicId,
                                               const QString &locationId,
                                               const QString &payloadJson,
                                               Instant updatedAt)
{
    // With false the row keeps its first scope: key k written for clinic c1 and then for c2 still
    // belongs to c1 but holds the second payload and time. The clinic and location passed here
    // matter only when the key is new.
    upsertReferenceRow(connection, cacheKey, clinicId, locationId, payloadJson, updatedAt, false);
}

// A key stored under another clinic or location stays, and the caller is not told that nothing was
// deleted.
void ReferenceCacheRepository::deleteByKeyIn(sql::Connection &connection,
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

// No scope limits this delete, so the caller must know the row is its own to remove. The pending
// money code checks the owner in the payload before it passes a shared key.
void ReferenceCacheRepository::deleteAnyScopeIn(sql::Connection &connection,
                                                const QString &cacheKey)
{
    connection.execute("DELETE FROM desktop_reference_cache WHERE cache_key = ?", cacheKey);
}

// A row goes only when both values match. Pending money requests are written without a location,
// so clearing a named location passes them over.
void ReferenceCacheRepository::clearScopeIn(sql::Connection &connection,
                                            const QString &clinicId,
                                            const QString &locationId)
{
    connection.execute(
        "DELETE FROM desktop_reference_cache WHERE clinic_id = ? AND location_id = ?",
        clinicId,
        locationId);
}

// Also takes the rows that are not reference data, such as pending money requests.
// PendingMoneyRequests::countAllIn can tell beforehand how many of those would go.
void ReferenceCacheRepository::clearIn(sql::Connection &connection)
{
    connection.execute("DELETE FROM desktop_reference_cache");
}

}  // namespace navira::db
