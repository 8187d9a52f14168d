/*
 * Fixes the general month functions to the Jalali calendar and adds the Saturday-based week and a
 * full Persian day label. monthGrid, addMonths and monthLabelFor do the calendar work, and dates
 * come in as QDate.
 */
#include "features/front_desk/domain/schedule_layout.h"

#include "core/l10n/persian_numerals.h"
#include "core/time/persian_date_time.h"

namespace navira {

// Index 0 is Saturday, matching daysSinceSaturday, which picks the entry in jalaliDayLabel;
// reordering would mislabel days.
const std::array<QString, 7> &persianWeekdayNames()
{
    // The desk has always written the compound names with a plain space.
    static const std::array<QString, 7> names = {QStringLiteral("شنبه"),
                                                 QStringLiteral("یک شنبه"),
                                                 QStringLiteral("دو شنبه"),
                                                 QStringLiteral("سه شنبه"),
                                                 QStringLiteral("چهار شنبه"),
                                                 QStringLiteral("پنج شنبه"),
                                                 QStringLiteral("جمعه")};
    return names;
}

QDate weekStartSaturday(QDate date)
{
    // An invalid date is passed on as a null one, before any day arithmetic.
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

QString jalaliDayLabel(QDate date)
{
    if (!date.isValid())
        return {};
    // Jalali months count from 1, the name array from 0, hence month - 1 below.
    const JalaliDate j = PersianDateTime::toJalali(date);
    return persianWeekdayNames()[size_t(daysSinceSaturday(date))] + QLatin1Char(' ')
           + PersianNumerals::toPersian(j.day) + QLatin1Char(' ')
           + jalaliMonthNames()[size_t(j.month - 1)] + QLatin1Char(' ')
           + PersianNumerals::toPersian(j.year);
}

}  // namespace navira
