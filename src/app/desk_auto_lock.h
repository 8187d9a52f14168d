#pragma once

#include "foundation/time/instant.h"
#include "foundation/time/timer_source.h"

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <optional>

namespace navira::app {

// Where the application stands in its platform's life: shown and in front, shown behind another
// window, hidden (to the notification area), paused by the system, or going away.
enum class DeskLifecycleState { resumed, inactive, hidden, paused, detached };

// Hiding the window right after an unlock (to look something up elsewhere) does not lock again.
inline constexpr std::chrono::seconds kLifecycleLockGrace{20};
inline constexpr qint64 kMinIdleLockMinutes = 1;
inline constexpr qint64 kMaxIdleLockMinutes = 120;

// Only hidden, paused and detached lock: always before the first unlock, else once the grace
// after the last unlock has passed.
bool shouldLockForLifecycleState(DeskLifecycleState state,
                                 std::optional<Instant> lastUnlockedAt,
                                 Instant now);

// The settings' minutes within 1..120.
qint64 clampIdleLockMinutes(qint64 minutes);

// The workstation's automatic locking: the idle timer while unlocked, re-armed by input, by
// settings changes and by every change of the lock state while unlocked, and the lock when the
// application is hidden or paused. Locking itself is the caller's (lock, then the lock screen).
class DeskAutoLock
{
public:
    struct Deps
    {
        TimerSource *timers = nullptr;
        // The server-zone clock.
        std::function<Instant()> now;
        // Read each time the timer is armed.
        std::function<qint64()> lockTimeoutMinutes;
        std::function<void()> lockAndRoute;
    };

    explicit DeskAutoLock(Deps deps);

    // Every change of the lock state; `previousLocked` none at the first.
    void lockStateChanged(std::optional<bool> previousLocked, bool nextLocked);
    // The settings changed to different ones.
    void settingsChanged();
    // A key press, click, drag or wheel turn.
    void userActivity();
    void lifecycleChanged(DeskLifecycleState state);

    bool isLocked() const { return m_locked; }
    std::optional<Instant> lastUnlockedAt() const { return m_lastUnlockedAt; }
    bool isIdleTimerRunning() const { return m_idleTimer.isActive(); }

private:
    void armIdleTimer();

    Deps m_deps;
    bool m_locked = true;
    std::optional<Instant> m_lastUnlockedAt;
    ScopedTimer m_idleTimer;
};

}  // namespace navira::app
