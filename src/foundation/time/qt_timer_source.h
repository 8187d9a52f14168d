#pragma once

#include "foundation/time/timer_source.h"

#include <QObject>

#include <map>
#include <memory>

class QTimer;

namespace navira {

// Timers on the Qt event loop of the thread that creates the source. Intervals are rounded up
// to whole milliseconds (QTimer's resolution) and capped at about 24.8 days (INT_MAX ms).
// Destroying the source cancels its timers; do not destroy it from inside one of its callbacks.
class QtTimerSource final : public TimerSource
{
public:
    QtTimerSource();
    ~QtTimerSource() override;

    TimerId singleShot(Duration delay, std::function<void()> callback) override;
    TimerId repeating(Duration interval, std::function<void()> callback) override;
    void cancel(TimerId id) override;
    bool isActive(TimerId id) const override;

private:
    struct Entry
    {
        QTimer *timer = nullptr;
        std::shared_ptr<std::function<void()>> callback;
        bool repeating = false;
    };

    TimerId start(Duration interval, bool repeating, std::function<void()> callback);
    void fire(TimerId id);

    QObject m_context;
    std::map<TimerId, Entry> m_timers;
    TimerId m_nextId = 1;
};

}  // namespace navira
