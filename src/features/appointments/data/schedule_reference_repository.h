#pragma once

// What booking reads of the mirror: the reference-cache entries of the clinic connection in use
// (the active one, else the one connected last), the holiday occurrences and the times blocked.

#include "core/db/local_database.h"
#include "features/appointments/domain/booking_defaults.h"
#include "features/appointments/domain/slot_availability.h"
#include "foundation/sql/connection.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace navira {

class ScheduleReferenceRepository
{
public:
    explicit ScheduleReferenceRepository(std::shared_ptr<db::LocalDatabase> database);

    // The payload of `key` for the connection in use; none without a connection or an entry.
    QCoro::Task<std::optional<QString>> readEntry(QString key);
    // The occurrences the server has not deleted, by date.
    QCoro::Task<std::vector<HolidayOccurrence>> holidayOccurrences();

    static std::optional<QString> readEntryIn(sql::Connection &connection, const QString &key);
    static std::vector<HolidayOccurrence> holidayOccurrencesIn(sql::Connection &connection);
    // The availability exceptions still in force (not cancelled, not deleted), the desk's own
    // ones not yet sent included, on the clinic day `day`.
    static std::vector<BlockedTime> blockedTimesIn(sql::Connection &connection,
                                                   QDate day,
                                                   const QString &clinicTz);

    // The times the active clinic's appointments that still hold their therapist (not cancelled,
    // moved away, refunded, missed or done, nor deleted) take, ending after `from` (every one
    // without it), of one therapist or of all, the desk's own unsent ones included: what booking
    // offers as free is the time none of them covers, and a move warns of any it overlaps.
    static std::vector<BusyTime> busyTimesIn(sql::Connection &connection,
                                             std::optional<Instant> from = std::nullopt,
                                             const std::optional<QString> &therapistId
                                             = std::nullopt);

private:
    std::shared_ptr<db::LocalDatabase> m_database;
};

}  // namespace navira
