/*
 * Checks the desk's automatic locking on hand-moved time, so no test waits on a real timer. Tables
 * cover two free functions, the lifecycle decision and the clamping of the idle minutes. The
 * fixture then wires a DeskAutoLock to its own members through lambdas: a lock request is counted
 * and reported straight back as a state change. A test has to call make() before unlock(), which
 * goes through the lock pointer.
 */
#include "app/desk_auto_lock.h"
#include "foundation/time/manual_timer_source.h"

#include <gtest/gtest.h>

namespace navira::app {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

const Instant kUnlockedAt = Instant::fromUnixSeconds(1'780'000'000);

struct LifecycleCase
{
    DeskLifecycleState state;
    bool unlockedBefore;
    milliseconds sinceUnlock;
    bool locks;
};

TEST(ShouldLockForLifecycleState, FollowsTheStateAndTheGrace)
{
    // The grace ends at exactly 20 seconds: 19'900 ms keeps the desk open, 20'000 ms locks it.
    // Without an earlier unlock there is no grace, yet inactive still does not lock.
    const LifecycleCase cases[] = {
        {DeskLifecycleState::resumed, true, minutes(5), false},
        {DeskLifecycleState::inactive, true, minutes(5), false},
        {DeskLifecycleState::inactive, false, milliseconds(0), false},
        {DeskLifecycleState::hidden, false, milliseconds(0), true},
        {DeskLifecycleState::paused, false, milliseconds(0), true},
        {DeskLifecycleState::hidden, true, milliseconds(10'000), false},
        {DeskLifecycleState::hidden, true, milliseconds(19'900), false},
        {DeskLifecycleState::hidden, true, milliseconds(20'000), true},
        {DeskLifecycleState::paused, true, milliseconds(19'900), false},
        {DeskLifecycleState::paused, true, milliseconds(20'000), true},
        {DeskLifecycleState::detached, true, milliseconds(19'900), false},
        {DeskLifecycleState::detached, true, milliseconds(25'000), true},
    };
    for (const LifecycleCase &c : cases) {
        const std::optional<Instant> last
            = c.unlockedBefore ? std::optional(kUnlockedAt) : std::nullopt;
        EXPECT_EQ(shouldLockForLifecycleState(c.state, last, kUnlockedAt + c.sinceUnlock), c.locks)
            << int(c.state) << " after " << c.sinceUnlock.count() << " ms";
    }
}

TEST(ClampIdleLockMinutes, KeepsOneToOneHundredTwenty)
{
    const std::pair<qint64, qint64> cases[]
        = {{-5, 1}, {0, 1}, {1, 1}, {8, 8}, {120, 120}, {121, 120}, {500, 120}};
    for (const auto &[given, used] : cases)
        EXPECT_EQ(clampIdleLockMinutes(given), used) << given;
}

class DeskAutoLockTest : public ::testing::Test
{
protected:
    DeskAutoLock &make()
    {
        // The lock callback reaches the object through the lock member, so it follows the
        // replacement when a test calls make() again.
        lock = std::make_unique<DeskAutoLock>(DeskAutoLock::Deps{&timers,
                                                                 [this] { return clock.now(); },
                                                                 [this] { return minutesSetting; },
                                                                 [this] {
                                                                     ++locks;
                                                                     // The first argument tells whether the desk was
                                                                     // locked before, the second whether it is now;
                                                                     // nullopt stands for no earlier state.
                                                                     lock->lockStateChanged(false,
                                                                                            true);
                                                                 }});
        return *lock;
    }
    void unlock() { lock->lockStateChanged(true, false); }

    ManualClock clock{kUnlockedAt};
    ManualTimerSource timers{clock};
    qint64 minutesSetting = 8;
    int locks = 0;
    // Declared last so that it is destroyed first, while the clock and timers it uses still exist.
    std::unique_ptr<DeskAutoLock> lock;
};

TEST_F(DeskAutoLockTest, IdleTimerLocksAfterTheClampedMinutesFromTheLastInput)
{
    const std::pair<qint64, minutes> cases[]
        = {{8, minutes(8)}, {0, minutes(1)}, {500, minutes(120)}};
    for (const auto &[setting, after] : cases) {
        minutesSetting = setting;
        locks = 0;
        make();
        lock->lockStateChanged(std::nullopt, true);
        EXPECT_FALSE(lock->isIdleTimerRunning());
        unlock();
        // Stops one second short, then lands on the limit: a setting of 500 clamps to 120 minutes,
        // so 119:59 gives no lock and 120:00 gives one.
        timers.advance(after - seconds(1));
        EXPECT_EQ(locks, 0) << setting;
        timers.advance(seconds(1));
        EXPECT_EQ(locks, 1) << setting;
        EXPECT_FALSE(lock->isIdleTimerRunning());
    }
}

TEST_F(DeskAutoLockTest, InputSettingsAndStateChangesRestartTheTimerWhileUnlocked)
{
    make();
    unlock();
    timers.advance(minutes(7));
    lock->userActivity();
    // Now 14 minutes after the unlock but only 7 after the input, under the limit of 8.
    timers.advance(minutes(7));
    EXPECT_EQ(locks, 0);
    // New minutes count at once.
    minutesSetting = 2;
    lock->settingsChanged();
    timers.advance(minutes(2));
    EXPECT_EQ(locks, 1);

    // While locked input arms nothing.
    lock->userActivity();
    lock->settingsChanged();
    EXPECT_FALSE(lock->isIdleTimerRunning());

    // A change while unlocked (a busy flag) re-arms.
    unlock();
    timers.advance(minutes(1));
    lock->lockStateChanged(false, false);
    // At 2:30 after the unlock the 2-minute setting is exceeded, but only 1:30 has passed since
    // the re-arm, so the count stays 1.
    timers.advance(minutes(1) + seconds(30));
    EXPECT_EQ(locks, 1);
}

TEST_F(DeskAutoLockTest, HidingLocksOnlyAfterTheGraceAndOnlyWhileUnlocked)
{
    make();
    lock->lifecycleChanged(DeskLifecycleState::hidden);
    EXPECT_EQ(locks, 0);  // already locked
    unlock();
    clock.advance(seconds(10));
    lock->lifecycleChanged(DeskLifecycleState::hidden);
    EXPECT_EQ(locks, 0);
    clock.advance(seconds(15));
    lock->lifecycleChanged(DeskLifecycleState::hidden);
    EXPECT_EQ(locks, 1);
    // The last unlock counts, not the first.
    unlock();
    // This is 30 seconds after the first unlock but 5 after the second, well inside the grace of
    // 20.
    clock.advance(seconds(5));
    lock->lifecycleChanged(DeskLifecycleState::paused);
    EXPECT_EQ(locks, 1);
}

}  // namespace
}  // namespace navira::app
