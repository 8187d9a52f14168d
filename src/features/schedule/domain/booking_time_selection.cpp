/*
 * Converts between a day and time on the clinic's wall clock and an instant. startAt prefers the
 * picked slot's own instant and otherwise goes through bookingWallInstant, which renders both
 * values as text for the zoned conversion. matchCandidateAt works the other way, reading each
 * candidate's instant back as wall clock and comparing it with the wanted day and minute.
 */
#include "features/schedule/domain/booking_time_selection.h"

#include "core/time/time_errors.h"
#include "core/time/zoned_wall_clock.h"
#include "features/schedule/booking_time_texts.h"

namespace navira {

QString bookingDayText(QDate day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

QString bookingClockText(QTime time)
{
    return QStringLiteral("%1:%2")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

std::optional<Instant> bookingWallInstant(QDate day, QTime time, const QString &clinicTz)
{
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    return composeZonedInstant(bookingDayText(day), bookingClockText(time), clinicTz);
}

Instant BookingTimeSelection::startAt() const
{
    // The slot's instant is taken without conversion, since a wall time repeated when clocks go
    // back would convert to its first occurrence only. Slot mode without a stored start falls
    // through to the wall time.
    if (mode == BookingTimeMode::slot && slotStart)
        return *slotStart;
    if (const auto instant = bookingWallInstant(day, time, clinicTz))
        return *instant;
    // An unset day or time also ends here, not only a daylight-saving gap.
    throw TimeFormatException(booking_time_texts::kWallTimeMissing);
}

std::optional<SlotCandidate> matchCandidateAt(const std::vector<SlotCandidate> &candidates,
                                              QDate day,
                                              QTime time,
                                              const QString &clinicTz)
{
    const QString dayText = bookingDayText(day);
    // Minutes since midnight, so 09:30 becomes 9 * 60 + 30 = 570; seconds play no part in the
    // match.
    const int minute = time.hour() * 60 + time.minute();
    for (const SlotCandidate &candidate : candidates) {
        const ZonedWallParts parts = zonedWallParts(candidate.startAt, clinicTz);
        if (parts.date == dayText && parts.minuteOfDay == minute)
            return candidate;
    }
    return std::nullopt;
}

std::vector<SlotCandidate> freeCandidatesOf(const std::vector<DaySlotView> &views)
{
    std::vector<SlotCandidate> candidates;
    for (const DaySlotView &view : views)
        if (view.status == SlotStatus::free)
            candidates.push_back({view.startAt,
                                  view.durationMinutes,
                                  view.appointmentType,
                                  view.slotId,
                                  view.slotVersion});
    return candidates;
}

}  // namespace navira
