#pragma once

// The clinic clock's popover: the clinic's name and zone, the time with seconds, today in both
// calendars and a month grid whose days open the front desk on that day.

#include "core/time/calendar_month.h"
#include "foundation/time/clock.h"
#include "foundation/time/timer_source.h"

#include <QAbstractButton>
#include <QDate>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QGridLayout;
class QLabel;

namespace navira {

class CalendarSystemToggle;

// One day of the popover's month grid: the day in the calendar on show, the same day in the
// other calendar beneath.
class ClockDayCell : public QAbstractButton
{
    Q_OBJECT
public:
    ClockDayCell(const MonthCell &cell,
                 ScheduleCalendarSystem system,
                 bool today,
                 QWidget *parent = nullptr);

    const MonthCell &cell() const { return m_cell; }
    bool isToday() const { return m_today; }
    QString mainText() const { return m_main; }
    QString secondText() const { return m_second; }
    QColor mainColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MonthCell m_cell;
    bool m_today = false;
    QString m_main;
    QString m_second;
};

class ClockPopoverPanel : public QWidget
{
    Q_OBJECT
public:
    ClockPopoverPanel(std::shared_ptr<const Clock> clock,
                      TimerSource &timers,
                      QString zone,
                      ScheduleCalendarSystem system,
                      std::function<void(QDate)> onDay,
                      QWidget *parent = nullptr);
    ~ClockPopoverPanel() override;

    // None while the name is being read; "" without an active connection.
    void setClinicName(const std::optional<QString> &name);

    ScheduleCalendarSystem system() const { return m_system; }
    QDate anchor() const { return m_anchor; }
    QString monthLabel() const;
    QString timeText() const;  // "hh:mm:ss" in Persian digits
    const std::vector<ClockDayCell *> &cells() const { return m_cells; }
    ClockDayCell *cellOf(QDate date) const;
    QLabel *clinicNameLabel() const { return m_clinicName; }
    QAbstractButton *previousButton() const { return m_prev; }
    QAbstractButton *nextButton() const { return m_next; }

    void stepMonth(int delta);
    void setSystem(ScheduleCalendarSystem system);
    // Redraws with the clock's current time.
    void refreshNow();

signals:
    void daySelected(QDate date);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildGrid();
    void rebuildToday();

    std::shared_ptr<const Clock> m_clock;
    QString m_zone;
    ScheduleCalendarSystem m_system;
    std::function<void(QDate)> m_onDay;
    Instant m_now;
    QDate m_anchor;
    ScopedTimer m_seconds;

    QLabel *m_clinicName = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_secondsText = nullptr;
    QLabel *m_jalaliWeekday = nullptr;
    QLabel *m_jalaliDate = nullptr;
    QLabel *m_englishWeekday = nullptr;
    QLabel *m_gregorianDate = nullptr;
    QLabel *m_monthLabel = nullptr;
    QAbstractButton *m_prev = nullptr;
    QAbstractButton *m_next = nullptr;
    QWidget *m_toggleSlot = nullptr;
    CalendarSystemToggle *m_toggle = nullptr;
    QGridLayout *m_grid = nullptr;
    std::vector<ClockDayCell *> m_cells;
};

}  // namespace navira
