/*
 * Builds the Jalali captions without a year; the week caption is two day captions joined by a
 * dash.
 */
#include "features/front_desk/domain/workspace_labels.h"

#include "core/l10n/persian_numerals.h"
#include "core/time/calendar_month.h"
#include "core/time/persian_date_time.h"

namespace navira {

QString jalaliDayLabelNoYear(QDate date)
{
    if (!date.isValid())
        return {};
    const JalaliDate jalali = PersianDateTime::toJalali(date);
    // Jalali months count from 1 and the name array from 0, so month 12 reads index 11.
    return jalaliWeekdayName(date) + QLatin1Char(' ') + PersianNumerals::toPersian(jalali.day)
           + QLatin1Char(' ') + jalaliMonthNames().at(std::size_t(jalali.month - 1));
}

QString jalaliWeekRangeLabelNoYear(QDate weekStart)
{
    return jalaliDayLabelNoYear(weekStart) + QStringLiteral(" — ")
           + jalaliDayLabelNoYear(weekStart.addDays(6));
}

}  // namespace navira
