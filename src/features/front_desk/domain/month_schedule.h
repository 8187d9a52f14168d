#pragma once

// The rules of the month view that need no screen: the month shown and how it follows the
// workspace's day, the month's figures over its own days, and each day cell's bar and spoken
// name. The painted month grid (presentation/workspace) draws what these give.

#include "features/appointments/domain/booking_defaults.h"
#include "features/appointments/domain/schedule_layout.h"

#include <QDate>
#include <QString>

#include <map>
#include <vector>

namespace navira {

// The month shown: it starts on the workspace's day and goes back to it whenever that day
// changes; stepping months and "today" move only the cursor.
class MonthCursor
{
public:
    QDate anchor() const { return m_anchor; }
    QDate cursor() const { return m_cursor; }

    // True when the anchor changed (and the cursor went back to it).
    bool follow(QDate anchor);
    void step(int months);
    void moveTo(QDate day) { m_cursor = day; }

private:
    QDate m_anchor;
    QDate m_cursor;
};

// What the header sums up, over the cells inside the shown month only.
struct MonthFigures
{
    int total = 0;
    int busiest = 0;
    int closedDays = 0;

    bool operator==(const MonthFigures &) const = default;
};

MonthFigures monthFigures(const std::vector<JalaliMonthCell> &cells,
                          const std::map<QDate, int> &counts,
                          const std::map<QDate, HolidayEntry> &closures);

// A day's count against the month's busiest day: 0 when the busiest is below 1. A cell of the
// next or previous month may pass 1.
double monthBarRatio(int count, int busiest);
// The share of the cell's width its bar covers: the ratio held to 0.08 .. 1, so a quiet day's
// bar still shows.
double monthBarFill(double ratio);

// "<day>، <n> نوبت", or "<day>، بدون نوبت", Persian digits.
QString monthCellAccessibleName(int dayNumber, int count);

}  // namespace navira
