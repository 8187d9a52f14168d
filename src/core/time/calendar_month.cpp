/*
 * Computes month moves, month labels and the six-week grid for the Jalali and Gregorian calendars.
 * A Jalali request converts the QDate with PersianDateTime::toJalali, does its arithmetic on year,
 * month and day numbers, and returns through fromJalali; a Gregorian one reads the QDate's own
 * fields. Months are compared and shifted as a single running index. The name tables are built on
 * first use, and their order has to match the indexes computed from month numbers and
 * daysSinceSaturday.
 */
#include "core/time/calendar_month.h"

#include "core/l10n/persian_numerals.h"

#include <QCalendar>

#include <algorithm>

namespace navira {

namespace {

// A month counted from year 0 month 1, so that adding months never needs a carry by hand.
int monthIndexOf(int year, int month)
{
    // Month 12 of 1403 gives 16847 and month 1 of 1404 gives 16848, so neighbouring months differ
    // by 1 across a year end too.
    return year * 12 + (month - 1);
}

}  // namespace

const QCalendar &jalaliCalendar()
{
    static const QCalendar calendar(QCalendar::System::Jalali);
    return calendar;
}

// Callers index this with month - 1, so the order is part of the contract and a month of 0 must be
// stopped before the lookup.
const std::array<QString, 12> &jalaliMonthNames()
{
    static const std::array<QString, 12> names = {QStringLiteral("فروردین"),
                                                  QStringLiteral("اردیبهشت"),
                                                  QStringLiteral("خرداد"),
                                                  QStringLiteral("تیر"),
                                                  QStringLiteral("مرداد"),
                                                  QStringLiteral("شهریور"),
                                                  QStringLiteral("مهر"),
                                                  QStringLiteral("آبان"),
                                                  QStringLiteral("آذر"),
                                                  QStringLiteral("دی"),
                                                  QStringLiteral("بهمن"),
                                                  QStringLiteral("اسفند")};
    return names;
}

const std::array<QString, 12> &englishMonthNames()
{
    static const std::array<QString, 12> names = {QStringLiteral("January"),
                                                  QStringLiteral("February"),
                                                  QStringLiteral("March"),
                                                  QStringLiteral("April"),
                                                  QStringLiteral("May"),
                                                  QStringLiteral("June"),
                                                  QStringLiteral("July"),
                                                  QStringLiteral("August"),
                                                  QStringLiteral("September"),
                                                  QStringLiteral("October"),
                                                  QStringLiteral("November"),
                                                  QStringLiteral("December")};
    return names;
}

// Same order as daysSinceSaturday and the grid columns: cell i of monthGrid falls under initial i
// % 7.
const std::array<QString, 7> &weekdayInitials()
{
    static const std::array<QString, 7> names = {QStringLiteral("ش"),
                                                 QStringLiteral("ی"),
                                                 QStringLiteral("د"),
                                                 QStringLiteral("س"),
                                                 QStringLiteral("چ"),
                                                 QStringLiteral("پ"),
                                                 QStringLiteral("ج")};
    return names;
}

const std::array<QString, 7> &persianWeekdayNames()
{
    static const std::array<QString, 7> names = {QStringLiteral("شنبه"),
                                                 QStringLiteral("یک شنبه"),
                                                 QStringLiteral("دو شنبه"),
                                                 QStringLiteral("سه شنبه"),
                                                 QStringLiteral("چهار شنبه"),
                                                 QStringLiteral("پنج شنبه"),
                                                 QStringLiteral("جمعه")};
    return names;
}

QString jalaliWeekdayName(QDate date)
{
    // Has to come before the lookup: the Julian day of a null date is hugely negative, and its
    // remainder would turn into an index far outside the table.
    if (!date.isValid())
        return {};
    return persianWeekdayNames()[size_t(daysSinceSaturday(date))];
}

QString jalaliDayMonthYearText(QDate date)
{
    const JalaliDate j = PersianDateTime::toJalali(date);
    // Without a real month, j.month - 1 would wrap to a huge index when cast to size_t.
    if (j.month < 1)
        return {};
    return PersianNumerals::toPersian(j.day) + QLatin1Char(' ')
           + jalaliMonthNames()[size_t(j.month - 1)] + QLatin1Char(' ')
           + PersianNumerals::toPersian(j.year);
}

QString jalaliDayLabel(QDate date)
{
    // Keeps an invalid date from producing a label that still holds the joining space.
    if (!date.isValid())
        return {};
    return jalaliWeekdayName(date) + QLatin1Char(' ') + jalaliDayMonthYearText(date);
}

// Adding 2 puts Monday two days after Saturday: Julian day 0 gives 2, and day 5, a Saturday, gives
// 7 % 7 = 0. The result stays within 0 to 6, as the name lookup needs, for Julian days from -2 on.
int daysSinceSaturday(QDate date)
{
    // Julian day 0 was a Monday; Saturday gives 0.
    return int((date.toJulianDay() + 2) % 7);
}

int jalaliDaysInMonth(int year, int month)
{
    if (month <= 6)
        return 31;
    if (month <= 11)
        return 30;
    return jalaliCalendar().isLeapYear(year) ? 30 : 29;
}

// The calendar argument only affects how the three numbers are read. Day 1 of month 1 of 1403
// becomes 20 March 2024, and year() or month() on the result answer in Gregorian.
QDate fromJalali(int year, int month, int day)
{
    return QDate(year, month, day, jalaliCalendar());
}

int dayOfMonthIn(QDate date, ScheduleCalendarSystem system)
{
    return system == ScheduleCalendarSystem::jalali ? PersianDateTime::toJalali(date).day
                                                    : date.day();
}

QDate addMonths(QDate date, int delta, ScheduleCalendarSystem system)
{
    if (!date.isValid())
        return {};
    if (system == ScheduleCalendarSystem::gregorian)
        return date.addMonths(delta);  // clamps the day itself
    const JalaliDate j = PersianDateTime::toJalali(date);
    const int index = monthIndexOf(j.year, j.month) + delta;
    // Division rounds toward zero, so a negative index is shifted by 11 first to round down. Index
    // -1 gives year -1 and month 12; plain -1 / 12 would give year 0 and month 0.
    const int year = index >= 0 ? index / 12 : (index - 11) / 12;
    const int month = index - year * 12 + 1;
    // Day 31 of month 6 moved by one month becomes day 30 of month 7; unclamped, fromJalali would
    // return an invalid date. The original day is not remembered, so moving back gives day 30 of
    // month 6.
    return fromJalali(year, month, std::min(j.day, jalaliDaysInMonth(year, month)));
}

QString monthLabelFor(QDate anchor, ScheduleCalendarSystem system)
{
    if (system == ScheduleCalendarSystem::jalali) {
        const JalaliDate j = PersianDateTime::toJalali(anchor);
        if (j.month < 1)
            return {};
        return jalaliMonthNames()[size_t(j.month - 1)] + QLatin1Char(' ')
               + PersianNumerals::toPersian(j.year);
    }
    // month() is 0 for an invalid date, which would index before the first name.
    if (!anchor.isValid())
        return {};
    return englishMonthNames()[size_t(anchor.month() - 1)].left(3) + QLatin1Char(' ')
           + QString::number(anchor.year());
}

// An invalid anchor yields an empty vector, so callers can't assume kMonthGridCells entries.
std::vector<MonthCell> monthGrid(QDate anchor, ScheduleCalendarSystem system)
{
    std::vector<MonthCell> cells;
    if (!anchor.isValid())
        return cells;
    const bool jalali = system == ScheduleCalendarSystem::jalali;
    QDate first;
    int anchorMonth = 0;
    if (jalali) {
        const JalaliDate j = PersianDateTime::toJalali(anchor);
        first = fromJalali(j.year, j.month, 1);
        anchorMonth = monthIndexOf(j.year, j.month);
    } else {
        first = QDate(anchor.year(), anchor.month(), 1);
        anchorMonth = monthIndexOf(anchor.year(), anchor.month());
    }
    // If the first is a Wednesday, daysSinceSaturday gives 4 and the grid opens four days earlier.
    // At most 6 leading days plus 31 make 37, so the whole month always fits in 42 cells.
    const QDate start = first.addDays(-daysSinceSaturday(first));
    cells.reserve(kMonthGridCells);
    for (int i = 0; i < kMonthGridCells; ++i) {
        const QDate date = start.addDays(i);
        int month = 0;
        int day = 0;
        if (jalali) {
            // Each cell is converted on its own because the grid can run from the previous month
            // into the next, where day numbers restart.
            const JalaliDate j = PersianDateTime::toJalali(date);
            month = monthIndexOf(j.year, j.month);
            day = j.day;
        } else {
            month = monthIndexOf(date.year(), date.month());
            day = date.day();
        }
        // Friday is read from the date itself, so it holds in both calendars; with a Saturday
        // start it is the last column of each week.
        cells.push_back(MonthCell{date, day, month != anchorMonth, date.dayOfWeek() == Qt::Friday});
    }
    return cells;
}

}  // namespace navira
