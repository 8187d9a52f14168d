#pragma once

// The desk's one date picker (a modal month grid in the Jalali calendar, weeks from Saturday)
// and the two-segment switch between the Jalali and the Gregorian calendar.

#include "core/time/calendar_month.h"
#include "core/time/persian_date_time.h"
#include "foundation/time/instant.h"

#include <QAbstractButton>
#include <QDate>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QGridLayout;
class QLabel;

namespace navira {

class DeskAnimation;

// The calendar date of an instant in the server (clinic) zone.
QDate deskDateOnly(Instant instant);

struct JalaliDayInfo
{
    QDate date;     // the Gregorian date of the Jalali day
    QString label;  // the day number in Persian digits
};

struct JalaliMonthGrid
{
    QString title;  // month name, a space, the year in Persian digits
    // Leading empty cells, then one per day; no empty cells after the last day.
    std::vector<std::optional<JalaliDayInfo>> cells;
    int year = 0;
    int month = 0;
};

// The grid of the Jalali month that holds `anchor`.
JalaliMonthGrid buildJalaliMonthGrid(QDate anchor);

// One day of the grid.
class JalaliDayCell : public QAbstractButton
{
    Q_OBJECT
public:
    JalaliDayCell(const JalaliDayInfo &info, QWidget *parent = nullptr);
    ~JalaliDayCell() override;

    QDate date() const { return m_date; }
    bool isSelectedDay() const { return m_selected; }
    bool isToday() const { return m_today; }
    void setFlags(bool selected, bool today, bool enabled);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QDate m_date;
    bool m_selected = false;
    bool m_today = false;
    std::unique_ptr<DeskAnimation> m_fill;
};

// The content of the picker dialog.
class JalaliDatePickerDialog : public QWidget
{
    Q_OBJECT
public:
    // Dates are calendar dates in the server zone; the selection starts at `initial` even when
    // it lies outside [first, last].
    JalaliDatePickerDialog(QDate initial, QDate first, QDate last, QWidget *parent = nullptr);

    QDate selected() const { return m_selected; }
    QDate visibleAnchor() const { return m_visibleAnchor; }
    QDate today() const { return m_today; }
    const JalaliMonthGrid &grid() const { return m_grid; }
    bool inRange(QDate date) const;
    // The cell of `date` in the month on view, if shown.
    JalaliDayCell *cellOf(QDate date) const;
    QString titleText() const;

    void shiftMonth(int delta);
    void goToday();
    void tapDay(QDate date);

    QAbstractButton *todayButton() const { return m_todayButton; }
    QAbstractButton *cancelButton() const { return m_cancelButton; }
    QAbstractButton *confirmButton() const { return m_confirmButton; }
    QAbstractButton *previousButton() const { return m_prev; }
    QAbstractButton *nextButton() const { return m_next; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    QDate m_selected;
    QDate m_visibleAnchor;
    QDate m_first;
    QDate m_last;
    QDate m_today;
    JalaliMonthGrid m_grid;
    QLabel *m_title = nullptr;
    QGridLayout *m_days = nullptr;
    std::vector<JalaliDayCell *> m_cells;
    QAbstractButton *m_prev = nullptr;
    QAbstractButton *m_next = nullptr;
    QAbstractButton *m_todayButton = nullptr;
    QAbstractButton *m_cancelButton = nullptr;
    QAbstractButton *m_confirmButton = nullptr;
};

// Makes the picker for `initial` with the range [firstDate, lastDate]; without them the range
// runs from the same month and day two years before the current server year to two years after.
JalaliDatePickerDialog *makeJalaliDatePicker(Instant initial,
                                             std::optional<Instant> firstDate = std::nullopt,
                                             std::optional<Instant> lastDate = std::nullopt);

// Opens the picker over `context`'s window: the confirmed date, or none when cancelled or
// dismissed.
QCoro::Task<std::optional<QDate>> showJalaliDatePicker(QWidget *context,
                                                       Instant initial,
                                                       std::optional<Instant> firstDate
                                                       = std::nullopt,
                                                       std::optional<Instant> lastDate
                                                       = std::nullopt);

// A two-segment switch: "شمسی" and "میلادی". Holds no state: a tap calls back with the
// segment's system, also when it is already the current one.
class CalendarSystemToggle : public QWidget
{
    Q_OBJECT
public:
    CalendarSystemToggle(ScheduleCalendarSystem current,
                         std::function<void(ScheduleCalendarSystem)> onChanged,
                         QWidget *parent = nullptr);

    QAbstractButton *segment(ScheduleCalendarSystem system) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<QAbstractButton *> m_segments;
};

}  // namespace navira
