/*
 * Checks month grids, month arithmetic and month labels in the Jalali and the Gregorian calendar
 * against fixed dates. Each table row names its calendar system, and the same Gregorian QDate type
 * carries the days of both, so a Jalali month is given by the Gregorian dates it covers. The grid
 * test derives what every cell should hold from three dates of the row: the first cell and the two
 * ends of the month.
 */
#include "core/time/calendar_month.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace navira {
namespace {

using System = ScheduleCalendarSystem;

TEST(CalendarMonthTest, GridStartsOnTheSaturdayBeforeTheFirstAndMarksItsMonth)
{
    const struct
    {
        const char *name;
        QDate anchor;
        System system;
        QDate firstCell;
        QDate firstOfMonth;
        QDate lastOfMonth;
    } cases[] = {
        // 1 Dey 1405 is Tuesday 22 December 2026.
        {"jalali_dey",
         QDate(2026, 12, 30),
         System::jalali,
         QDate(2026, 12, 19),
         QDate(2026, 12, 22),
         QDate(2027, 1, 20)},
        // 1 December 2026 is a Tuesday as well.
        {"gregorian_december",
         QDate(2026, 12, 22),
         System::gregorian,
         QDate(2026, 11, 28),
         QDate(2026, 12, 1),
         QDate(2026, 12, 31)},
        // A month that starts on a Saturday has no leading days.
        {"gregorian_august",
         QDate(2026, 8, 15),
         System::gregorian,
         QDate(2026, 8, 1),
         QDate(2026, 8, 1),
         QDate(2026, 8, 31)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The anchor may be any day of the month. 30 December 2026 lies in Dey, which starts on
        // Tuesday 22 December, so the grid opens three days earlier, on Saturday the 19th.
        const std::vector<MonthCell> grid = monthGrid(c.anchor, c.system);
        // Has to be an assert: front() on an empty vector is undefined.
        ASSERT_EQ(grid.size(), size_t(kMonthGridCells));
        EXPECT_EQ(grid.front().date, c.firstCell);
        EXPECT_EQ(grid.front().date.dayOfWeek(), Qt::Saturday);
        for (size_t i = 0; i < grid.size(); ++i) {
            const MonthCell &cell = grid[i];
            EXPECT_EQ(cell.date, c.firstCell.addDays(qint64(i)));
            // Both ends of the month count as inside it.
            EXPECT_EQ(cell.outside, cell.date < c.firstOfMonth || cell.date > c.lastOfMonth);
            EXPECT_EQ(cell.friday, cell.date.dayOfWeek() == Qt::Friday);
            EXPECT_EQ(cell.dayOfMonth, dayOfMonthIn(cell.date, c.system));
        }
        // The first cell inside the month must carry day 1 of the chosen calendar; for jalali_dey
        // that is the cell at index 3.
        EXPECT_EQ(
            std::find_if(grid.begin(), grid.end(), [](const MonthCell &m) { return !m.outside; })
                ->dayOfMonth,
            1);
    }
}

TEST(CalendarMonthTest, AddMonthsClampsTheDayInTheChosenCalendar)
{
    const struct
    {
        const char *name;
        QDate from;
        // Signed, and may span more than a year: 14 months on from month 10 of 1405 is month 24,
        // that is month 12 of 1406.
        int delta;
        System system;
        QDate expected;
    } cases[] = {
        // 31 Farvardin 1405 back one month: Esfand 1404 has 29 days.
        {"farvardin_31_back",
         fromJalali(1405, 1, 31),
         -1,
         System::jalali,
         fromJalali(1404, 12, 29)},
        // 1403 is a leap year: 30 Esfand exists.
        {"into_leap_esfand", fromJalali(1403, 11, 30), 1, System::jalali, fromJalali(1403, 12, 30)},
        {"jalali_year_forward",
         fromJalali(1405, 10, 1),
         14,
         System::jalali,
         fromJalali(1406, 12, 1)},
        {"may_31_back", QDate(2026, 5, 31), -1, System::gregorian, QDate(2026, 4, 30)},
        {"gregorian_over_year", QDate(2026, 12, 15), 2, System::gregorian, QDate(2027, 2, 15)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The day changes only when the target month is too short: 31 May back one month gives 30
        // April, while 30 Bahman keeps its 30 in leap Esfand.
        EXPECT_EQ(addMonths(c.from, c.delta, c.system), c.expected);
    }
}

TEST(CalendarMonthTest, MonthLabelsFollowTheCalendar)
{
    // The same day, 1 Dey 1405, gets Persian digits in one calendar and Latin ones in the other.
    EXPECT_EQ(monthLabelFor(QDate(2026, 12, 22), System::jalali), QStringLiteral("دی ۱۴۰۵"));
    EXPECT_EQ(monthLabelFor(QDate(2026, 12, 22), System::gregorian), QStringLiteral("Dec 2026"));
    EXPECT_EQ(jalaliDaysInMonth(1403, 12), 30);
    EXPECT_EQ(jalaliDaysInMonth(1404, 12), 29);
}

}  // namespace
}  // namespace navira
