/*
 * Decides when an unlocked desk locks: after a time without input, or on leaving the screen. Both
 * ways only call lockAndRoute; m_locked changes when lockStateChanged reports the result.
 */
#include "app/desk_auto_lock.h"

#include <algorithm>

namespace navira::app {

bool shouldLockForLifecycleState(DeskLifecycleState state,
                                 std::optional<Instant> lastUnlockedAt,
                                 Instant now)
{
    switch (state) {
        case DeskLifecycleState::resumed:
        case DeskLifecycleState::inactive:
            return false;
        case DeskLifecycleState::hidden:
        case DeskLifecycleState::paused:
        case DeskLifecycleState::detached:
            break;
    }
    if (!lastUnlockedAt)
        return true;
    // Unlocked at 10:00:00, a desk hidden at 10:00:19 stays open and one hidden at 10:00:20 locks.
    return now - *lastUnlockedAt >= Duration(kLifecycleLockGrace);
}

qint64 clampIdleLockMinutes(qint64 minutes)
{
    // A setting of 0 becomes 1 and 500 becomes 120.
    return std::clamp(minutes, kMinIdleLockMinutes, kMaxIdleLockMinutes);
}

DeskAutoLock::DeskAutoLock(Deps deps) : m_deps(std::move(deps)) {}

void DeskAutoLock::lockStateChanged(std::optional<bool> previousLocked, bool nextLocked)
{
    // An unknown previous state counts as locked. Unlocked to unlocked keeps the old unlock time
    // but still re-arms the timer.
    const bool unlock = (!previousLocked || *previousLocked) && !nextLocked;
    if (unlock)
        m_lastUnlockedAt = m_deps.now();
    m_locked = nextLocked;
    if (nextLocked)
        m_idleTimer.cancel();
    else
        armIdleTimer();
}

void DeskAutoLock::settingsChanged()
{
    if (!m_locked)
        armIdleTimer();
}

void DeskAutoLock::userActivity()
{
    if (!m_locked)
        armIdleTimer();
}

void DeskAutoLock::lifecycleChanged(DeskLifecycleState state)
{
    // A hide within the grace is not looked at again when the grace ends; the idle timer goes on
    // running.
    if (!m_locked && shouldLockForLifecycleState(state, m_lastUnlockedAt, m_deps.now()))
        m_deps.lockAndRoute();
}

void DeskAutoLock::armIdleTimer()
{
    m_idleTimer.cancel();
    const qint64 minutes = clampIdleLockMinutes(m_deps.lockTimeoutMinutes());
    m_idleTimer = ScopedTimer(*m_deps.timers,
                              m_deps.timers->singleShot(std::chrono::minutes(minutes),
                                                        [this] { m_deps.lockAndRoute(); }));
}

}  // namespace navira::app
