/*
 * Keeps armed timers in a map and fires them by hand against a ManualClock. singleShot() and
 * repeating() both go through arm(), which gives each entry a due instant and a sequence number
 * for breaking ties. advance() then takes entries one by one up to its target, moving the clock
 * before each call.
 */
#include "foundation/time/manual_timer_source.h"

#include <stdexcept>

namespace navira {

ManualTimerSource::ManualTimerSource(ManualClock &clock) : m_clock(clock) {}

TimerId ManualTimerSource::singleShot(Duration delay, std::function<void()> callback)
{
    return arm(delay, false, std::move(callback));
}

TimerId ManualTimerSource::repeating(Duration interval, std::function<void()> callback)
{
    if (interval.count() <= 0)
        throw std::invalid_argument("repeating timer interval must be positive");
    return arm(interval, true, std::move(callback));
}

TimerId ManualTimerSource::arm(Duration delay, bool repeating, std::function<void()> callback)
{
    // A negative delay would otherwise put the due instant in the past, ahead of timers that are
    // due now.
    if (delay.count() < 0)
        delay = Duration::zero();
    const TimerId id = m_nextId++;
    m_timers[id] = ManualEntry{m_clock.now() + delay,
                               m_nextSequence++,
                               delay,
                               repeating,
                               std::make_shared<std::function<void()>>(std::move(callback))};
    return id;
}

void ManualTimerSource::cancel(TimerId id)
{
    m_timers.erase(id);
}

bool ManualTimerSource::isActive(TimerId id) const
{
    return m_timers.count(id) != 0;
}

std::optional<Instant> ManualTimerSource::nextDue() const
{
    std::optional<Instant> earliest;
    for (const auto &[id, entry] : m_timers) {
        if (!earliest || entry.due < *earliest)
            earliest = entry.due;
    }
    return earliest;
}

void ManualTimerSource::advance(Duration by)
{
    if (m_advancing)
        throw std::logic_error("ManualTimerSource::advance called from a timer callback");
    m_advancing = true;
    // Clears the flag even when a callback throws, so a later advance() is not refused.
    struct ResetAdvancing
    {
        bool &flag;
        ~ResetAdvancing() { flag = false; }
    } reset{m_advancing};

    const Instant target = m_clock.now() + (by.count() > 0 ? by : Duration::zero());
    // The map is searched afresh each round, since a callback may have armed or cancelled timers.
    for (;;) {
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            if (it->second.due > target)
                continue;
            if (next == m_timers.end() || it->second.due < next->second.due
                || (it->second.due == next->second.due
                    && it->second.sequence < next->second.sequence))
                next = it;
        }
        if (next == m_timers.end())
            break;
        ManualEntry &entry = next->second;
        if (entry.due > m_clock.now())
            m_clock.set(entry.due);
        // The shared copy keeps the function alive while it runs, even if its entry is erased.
        const auto callback = entry.callback;
        if (entry.repeating) {
            // Re-armed before the call so the callback can cancel it.
            entry.due += entry.interval;
            // The new number places the repeat behind timers already armed for the same instant.
            entry.sequence = m_nextSequence++;
        } else {
            m_timers.erase(next);
        }
        (*callback)();
    }
    // Covers the rest of the span after the last timer, without turning back a clock that a
    // callback moved further.
    if (target > m_clock.now())
        m_clock.set(target);
}

}  // namespace navira
