/*
 * Checks asynchronous state with the timing in the test's hands. Loads are coroutines that wait on
 * a ManualGate, so opening or failing a gate decides when and in which order they finish. The
 * first tests cover AsyncNotifier, where the newest load wins and the last data stays visible
 * meanwhile; next comes runGuarded, whose handlers depend on a living owner. The last group covers
 * families whose members go once nobody listens to or watches them, a step that waits for the
 * event loop.
 */
#include "foundation/state/async_notifier.h"
#include "foundation/state/guarded_task.h"
#include "foundation/state/provider_container.h"
#include "support/manual_gate.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

namespace navira::state {
namespace {

using testing::ManualGate;

// Stays suspended until the gate is opened, and throws out of the co_await when the gate is
// failed. It holds a bare pointer, so the gate must outlive the wait.
QCoro::Task<int> awaitGate(ManualGate<int> *gate)
{
    co_return co_await *gate;
}

// Each load waits on its own gate, so a test decides in which order loads finish.
struct GatedLoads
{
    // Held by pointer so that a gate keeps its address when the vector grows; suspended loads
    // still refer to it.
    std::vector<std::unique_ptr<ManualGate<int>>> gates;
    // The returned loader captures this object, which therefore has to outlive the notifiers using
    // it. Gate n belongs to the load started as number n, counting from 0.
    AsyncNotifier<int>::Loader loader()
    {
        return [this] {
            gates.push_back(std::make_unique<ManualGate<int>>());
            return awaitGate(gates.back().get());
        };
    }
};

TEST(AsyncNotifierTest, AStaleLoadNeverOverwritesANewerOne)
{
    GatedLoads loads;
    AsyncNotifier<int> notifier(loads.loader());
    EXPECT_TRUE(notifier.state().isLoading());

    // Constructing the notifier already started a load, so gate 0 exists without a refresh.
    loads.gates[0]->open(1);
    ASSERT_EQ(notifier.state(), AsyncValue<int>::data(1));

    // Two refreshes in a row start loads 2 and 3, on gates 1 and 2. Neither waits for the other,
    // so the generation is 3.
    notifier.refresh();
    notifier.refresh();
    EXPECT_EQ(notifier.state(), AsyncValue<int>::loading(1)) << "the last data stays meanwhile";
    ASSERT_EQ(notifier.generation(), 3u);

    loads.gates[2]->open(30);
    EXPECT_EQ(notifier.state(), AsyncValue<int>::data(30));
    // This gate belongs to the second of three loads. Its 20 must be dropped even though it
    // arrives last.
    loads.gates[1]->open(20);
    EXPECT_EQ(notifier.state(), AsyncValue<int>::data(30)) << "the older load finished last";
}

TEST(AsyncNotifierTest, FailuresKeepTheLastDataAndOnlyTheNewestCounts)
{
    GatedLoads loads;
    AsyncNotifier<int> notifier(loads.loader());
    loads.gates[0]->open(7);

    notifier.refresh();
    notifier.refresh();
    // Load 2 fails while load 3 is still pending, so the state must neither show the error nor
    // stop loading.
    loads.gates[1]->fail(std::make_exception_ptr(std::runtime_error("stale")));
    EXPECT_TRUE(notifier.state().isLoading()) << "a stale failure is dropped too";

    loads.gates[2]->fail(std::make_exception_ptr(std::runtime_error("offline")));
    ASSERT_TRUE(notifier.state().hasError());
    // An error state can carry a value too: the 7 from the first load is still there to show.
    ASSERT_TRUE(notifier.state().hasValue());
    EXPECT_EQ(*notifier.state().value(), 7);
}

TEST(AsyncNotifierTest, APreviewShowsUntilTheLoadLandsAndOnlyWhileNoDataIsHeld)
{
    GatedLoads loads;
    GatedLoads previews;
    AsyncNotifier<int> notifier(loads.loader(), previews.loader());
    ASSERT_EQ(previews.gates.size(), 1u) << "nothing is held yet: the preview starts";

    // The preview's value shows as loading with 5, not as data, because the real load is still
    // out.
    previews.gates[0]->open(5);
    EXPECT_EQ(notifier.state(), AsyncValue<int>::loading(5));
    loads.gates[0]->open(50);
    EXPECT_EQ(notifier.state(), AsyncValue<int>::data(50));

    notifier.refresh();
    EXPECT_EQ(previews.gates.size(), 1u) << "data is held: a refresh shows it, not a preview";
    loads.gates[1]->open(60);
    EXPECT_EQ(notifier.state(), AsyncValue<int>::data(60));

    // A load that fails after its preview was shown keeps no preview as its last data.
    AsyncNotifier<int> failing(loads.loader(), previews.loader());
    // Both notifiers draw from the same gate lists, so the numbers run on: this notifier's first
    // preview is gate 1 and its first load is gate 2.
    previews.gates[1]->open(7);
    loads.gates[2]->fail(std::make_exception_ptr(std::runtime_error("offline")));
    ASSERT_TRUE(failing.state().hasError());
    EXPECT_FALSE(failing.state().hasValue());

    // Nothing held after the failure: the retry previews again, and a preview that lands after
    // its load is dropped.
    failing.refresh();
    ASSERT_EQ(previews.gates.size(), 3u);
    // The retry took load gate 3 and preview gate 2. The load is opened first, so the preview's 8
    // comes too late to replace 70.
    loads.gates[3]->open(70);
    previews.gates[2]->open(8);
    EXPECT_EQ(failing.state(), AsyncValue<int>::data(70));
}

TEST(AsyncNotifierTest, ALoadFinishingAfterDisposalTouchesNothing)
{
    GatedLoads loads;
    auto notifier = std::make_unique<AsyncNotifier<int>>(loads.loader());
    // The notifier goes while its load is still suspended; the gate lives on in loads and can be
    // opened afterwards.
    notifier.reset();
    loads.gates[0]->open(1);  // under ASan a touch of the gone notifier fails here
    SUCCEED();
}

TEST(GuardedTaskTest, HandlersRunOnlyWhileTheOwnerLives)
{
    struct Case
    {
        const char *name;
        bool ownerDeletedFirst;
        bool fails;
        QStringList expected;
    };
    const Case cases[] = {
        {"owner alive, result", false, false, {"apply 5"}},
        {"owner alive, failure", false, true, {"fail"}},
        {"owner gone, result", true, false, {}},
        {"owner gone, failure", true, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList seen;
        ManualGate<int> gate;
        auto owner = std::make_unique<QObject>();
        // Returns while the gate is still closed. Opening or failing the gate runs the handler
        // before that call returns, so seen can be checked right away.
        runGuarded(
            owner.get(),
            awaitGate(&gate),
            [&seen](int value) { seen << QStringLiteral("apply %1").arg(value); },
            [&seen](std::exception_ptr) { seen << QStringLiteral("fail"); });
        // The owner has to go before the gate settles, since the point is a result that arrives
        // for a dead owner.
        if (c.ownerDeletedFirst)
            owner.reset();
        if (c.fails)
            gate.fail(std::make_exception_ptr(std::runtime_error("x")));
        else
            gate.open(5);
        EXPECT_EQ(seen, c.expected);
    }
}

// ---- auto-dispose families ----

int g_made = 0;
// These counters are globals because the providers below are constants outside the fixture. SetUp
// resets them for each test.
int g_disposed = 0;

const AutoDisposeFamily<QString, QString> dayLabelFamily{"dayLabelFamily",
                                                         [](Ref &ref, const QString &date) {
                                                             ++g_made;
                                                             ref.onDispose([] { ++g_disposed; });
                                                             return QStringLiteral("day ") + date;
                                                         }};
const Family<QString, QString> keptLabelFamily{"keptLabelFamily", [](Ref &, const QString &date) {
                                                   return date;
                                               }};
// Holds the "today" member by watching it, with no listener involved.
const Provider<QString> todayLabelProvider{"todayLabelProvider", [](Ref &ref) {
                                               return ref.watch(dayLabelFamily("today"));
                                           }};

class AutoDisposeFamilyTest : public ::testing::Test
{
protected:
    void SetUp() override { g_made = g_disposed = 0; }
    // Delivers the events already posted without entering a loop, so the test chooses the moment
    // at which delayed disposal happens.
    static void runEventLoopOnce() { QCoreApplication::sendPostedEvents(); }
    ProviderContainer container;
};

TEST_F(AutoDisposeFamilyTest, AMemberGoesWithItsLastListener)
{
    auto first = container.listen(dayLabelFamily("1405-01-01"), [] {});
    EXPECT_EQ(container.read(dayLabelFamily("1405-01-01")), QStringLiteral("day 1405-01-01"));
    auto second = container.listen(dayLabelFamily("1405-01-01"), [] {});
    runEventLoopOnce();
    EXPECT_TRUE(container.isCreated(dayLabelFamily("1405-01-01")));

    first.cancel();
    runEventLoopOnce();
    EXPECT_TRUE(container.isCreated(dayLabelFamily("1405-01-01"))) << "still listened to";

    second.cancel();
    EXPECT_EQ(g_disposed, 0) << "kept until the event loop runs";
    runEventLoopOnce();
    EXPECT_EQ(g_disposed, 1);
    EXPECT_FALSE(container.isCreated(dayLabelFamily("1405-01-01")));
}

TEST_F(AutoDisposeFamilyTest, MovingThroughDaysKeepsOnlyTheWatchedDay)
{
    Subscription watching;
    // Each day is read before it is listened to, so for a moment it has no listener. It survives
    // because disposal waits for the event loop. Assigning to watching then releases the previous
    // day's subscription.
    for (int day = 1; day <= 30; ++day) {
        const QString date = QStringLiteral("1405-01-%1").arg(day, 2, 10, QLatin1Char('0'));
        container.read(dayLabelFamily(date));
        watching = container.listen(dayLabelFamily(date), [] {});
        // A resubscription in one go does not lose the member.
        watching = container.listen(dayLabelFamily(date), [] {});
        runEventLoopOnce();
    }
    // Each of the 30 days is made exactly once; a day lost during resubscription would be made
    // again and raise this count. Day 30 is still listened to, which leaves 29 disposals.
    EXPECT_EQ(g_made, 30);
    EXPECT_EQ(g_disposed, 29);
    EXPECT_TRUE(container.isCreated(dayLabelFamily("1405-01-30")));

    container.read(keptLabelFamily("1405-01-01"));
    runEventLoopOnce();
    EXPECT_TRUE(container.isCreated(keptLabelFamily("1405-01-01"))) << "an ordinary family keeps";
}

TEST_F(AutoDisposeFamilyTest, AWatchedMemberStaysUntilItsWatcherGoes)
{
    EXPECT_EQ(container.read(todayLabelProvider), QStringLiteral("day today"));
    runEventLoopOnce();
    EXPECT_TRUE(container.isCreated(dayLabelFamily("today")));

    // The watcher is dropped and nobody reads it again, so nothing holds "today" any more and the
    // next event loop run disposes it.
    container.invalidate(todayLabelProvider);
    runEventLoopOnce();
    EXPECT_FALSE(container.isCreated(dayLabelFamily("today")));
    EXPECT_EQ(g_disposed, 1);
}

TEST_F(AutoDisposeFamilyTest, ASubscriptionOutlivingItsContainerIsHarmless)
{
    Subscription late;
    {
        ProviderContainer shortLived;
        late = shortLived.listen(dayLabelFamily("x"), [] {});
        shortLived.read(dayLabelFamily("x"));
    }
    // The container already disposed the member when it was destroyed. Cancelling now and running
    // the loop must neither reach into the gone container nor count a second disposal.
    late.cancel();
    runEventLoopOnce();
    EXPECT_EQ(g_disposed, 1);
}

}  // namespace
}  // namespace navira::state
