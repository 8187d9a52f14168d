#pragma once

// Month arithmetic and the six-week month grid in either calendar the desk shows: the Jalali
// calendar (weeks from Saturday) and the Gregorian one. Dates are plain calendar dates (QDate,
// Gregorian inside); only the numbering follows the chosen calendar.

#include "core/time/persian_date_time.h"

#include <QCalendar>
#include <QDate>
#include <QString>

#include <array>
#include <vector>

namespace navira {

// One day of a month grid.
struct MonthCell
{
    QDate date;
    int dayOfMonth = 0;    // in the chosen calendar
    bool outside = false;  // its month or year differs from the anchor's, in that calendar
    bool friday = false;

    bool operator==(const MonthCell &) const = default;
};

inline constexpr int kMonthGridCells = 42;

// The 42 days from the Saturday on or before the first day of the month holding `anchor`.
std::vector<MonthCell> monthGrid(QDate anchor, ScheduleCalendarSystem system);
// Jalali: month name, " ", year in Persian digits. Gregorian: "Jan" … "Dec", " ", Latin year.
QString monthLabelFor(QDate anchor, ScheduleCalendarSystem system);
// `date` moved by whole months in that calendar, its day clamped to the target month's length.
QDate addMonths(QDate date, int delta, ScheduleCalendarSystem system);

// The day of the month of `date` in that calendar.
int dayOfMonthIn(QDate date, ScheduleCalendarSystem system);
// Days in a Jalali month: 31 for months 1-6, 30 for 7-11, Esfand 30 in a leap year else 29.
int jalaliDaysInMonth(int year, int month);
// The Jalali calendar, made once.
const QCalendar &jalaliCalendar();
// The Gregorian date of a Jalali day (invalid when the day does not exist).
QDate fromJalali(int year, int month, int day);

// "فروردین" … "اسفند", month 1 first.
const std::array<QString, 12> &jalaliMonthNames();
// "January" … "December".
const std::array<QString, 12> &englishMonthNames();
// The weekday initials of a month grid, Saturday first: "ش" … "ج".
const std::array<QString, 7> &weekdayInitials();
// "شنبه" … "جمعه", Saturday first, the compound names written with a plain space.
const std::array<QString, 7> &persianWeekdayNames();
// The weekday name of a date.
QString jalaliWeekdayName(QDate date);
// The Jalali day, month name and year in Persian digits: "۱ دی ۱۴۰۵".
QString jalaliDayMonthYearText(QDate date);
// The weekday, a space and jalaliDayMonthYearText: "چهار شنبه ۱ فروردین ۱۴۰۳".
QString jalaliDayLabel(QDate date);
// Days since the Saturday on or before `date`: 0 for a Saturday, 6 for a Friday.
int daysSinceSaturday(QDate date);

}  // namespace navira
