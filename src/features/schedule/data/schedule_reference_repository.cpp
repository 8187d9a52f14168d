/*
 * Reads cached reference entries and holidays from the local database. The two task methods run a
 * read on the database and delegate to the static functions ending in In, which work on a
 * connection already at hand and so can join a caller's own read.
 */
#include "features/schedule/data/schedule_reference_repository.h"

#include "core/db/reference_cache_repository.h"

namespace navira {

ScheduleReferenceRepository::ScheduleReferenceRepository(
    std::shared_ptr<db::LocalDatabase> database)
    : m_database(std::move(database))
{}

QCoro::Task<std::optional<QString>> ScheduleReferenceRepository::readEntry(QString key)
{
    // The key is captured by value, as the read may run after this function has returned.
    return m_database->read([key](sql::Connection &c) { return readEntryIn(c, key); });
}

QCoro::Task<std::vector<HolidayOccurrence>> ScheduleReferenceRepository::holidayOccurrences()
{
    return m_database->read([](sql::Connection &c) { return holidayOccurrencesIn(c); });
}

std::optional<QString> ScheduleReferenceRepository::readEntryIn(sql::Connection &c,
                                                                const QString &key)
{
    // The active connection sorts first; with none active, the most recently connected one serves,
    // so cached entries stay readable. The rowid settles equal times.
    sql::Statement row = c.query(
        "SELECT clinic_id, location_id FROM clinic_connections "
        "ORDER BY is_active DESC, connected_at DESC, rowid LIMIT 1");
    if (!row.step())
        return std::nullopt;
    const QString clinicId = row.text(0);
    // A NULL location becomes an empty string for the cache lookup.
    const QString locationId = row.isNull(1) ? QString() : row.text(1);
    return db::ReferenceCacheRepository::readIn(c, key, clinicId, locationId);
}

std::vector<HolidayOccurrence> ScheduleReferenceRepository::holidayOccurrencesIn(sql::Connection &c)
{
    std::vector<HolidayOccurrence> occurrences;
    sql::Statement row = c.query(
        "SELECT date, name_fa, full_day FROM holiday_occurrences "
        "WHERE server_deleted_at IS NULL ORDER BY date, rowid");
    while (row.step()) {
        // The server's bare dates are stored at the workstation's local midnight, so the
        // calendar day is read back in that same zone.
        const QDate date = Instant::fromUnixSeconds(row.int64(0)).toDateTime().toLocalTime().date();
        // A NULL full_day reads as not a full day.
        occurrences.push_back({date, row.text(1), !row.isNull(2) && row.int64(2) != 0});
    }
    return occurrences;
}

}  // namespace navira
