#pragma once

#include "foundation/time/clock.h"
#include "foundation/time/timer_source.h"

#include <map>
#include <memory>
#include <optional>

namespace navira {

// A timer source for tests: nothing fires until advance(), which walks its ManualClock forward
// and fires every timer that falls due within the span, earliest first (timers due at the same
// instant fire in the order they were armed). Timers armed by a callback during advance() fire
// too if they fall due within the span; the clock reads each timer's due instant while its
// callback runs and the end of the span afterwards.
class ManualTimerSource final : public TimerSource
{
public:
    explicit ManualTimerSource(ManualClock &clock);

    TimerId singleShot(Duration delay, std::function<void()> callback) override;
    TimerId repeating(Duration interval, std::function<void()> callback) override;
    void cancel(TimerId id) override;
    bool isActive(TimerId id) const override;

    // Moves the clock by `by` (negative counts as zero), firing due timers on the way. Must not
    // be called from inside a timer callback (std::logic_error).
    void advance(Duration by);
    // Fires what is due at the current instant without moving the clock (zero-delay timers).
    void runDue() { advance(Duration::zero()); }

    std::size_t activeCount() const { return m_timers.size(); }
    // The due instant of the earliest active timer, if any.
    std::optional<Instant> nextDue() const;

    ManualClock &clock() { return m_clock; }

private:
    struct ManualEntry
    {
        Instant due;
        quint64 sequence = 0;
        Duration interval{0};
        bool repeating = false;
        std::shared_ptr<std::function<void()>> callback;
    };

    TimerId arm(Duration delay, bool repeating, std::function<void()> callback);

    ManualClock &m_clock;
    std::map<TimerId, ManualEntry> m_timers;
    TimerId m_nextId = 1;
    quint64 m_nextSequence = 1;
    bool m_advancing = false;
};

}  // namespace navira
