/*
 * Keeps the shown month apart from the workspace's day and reduces a month's counts and closures
 * to figures, bar sizes and spoken text. monthFigures gives the busiest count that monthBarRatio
 * divides by, and monthBarFill takes that ratio.
 */
#include "features/front_desk/domain/month_schedule.h"

#include "core/l10n/persian_numerals.h"
#include "features/front_desk/front_desk_texts.h"

#include <algorithm>

namespace navira {

namespace texts = front_desk_texts;

bool MonthCursor::follow(QDate anchor)
{
    // The same day again must not undo the months stepped since; an invalid cursor is still
    // replaced.
    if (anchor == m_anchor && m_cursor.isValid())
        return false;
    m_anchor = anchor;
    m_cursor = anchor;
    return true;
}

void MonthCursor::step(int months)
{
    m_cursor = addJalaliMonths(m_cursor, months);
}

MonthFigures monthFigures(const std::vector<JalaliMonthCell> &cells,
                          const std::map<QDate, int> &counts,
                          const std::map<QDate, HolidayEntry> &closures)
{
    MonthFigures figures;
    for (const JalaliMonthCell &cell : cells) {
        if (cell.outside)
            continue;
        if (const auto count = counts.find(cell.date); count != counts.end()) {
            figures.total += count->second;
            figures.busiest = std::max(figures.busiest, count->second);
        }
        // An entry alone is not a closure; its closed flag decides.
        if (const auto closure = closures.find(cell.date);
            closure != closures.end() && closure->second.closed)
            ++figures.closedDays;
    }
    return figures;
}

double monthBarRatio(int count, int busiest)
{
    return busiest < 1 ? 0.0 : double(count) / double(busiest);
}

double monthBarFill(double ratio)
{
    // A count of 3 against 12 gives 0.25 and stays; 0 becomes 0.08.
    return std::clamp(ratio, 0.08, 1.0);
}

QString monthCellAccessibleName(int dayNumber, int count)
{
    return PersianNumerals::toPersian(dayNumber) + texts::kListComma
           + (count > 0 ? PersianNumerals::toPersian(count) + texts::kAppointmentsAfter
                        : texts::kNoAppointmentsCell);
}

}  // namespace navira
