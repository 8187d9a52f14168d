/*
 * Binds the shared calendar functions to the Jalali calendar and finds the Saturday that opens a
 * week.
 */
#include "features/appointments/domain/schedule_layout.h"

namespace navira {

QDate weekStartSaturday(QDate date)
{
    // An invalid date gives an invalid date back, before any weekday arithmetic.
    if (!date.isValid())
        return {};
    return date.addDays(-daysSinceSaturday(date));
}

std::vector<JalaliMonthCell> jalaliMonthGrid(QDate anchor)
{
    return monthGrid(anchor, ScheduleCalendarSystem::jalali);
}

QDate addJalaliMonths(QDate date, int months)
{
    return addMonths(date, months, ScheduleCalendarSystem::jalali);
}

QString jalaliMonthLabel(QDate date)
{
    return monthLabelFor(date, ScheduleCalendarSystem::jalali);
}

}  // namespace navira
