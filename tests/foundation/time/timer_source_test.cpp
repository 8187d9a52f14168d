/*
 * Tests two timer sources that share the same calls for arming, cancelling and querying timers.
 * The manual one runs callbacks only inside advance or runDue and moves a ManualClock along, so
 * its tests can state exact firing times without waiting. The Qt one needs events to be processed,
 * so its test spins the event loop and checks counts and order, not times.
 */
#include "foundation/time/manual_timer_source.h"
#include "foundation/time/qt_timer_source.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <string>
#include <vector>

namespace navira {
namespace {

using namespace std::chrono_literals;

class ManualTimers : public ::testing::Test
{
protected:
    // Must be declared before timers, which is built from it: members are constructed in
    // declaration order and destroyed in reverse.
    ManualClock clock{Instant::fromUnixSeconds(1000)};
    ManualTimerSource timers{clock};
    std::vector<std::string> log;

    auto record(std::string name)
    {
        // The clock is read when the callback runs, not when it is armed, so each entry shows the
        // time the timer saw. The name is copied because the callback outlives this call.
        return [this, name] {
            log.push_back(name + "@" + std::to_string(elapsedMs()));
        };
    }
    qint64 elapsedMs() const
    {
        // count() is in microseconds, hence the division by 1000.
        return (clock.now() - Instant::fromUnixSeconds(1000)).count() / 1000;
    }
};

TEST_F(ManualTimers, FiresInDueOrderWithTiesInArmingOrderAndMovesTheClock)
{
    timers.singleShot(30ms, record("c"));
    timers.singleShot(10ms, record("a"));
    timers.singleShot(20ms, record("b1"));
    timers.singleShot(20ms, record("b2"));
    timers.singleShot(100ms, record("late"));

    // Each callback sees its own due time, 10 or 20, yet the clock ends at the full 25 although
    // nothing is due then.
    timers.advance(25ms);
    EXPECT_EQ(log, (std::vector<std::string>{"a@10", "b1@20", "b2@20"}));
    EXPECT_EQ(elapsedMs(), 25);

    // Reaches exactly 30, showing that a timer due at the end of the span still fires.
    timers.advance(5ms);
    EXPECT_EQ(log.back(), "c@30");
    EXPECT_EQ(timers.activeCount(), 1u);
    EXPECT_EQ(timers.nextDue(), Instant::fromUnixSeconds(1000) + 100ms);
}

TEST_F(ManualTimers, ZeroDelayFiresOnRunDueAndNegativeCountsAsZero)
{
    timers.singleShot(0ms, record("zero"));
    timers.singleShot(-5ms, record("negative"));
    // Even a zero delay must not call back from within singleShot.
    EXPECT_TRUE(log.empty());
    timers.runDue();
    EXPECT_EQ(log, (std::vector<std::string>{"zero@0", "negative@0"}));
}

TEST_F(ManualTimers, RepeatingTimerFiresEachIntervalUntilCancelled)
{
    const TimerId id = timers.repeating(10ms, record("tick"));
    // Due at 10, 20 and 30; the next tick at 40 lies outside the span.
    timers.advance(35ms);
    EXPECT_EQ(log, (std::vector<std::string>{"tick@10", "tick@20", "tick@30"}));
    EXPECT_TRUE(timers.isActive(id));
    timers.cancel(id);
    timers.advance(100ms);
    EXPECT_EQ(log.size(), 3u);
    EXPECT_FALSE(timers.isActive(id));
    EXPECT_THROW(timers.repeating(0ms, [] {}), std::invalid_argument);
}

TEST_F(ManualTimers, CancellationInsideCallbacks)
{
    // Declared before arming and captured by reference, because the callback needs an id that is
    // known only after repeating returns.
    TimerId self = 0;
    int selfCount = 0;
    self = timers.repeating(10ms, [&] {
        if (++selfCount == 2)
            timers.cancel(self);
    });
    TimerId victim = timers.singleShot(15ms, record("victim"));
    // Runs at 12, before victim is due at 15. The survivor with the same due time shows that only
    // the given id is removed.
    timers.singleShot(12ms, [&] { timers.cancel(victim); });
    timers.singleShot(15ms, record("survivor"));

    timers.advance(100ms);
    EXPECT_EQ(selfCount, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"survivor@15"}));
    EXPECT_EQ(timers.activeCount(), 0u);
}

