/*
 * Fills the month grid with a slot summary for each day and keeps the full slot views of the
 * selected day, in one pass over the cells where that day is shown.
 */
#include "features/schedule/domain/booking_month.h"

namespace navira {

BookingMonth buildBookingMonth(QDate visibleMonth,
                               QDate selectedDay,
                               const SlotIndex &index,
                               const QString &therapistProfileId,
                               const QString &appointmentType,
                               const std::vector<AvailabilityWindow> &windows,
                               Instant now)
{
    BookingMonth month;
    month.days.reserve(kMonthGridCells);
    // A flag is needed because empty dayViews can also mean a shown day without slots.
    bool selectedShown = false;
    for (const JalaliMonthCell &cell : jalaliMonthGrid(visibleMonth)) {
        std::vector<DaySlotView> views = buildDaySlotViews(
            cell.date, index, therapistProfileId, appointmentType, windows, now);
        // The summary must be taken before the views are moved into dayViews below.
        month.days.push_back({cell, summarizeDaySlotViews(views)});
        if (cell.date == selectedDay) {
            month.dayViews = std::move(views);
            selectedShown = true;
        }
    }
    // A selected day outside the shown month (the calendar stepped away from it).
    if (!selectedShown)
        month.dayViews = buildDaySlotViews(
            selectedDay, index, therapistProfileId, appointmentType, windows, now);
    return month;
}

}  // namespace navira
