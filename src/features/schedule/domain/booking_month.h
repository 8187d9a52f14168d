#pragma once

// What the booking time picker computes on every rebuild: the 42 days of the visible Jalali
// month with their free and taken counts, and the chips of the selected day. One therapist and
// one appointment type, over the cached slots indexed once in the clinic zone.

#include "features/appointments/domain/schedule_layout.h"
#include "features/appointments/domain/slot_availability.h"
#include "foundation/time/instant.h"

#include <QDate>
#include <QString>

#include <vector>

namespace navira {

struct BookingMonthDay
{
    JalaliMonthCell cell;
    DayAvailabilitySummary summary;

    bool operator==(const BookingMonthDay &) const = default;
};

struct BookingMonth
{
    std::vector<BookingMonthDay> days;  // the month grid, Saturday first, 42 cells
    std::vector<DaySlotView> dayViews;  // the selected day's chips, after `now`, by start

    bool operator==(const BookingMonth &) const = default;
};

BookingMonth buildBookingMonth(QDate visibleMonth,
                               QDate selectedDay,
                               const SlotIndex &index,
                               const QString &therapistProfileId,
                               const QString &appointmentType,
                               const std::vector<AvailabilityWindow> &windows,
                               Instant now);

}  // namespace navira