TEST_F(ManualTimers, TimersArmedDuringAdvanceFireWhenDueWithinTheSpan)
{
    timers.singleShot(10ms, [&] {
        log.push_back("first@" + std::to_string(elapsedMs()));
        // Counted from the callback's time, 10, not from the end of the span: 10 + 5 is 15 and
        // fires in this advance, 10 + 50 is 60 and waits for the next.
        timers.singleShot(5ms, record("chained"));
        timers.singleShot(50ms, record("beyond"));
    });
    timers.advance(20ms);
    EXPECT_EQ(log, (std::vector<std::string>{"first@10", "chained@15"}));
    EXPECT_EQ(elapsedMs(), 20);
    timers.advance(40ms);
    EXPECT_EQ(log.back(), "beyond@60");
}

TEST_F(ManualTimers, AdvanceFromInsideACallbackIsRefused)
{
    bool threw = false;
    timers.singleShot(1ms, [&] {
        // Caught inside the callback so that the exception does not leave through the outer
        // advance.
        try {
            timers.advance(1ms);
        } catch (const std::logic_error &) {
            threw = true;
        }
    });
    timers.advance(1ms);
    EXPECT_TRUE(threw);
}

TEST_F(ManualTimers, ScopedTimerCancelsOnDestructionAndMove)
{
    {
        ScopedTimer scoped(timers, timers.singleShot(10ms, record("dropped")));
        EXPECT_TRUE(scoped.isActive());
    }
    ScopedTimer kept(timers, timers.singleShot(10ms, record("kept")));
    ScopedTimer moved = std::move(kept);
    // The moved-from object gives up its id, 0 meaning none, so its destructor cannot cancel the
    // timer now held by moved.
    EXPECT_EQ(kept.id(), 0u);
    timers.advance(10ms);
    EXPECT_EQ(log, (std::vector<std::string>{"kept@10"}));
    EXPECT_FALSE(moved.isActive());
}

// The Qt implementation needs a real event loop; the delays are a few milliseconds and every
// wait is bounded.
bool spinUntil(const std::function<bool()> &done)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // Gives up after 5000 ms, so a timer that never fires becomes a failed assertion, not a hang.
    while (!done() && elapsed.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

TEST(QtTimers, SingleShotRepeatingAndCancelFromCallback)
{
    QtTimerSource timers;
    std::vector<std::string> log;
    TimerId cancelled = timers.singleShot(1ms, [&] { log.push_back("cancelled"); });
    // No events have been processed since arming, so the timer cannot have fired yet.
    timers.cancel(cancelled);
    EXPECT_FALSE(timers.isActive(cancelled));

    int ticks = 0;
    TimerId repeating = 0;
    repeating = timers.repeating(1ms, [&] {
        if (++ticks == 3)
            timers.cancel(repeating);
    });
    const TimerId once = timers.singleShot(2ms, [&] { log.push_back("once"); });
    EXPECT_TRUE(timers.isActive(once));

    // Waits for both timers, as their relative order is not fixed.
    ASSERT_TRUE(spinUntil([&] { return ticks >= 3 && !log.empty(); }));
    EXPECT_EQ(log, (std::vector<std::string>{"once"}));
    EXPECT_FALSE(timers.isActive(once));
    EXPECT_FALSE(timers.isActive(repeating));
    // One more pass gives a wrongly surviving repeating timer a chance to tick a fourth time.
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks, 3);
}

}  // namespace
}  // namespace navira
