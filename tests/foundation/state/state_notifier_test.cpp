/*
 * Exercises state holders that hand the previous and next state to listeners registered through
 * listen. A setState call runs the listeners before it returns, and equal states are skipped when
 * the type can be compared. Each test keeps the subscription in a local, because delivery lasts
 * only as long as that object, or the one it was moved into, is alive and not cancelled.
 */
#include "foundation/state/state_notifier.h"

#include <gtest/gtest.h>

#include <QString>

#include <utility>
#include <vector>

namespace navira::state {
namespace {

struct Door
{
    bool locked = true;
    QString message;
    bool operator==(const Door &) const = default;
};

class DoorController : public StateNotifier<Door>
{
public:
    DoorController() : StateNotifier(Door{}) {}
    void set(bool locked, QString message) { setState(Door{locked, std::move(message)}); }
};

// A state without == : every assignment is a change.
struct Tick
{
    int n = 0;
};

using Change = std::pair<Door, Door>;

TEST(StateNotifierTest, DeliversPreviousAndNextOnlyForDifferentStates)
{
    struct Step
    {
        bool locked;
        const char *message;
        bool delivered;
    };
    const Step steps[] = {
        {true, "", false},  // equal to the initial state
        {false, "", true},
        {false, "", false},  // same again
        {false, "busy", true},
        {true, "busy", true},
    };
    DoorController door;
    std::vector<Change> seen;
    auto sub = door.listen(
        [&](const Door &previous, const Door &next) { seen.emplace_back(previous, next); });

    // Starts as a default Door because the controller also starts from Door{}; the first delivered
    // step must report it as previous.
    Door expectedPrevious;
    std::size_t expectedCount = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.message);
        door.set(step.locked, step.message);
        const Door now{step.locked, step.message};
        if (step.delivered) {
            ++expectedCount;
            // Stops the test here when the delivery is missing, since back() on an empty vector is
            // undefined.
            ASSERT_EQ(seen.size(), expectedCount);
            EXPECT_EQ(seen.back().first, expectedPrevious);
            EXPECT_EQ(seen.back().second, now);
        }
        EXPECT_EQ(seen.size(), expectedCount);
        EXPECT_EQ(door.state(), now);
        // Correct for skipped steps too, as their state equals the previous one.
        expectedPrevious = now;
    }
}

TEST(StateNotifierTest, StateWithoutEqualityAlwaysNotifies)
{
    StateController<Tick> ticks(Tick{});
    int calls = 0;
    // Starts at -1, a value no step sets, so the final 0 can only come from a delivery.
    int lastSeen = -1;
    auto sub = ticks.listen([&](const Tick &next) {
        ++calls;
        lastSeen = next.n;
    });
    ticks.setState(Tick{0});
    ticks.setState(Tick{0});
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(lastSeen, 0);
}

TEST(StateNotifierTest, EndedSubscriptionDeliversNothing)
{
    StateController<int> value(0);
    int first = 0;
    int second = 0;
    {
        auto a = value.listen([&](int) { ++first; });
        Subscription b = value.listen([&](int) { ++second; });
        value.setState(1);
        Subscription moved = std::move(b);  // the registration moves with it
        value.setState(2);
        moved.cancel();
        EXPECT_FALSE(moved.isActive());
        value.setState(3);
    }
    // By now a has left its scope and moved was cancelled, so neither counts this: first saw 1, 2
    // and 3, second only 1 and 2.
    value.setState(4);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 2);
}

TEST(StateNotifierTest, SubscriptionMayOutliveTheNotifier)
{
    Subscription sub;
    {
        StateController<int> value(0);
        sub = value.listen([](int) {});
    }
    sub.cancel();  // nothing left to disconnect; must not crash
    SUCCEED();
}

TEST(StateNotifierTest, NestedChangeFromAListenerKeepsOuterPreviousState)
{
    StateController<int> value(0);
    std::vector<std::pair<int, int>> seen;
    auto bump = value.listen([&](int previous, int next) {
        // The guard ends the recursion: the nested call arrives with next equal to 2 and sets
        // nothing.
        if (next == 1)
            value.setState(2);
        // Recorded after the nested setState has returned, which is why (0, 1) follows both (1, 2)
        // entries.
        seen.emplace_back(previous, next);
    });
    auto late = value.listen([&](int previous, int next) { seen.emplace_back(previous, next); });
    value.setState(1);
    // Nested change first (1 -> 2 to both), then the outer delivery resumes with its own
    // previous state and the current state.
    const std::vector<std::pair<int, int>> expected{{1, 2}, {1, 2}, {0, 1}, {0, 2}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(value.state(), 2);
}

}  // namespace
}  // namespace navira::state
