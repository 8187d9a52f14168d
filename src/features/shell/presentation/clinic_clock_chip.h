#pragma once

// The top bar's clinic clock: the clinic's Jalali date and time in its own zone, redrawn 20 ms
// after each minute changes and at once when the application is resumed. Pressing it opens the
// month popover.

#include "core/time/calendar_month.h"
#include "foundation/state/provider_container.h"
#include "foundation/state/subscription.h"
#include "foundation/time/clock.h"
#include "foundation/time/timer_source.h"

#include <QAbstractButton>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QLabel;

namespace navira {

class ClockPopoverPanel;

class ClinicClockChip : public QAbstractButton
{
    Q_OBJECT
public:
    // Reads the clock, the timers, the clinic zone, the desk settings and the clinic name from
    // `container`; `go` opens a location (the router's go).
    ClinicClockChip(state::ProviderContainer &container,
                    std::function<void(const QString &location)> go,
                    QWidget *parent = nullptr);
    ~ClinicClockChip() override;

    Instant now() const { return m_now; }
    QString zone() const { return m_zone; }
    QString dateText() const;
    QString timeText() const;  // "hh:mm" in Persian digits
    // The instant the pending minute tick falls due (none when nothing is pending).
    bool hasPendingTick() const { return m_tick.isActive(); }

    ClockPopoverPanel *popover() const;
    void togglePopover();
    void closePopover();

    // Reads the clock again, redraws and schedules the minute tick afresh: on resume, and when
    // the host reports that the system clock was set.
    void resync();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void scheduleMinuteTick();
    void redraw();
    void openDay(QDate date);

    state::ProviderContainer &m_container;
    std::function<void(const QString &)> m_go;
    std::shared_ptr<const Clock> m_clock;
    std::shared_ptr<TimerSource> m_timers;
    QString m_zone;
    Instant m_now;
    ScopedTimer m_tick;
    state::Subscription m_zoneWatch;
    state::Subscription m_nameWatch;
    QLabel *m_date = nullptr;
    QLabel *m_time = nullptr;
    QPointer<QWidget> m_popup;
    QPointer<ClockPopoverPanel> m_panel;
};

}  // namespace navira
