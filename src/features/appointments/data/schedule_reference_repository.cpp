/*
 * Reads the mirror for booking: cached reference entries, holidays, blocked times and busy times.
 * The static functions do the work on a connection the caller already holds; the two task methods
 * only run the first two of them inside a read of the shared database. Nothing here writes. Stored
 * instants become calendar days in two different zones: holidays in the workstation's, blocked
 * times in the clinic's.
 */
#include "features/appointments/data/schedule_reference_repository.h"

#include "core/db/reference_cache_repository.h"
#include "core/db/tables/calendar_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/time/zoned_date_time.h"
#include "core/time/zoned_wall_clock.h"

#include <limits>

namespace navira {

ScheduleReferenceRepository::ScheduleReferenceRepository(
    std::shared_ptr<db::LocalDatabase> database)
    : m_database(std::move(database))
{}

QCoro::Task<std::optional<QString>> ScheduleReferenceRepository::readEntry(QString key)
{
    // The lambda keeps its own copy of the key: this function hands back the task without awaiting
    // it, so its parameter can be gone before the read runs.
    return m_database->read([key](sql::Connection &c) { return readEntryIn(c, key); });
}

QCoro::Task<std::vector<HolidayOccurrence>> ScheduleReferenceRepository::holidayOccurrences()
{
    return m_database->read([](sql::Connection &c) { return holidayOccurrencesIn(c); });
}

std::optional<QString> ScheduleReferenceRepository::readEntryIn(sql::Connection &c,
                                                                const QString &key)
{
    // rowid settles a tie between connections that are equal in both other columns, so repeated
    // calls pick the same row.
    sql::Statement row = c.query(
        "SELECT clinic_id, location_id FROM clinic_connections "
        "ORDER BY is_active DESC, connected_at DESC, rowid LIMIT 1");
    if (!row.step())
        return std::nullopt;
    const QString clinicId = row.text(0);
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
        // A NULL full_day counts as not a full day.
        occurrences.push_back({date, row.text(1), !row.isNull(2) && row.int64(2) != 0});
    }
    return occurrences;
}

// The day is compared in code because it depends on the clinic zone. With the clinic at UTC+3:30
// and the workstation at UTC+5, a bare 5 May is stored as 22:30 on 4 May clinic time; twelve hours
// later is 10:30 on 5 May, the day meant.
std::vector<BlockedTime> ScheduleReferenceRepository::blockedTimesIn(sql::Connection &c,
                                                                     QDate day,
                                                                     const QString &clinicTz)
{
    using Exceptions = db::AvailabilityExceptionsTable;
    const QTimeZone zone = resolveLocation(clinicTz);
    std::vector<BlockedTime> blocked;
    for (const db::AvailabilityException &row :
         db::select<Exceptions>(c, db::Where<Exceptions>::isNull(Exceptions::cancelledAt))) {
        // The query filters cancelled rows only, so rows the server deleted are dropped here.
        if (row.serverDeletedAt)
            continue;
        // The desk stores the clinic day's midnight, the server's bare dates arrive as the
        // workstation's midnight: the day is the one whose midnight is nearest.
        if (ZonedDateTime(row.exceptionDate + std::chrono::hours(12), zone).date() != day)
            continue;
        BlockedTime time{row.therapistProfileId, day, std::nullopt};
        if (!row.fullDayOff) {
            const std::optional<int> first = parseClockMinutes(row.startTime.value_or(QString()));
            const std::optional<int> end = parseClockMinutes(row.endTime.value_or(QString()));
            // A part-day row needs two readable times with the end after the start. Otherwise it
            // is skipped, since a block without a band stands for the whole day.
            if (!first || !end || *end <= *first)
                continue;
            time.band = MinuteBand{*first, *end};
        }
        blocked.push_back(std::move(time));
    }
    return blocked;
}

std::vector<BusyTime> ScheduleReferenceRepository::busyTimesIn(
    sql::Connection &c, std::optional<Instant> from, const std::optional<QString> &therapistId)
{
    // The bound is strict: an appointment ending exactly at `from` is left out. Without `from` the
    // smallest 64-bit value is bound, and a null therapist switches that condition off. Only
    // active connections count, so with none active the list is empty, whereas readEntryIn falls
    // back to the last one connected. Overlapping times are not merged.
    std::vector<BusyTime> busy;
    sql::Statement row = c.query(
        "SELECT id, therapist_profile_id, start_at, end_at FROM appointments "
        "WHERE end_at > ?1 AND (?2 IS NULL OR therapist_profile_id = ?2) "
        "AND server_deleted_at IS NULL AND sync_state <> 'deleted' "
        "AND status NOT LIKE 'CANCELLED%' "
        "AND status NOT IN ('RESCHEDULED', 'REFUNDED', 'NO_SHOW', 'COMPLETED') "
        "AND clinic_id IN (SELECT clinic_id FROM clinic_connections WHERE is_active = 1) "
        "ORDER BY start_at",
        from ? from->toUnixSeconds() : std::numeric_limits<qint64>::min(),
        therapistId);
    while (row.step())
        busy.push_back({row.text(0),
                        row.text(1),
                        Instant::fromUnixSeconds(row.int64(2)),
                        Instant::fromUnixSeconds(row.int64(3))});
    return busy;
}

}  // namespace navira
