/*
 * Checks how a ProviderContainer makes, shares, replaces and disposes the instances that providers
 * describe. The providers are mostly constants whose create callbacks log to a shared Journal, so
 * a test reads or invalidates something and then compares the events taken from it. Watching
 * creates a dependency and reading does not, which decides how far an invalidation spreads.
 * Disposal runs backwards through creation order, so that a dependent goes before what it uses.
 * Later tests cover notifiers, overrides, subscriptions, and creation that fails, loops or is
 * outdated before it ends.
 */
#include "foundation/state/provider_container.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace navira::state {
namespace {

// Counts creations and records disposals so tests can see what the container did.
struct Journal
{
    QStringList events;
    // Gives providers an int to hold: the number of events logged since the last takeEvents. Two
    // instances may share a number, so the tests compare addresses or events instead.
    int made(const QString &name)
    {
        events << "make " + name;
        return int(events.size());
    }
};

// The constant providers reach the running test's journal through this pointer. It is set only
// between SetUp and TearDown, so containers must be gone by then, because their dispose hooks
// write to it.
Journal *g_journal = nullptr;

int record(Ref &ref, const QString &name)
{
    // The name is copied into the hook, which runs long after this call has returned.
    ref.onDispose([name] { g_journal->events << "dispose " + name; });
    return g_journal->made(name);
}

class ProviderContainerTest : public ::testing::Test
{
protected:
    void SetUp() override { g_journal = &journal; }
    void TearDown() override { g_journal = nullptr; }

    // Hands out the events so far and leaves the journal empty, so the next check sees only what
    // came after.
    QStringList takeEvents() { return std::exchange(journal.events, {}); }

    Journal journal;
};

// base <- middle <- top (watches); reader only reads base.
const Provider<int> baseProvider{"baseProvider", [](Ref &ref) {
                                     return record(ref, "base");
                                 }};
const Provider<int> middleProvider{"middleProvider", [](Ref &ref) {
                                       // The watch comes before record, so "make base" is logged
                                       // ahead of "make middle".
                                       ref.watch(baseProvider);
                                       return record(ref, "middle");
                                   }};
const Provider<int> topProvider{"topProvider", [](Ref &ref) {
                                    ref.watch(middleProvider);
                                    return record(ref, "top");
                                }};
const Provider<int> readerProvider{"readerProvider", [](Ref &ref) {
                                       // Makes base when it is missing but records no dependency,
                                       // so invalidating base leaves reader in place.
                                       ref.read(baseProvider);
                                       return record(ref, "reader");
                                   }};

TEST_F(ProviderContainerTest, CreatesLazilyOnceAndKeepsTheSameInstance)
{
    ProviderContainer container;
    EXPECT_FALSE(container.isCreated(baseProvider));
    EXPECT_TRUE(journal.events.isEmpty());

    const int &first = container.read(baseProvider);
    const int &second = container.read(baseProvider);
    // Compares addresses, because two separately made instances could hold equal values.
    EXPECT_EQ(&first, &second);
    EXPECT_TRUE(container.isCreated(baseProvider));
    EXPECT_EQ(takeEvents(), QStringList{"make base"});

    // Another container has its own instance.
    ProviderContainer other;
    EXPECT_NE(&other.read(baseProvider), &first);
}

struct VisitKey
{
    QString patient;
    int day;
    bool operator<(const VisitKey &other) const
    {
        // Compares the patient first and the day second: p1/5 sorts before p1/6, which sorts
        // before p2/5. Both fields must take part, or two different visits would share one family
        // member.
        return std::tie(patient, day) < std::tie(other.patient, other.day);
    }
};

const Family<QString, QString> greetingFamily{"greetingFamily", [](Ref &, const QString &who) {
                                                  g_journal->events << "make " + who;
                                                  return "salam " + who;
                                              }};
const Family<int, int> squareFamily{"squareFamily", [](Ref &, const int &n) {
                                        return n * n;
                                    }};
const Family<QString, std::tuple<QString, int>> tupleFamily{
    "tupleFamily", [](Ref &, const std::tuple<QString, int> &key) {
        return std::get<0>(key) + QString::number(std::get<1>(key));
    }};
const Family<QString, VisitKey> visitFamily{"visitFamily", [](Ref &, const VisitKey &key) {
                                                return key.patient + "@" + QString::number(key.day);
                                            }};

TEST_F(ProviderContainerTest, FamilyMakesOneInstancePerArgument)
{
    ProviderContainer container;
    // The reference is held while another member is made and is used afterwards, so members must
    // not move when the family grows.
    const QString &ali = container.read(greetingFamily("ali"));
    const QString &sara = container.read(greetingFamily("sara"));
    EXPECT_EQ(ali, "salam ali");
    EXPECT_EQ(sara, "salam sara");
    EXPECT_EQ(&container.read(greetingFamily("ali")), &ali);
    EXPECT_NE(&ali, &sara);
    EXPECT_EQ(takeEvents(), (QStringList{"make ali", "make sara"}));

    EXPECT_EQ(container.read(squareFamily(7)), 49);
    EXPECT_EQ(container.read(squareFamily(-3)), 9);
    EXPECT_EQ(container.read(tupleFamily({"a", 1})), "a1");
    EXPECT_EQ(container.read(tupleFamily({"a", 2})), "a2");
    EXPECT_EQ(container.read(visitFamily({"p1", 5})), "p1@5");
    EXPECT_EQ(container.read(visitFamily({"p1", 6})), "p1@6");
    // p2/5 shares its day with a member made above but is a key of its own, and asking whether it
    // is created does not make it.
    EXPECT_FALSE(container.isCreated(visitFamily({"p2", 5})));
}

TEST_F(ProviderContainerTest, InvalidationCascadesThroughWatchersOnly)
{
    struct Case
    {
        const char *name;
        std::function<void(ProviderContainer &)> invalidate;
        QStringList expected;
    };
    // Expected disposals list dependents first. Reader is missing from the base case because it
    // merely read base.
    const Case cases[] = {
        {"base",
         [](ProviderContainer &c) { c.invalidate(baseProvider); },
         {"dispose top", "dispose middle", "dispose base"}},
        {"middle",
         [](ProviderContainer &c) { c.invalidate(middleProvider); },
         {"dispose top", "dispose middle"}},
        {"top", [](ProviderContainer &c) { c.invalidate(topProvider); }, {"dispose top"}},
        {"reader", [](ProviderContainer &c) { c.invalidate(readerProvider); }, {"dispose reader"}},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        ProviderContainer container;
        container.read(topProvider);
        container.read(readerProvider);
        int topChanges = 0;
        // Listens to the top of the chain: it hears one change if the invalidation reaches top,
        // and none when only reader is hit.
        auto sub = container.listen(topProvider, [&] { ++topChanges; });
        takeEvents();

        tc.invalidate(container);
        EXPECT_EQ(takeEvents(), tc.expected);
        EXPECT_EQ(topChanges, tc.expected.contains("dispose top") ? 1 : 0);

        // Nothing is made again until read; then only what was disposed.
        container.read(topProvider);
        container.read(readerProvider);
        QStringList remade;
        for (const QString &event : tc.expected)
            remade << QString(event).replace("dispose", "make");
        // What was disposed last is made first. For the base case, top, middle, base turns into
        // make base, make middle, make top. For reader a single event remains, since base was
        // never dropped.
        std::reverse(remade.begin(), remade.end());
        EXPECT_EQ(takeEvents(), remade);
    }
}

const Family<int, int> familyWatchingBase{"familyWatchingBase", [](Ref &ref, const int &n) {
                                              return ref.watch(baseProvider) + n;
                                          }};

TEST_F(ProviderContainerTest, FamilyMembersInvalidateAloneOrTogether)
{
    ProviderContainer container;
    container.read(greetingFamily("ali"));
    container.read(greetingFamily("sara"));
    takeEvents();

    container.invalidate(greetingFamily("ali"));
    container.read(greetingFamily("ali"));
    // Sara is read again to show that she was kept; a remake would have logged a second event.
    container.read(greetingFamily("sara"));
    EXPECT_EQ(takeEvents(), QStringList{"make ali"});

    // Passing the family itself, without an argument, drops its members together.
    container.invalidate(greetingFamily);
    EXPECT_FALSE(container.isCreated(greetingFamily("ali")));
    EXPECT_FALSE(container.isCreated(greetingFamily("sara")));

    // A member that watched a provider follows it.
    container.read(familyWatchingBase(1));
    container.invalidate(baseProvider);
    EXPECT_FALSE(container.isCreated(familyWatchingBase(1)));
}

TEST_F(ProviderContainerTest, DisposesInReverseCreationOrder)
{
    // Declared outside the inner block, so the provider outlives the container that uses it.
    const Provider<int> manyHooks{"manyHooks", [](Ref &ref) {
                                      ref.watch(baseProvider);
                                      ref.onDispose([] { g_journal->events << "hook 1"; });
                                      ref.onDispose([] { g_journal->events << "hook 2"; });
                                      return 0;
                                  }};
    {
        ProviderContainer container;
        container.read(readerProvider);  // makes base, then reader
        container.read(topProvider);     // middle, then top
        container.read(manyHooks);
        takeEvents();

        // Creation order was base, reader, middle, top, manyHooks. The watchers of base go in
        // reverse, and the hooks of one instance run in reverse of their registration too. Reader
        // stays.
        container.invalidate(baseProvider);
        EXPECT_EQ(
            takeEvents(),
            (QStringList{"hook 2", "hook 1", "dispose top", "dispose middle", "dispose base"}));

        // Makes base, middle and top again, while reader is still the old instance. The order is
        // now reader, base, middle, top, which is why reader goes last below. The greeting member
        // registers no hook and so logs nothing on disposal.
        container.read(topProvider);
        container.read(greetingFamily("x"));
        takeEvents();
    }
    // Destruction: latest first, the reader that only read base included.
    EXPECT_EQ(takeEvents(),
              (QStringList{"dispose top", "dispose middle", "dispose base", "dispose reader"}));
}

TEST_F(ProviderContainerTest, DisposeTellsWatchersButNotTheOwnListeners)
{
    ProviderContainer container;
    container.read(topProvider);
    int middleChanges = 0;
    int topChanges = 0;
    auto a = container.listen(middleProvider, [&] { ++middleChanges; });
    auto b = container.listen(topProvider, [&] { ++topChanges; });
    takeEvents();

    // Unlike invalidate, dispose does not notify the listeners of middle itself. Top watches
    // middle, so it goes as well, and its listener does hear of it.
    container.dispose(middleProvider);
    EXPECT_EQ(takeEvents(), (QStringList{"dispose top", "dispose middle"}));
    EXPECT_EQ(middleChanges, 0);
    EXPECT_EQ(topChanges, 1);
}

TEST_F(ProviderContainerTest, OverridesReplaceCreateFunctionsAndValues)
{
    ProviderContainer container;
    container.overrideWithValue(baseProvider, 100);
    container.overrideWith(greetingFamily, [](Ref &, const QString &who) { return "fake " + who; });
    // An override for one member wins over the override for its whole family, as the "vip" read
    // below shows.
    container.overrideWith(greetingFamily("vip"), [](Ref &) { return QString("very fake"); });

    EXPECT_EQ(container.read(baseProvider), 100);
    // The watcher sees the replaced value: 100 + 5 = 105.
    EXPECT_EQ(container.read(familyWatchingBase(5)), 105);
    EXPECT_EQ(container.read(greetingFamily("ali")), "fake ali");
    EXPECT_EQ(container.read(greetingFamily("vip")), "very fake");
    EXPECT_FALSE(journal.events.contains("make base"));

    // Overriding what is already made replaces it, and its watchers follow.
    container.overrideWith(baseProvider, [](Ref &) { return 7; });
    // The member cached 105 and is made again after the new override: 7 + 5 = 12.
    EXPECT_EQ(container.read(familyWatchingBase(5)), 12);

    // Other containers are untouched.
    ProviderContainer plain;
    EXPECT_EQ(plain.read(greetingFamily("ali")), "salam ali");
}

// The defaulted comparison covers both fields, so two states are equal only when the flag and the
// counter both match.
struct Lock
{
    bool locked = true;
    int busy = 0;
    bool operator==(const Lock &) const = default;
};

class LockController : public StateNotifier<Lock>
{
public:
    explicit LockController(Lock initial = {}) : StateNotifier(initial) {}
    // Each of the three setters carries the other field over from the present state, so a call
    // changes at most one field. The selection test depends on that.
    void unlock() { setState(Lock{false, state().busy}); }
    void lock() { setState(Lock{true, state().busy}); }
    void setBusy(int busy) { setState(Lock{state().locked, busy}); }
};

const NotifierProvider<LockController> lockProvider{"lockProvider", [](Ref &ref) {
                                                        record(ref, "lock");
                                                        return std::make_unique<LockController>();
                                                    }};
// Depends on the whole state.
const Provider<QString> lockTextProvider{
    "lockTextProvider", [](Ref &ref) {
        // Watches the whole state, so a change of either field disposes the text.
        const Lock &lock = ref.watch(lockProvider);
        record(ref, "text");
        return QString("%1/%2").arg(lock.locked).arg(lock.busy);
    }};
// Depends on the locked flag only.
const Provider<bool> lockedFlagProvider{"lockedFlagProvider", [](Ref &ref) {
                                            // The member pointer selects one field. A change that
                                            // leaves locked as it was does not touch this
                                            // provider.
                                            const bool locked
                                                = ref.watch(lockProvider, &Lock::locked);
                                            record(ref, "flag");
                                            return locked;
                                        }};

TEST_F(ProviderContainerTest, NotifierChangesInvalidateWatchersBySelection)
{
    struct Step
    {
        const char *name;
        std::function<void(LockController &)> act;
        QStringList disposed;
    };
    // The steps build on one notifier that starts locked with busy 0: lock() changes nothing, then
    // come locked/1, unlocked/1 and unlocked/2. That is why the text read at the end is "0/2".
    const Step steps[] = {
        {"same state", [](LockController &c) { c.lock(); }, {}},
        {"busy only", [](LockController &c) { c.setBusy(1); }, {"dispose text"}},
        {"unlock", [](LockController &c) { c.unlock(); }, {"dispose text", "dispose flag"}},
        {"busy again", [](LockController &c) { c.setBusy(2); }, {"dispose text"}},
    };
    ProviderContainer container;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // Both are read again before each step, because a disposed provider stops watching until
        // it is made anew.
        container.read(lockTextProvider);
        container.read(lockedFlagProvider);
        takeEvents();
        step.act(container.notifier(lockProvider));
        QStringList disposed = takeEvents();
        // Sorted on both sides, since the order between two independent watchers is not what is
        // being checked.
        disposed.sort();
        QStringList expected = step.disposed;
        expected.sort();
        EXPECT_EQ(disposed, expected);
    }
    EXPECT_EQ(container.read(lockTextProvider), "0/2");
    EXPECT_FALSE(container.read(lockedFlagProvider));
}

TEST_F(ProviderContainerTest, NotifierListenersHearChangesAndReplacement)
{
    ProviderContainer container;
    std::vector<std::pair<Lock, Lock>> changes;
    auto sub = container.listen(lockProvider, [&](const Lock &previous, const Lock &next) {
        changes.emplace_back(previous, next);
    });
    // Listening does not make the notifier; the first read does, and is no change.
    EXPECT_FALSE(container.isCreated(lockProvider));
    container.notifier(lockProvider).unlock();
    // The second unlock sets a state equal to the present one and is therefore not heard, which
    // leaves one change.
    container.notifier(lockProvider).unlock();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].second, (Lock{false, 0}));

    // A replaced notifier starts locked again: listeners hear unlocked -> locked at once.
    container.invalidate(lockProvider);
    // A notifier with a listener is replaced during invalidate itself, while a plain provider
    // waits for its next read.
    EXPECT_TRUE(container.isCreated(lockProvider));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].first, (Lock{false, 0}));
    EXPECT_EQ(changes[1].second, (Lock{true, 0}));

    // And they follow the new notifier.
    container.notifier(lockProvider).setBusy(3);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[2].second, (Lock{true, 3}));

    // A replacement with an equal state is no change.
    container.invalidate(lockProvider);
    // The invalidate above went from locked/3 to locked/0, which is a change. Setting busy to 0 is
    // none, so the count is settled and the next replacement swaps one locked/0 for another.
    container.notifier(lockProvider).setBusy(0);
    const auto before = changes.size();
    container.invalidate(lockProvider);
    EXPECT_EQ(changes.size(), before);
}

TEST_F(ProviderContainerTest, NotifierProviderCanBeFaked)
{
    ProviderContainer container;
    container.overrideWith(lockProvider, [](Ref &) {
        return std::make_unique<LockController>(Lock{false, 9});
    });
    // The fake starts at unlocked/9, so the text shows "0/9", and the original create callback is
    // never run.
    EXPECT_EQ(container.read(lockTextProvider), "0/9");
    EXPECT_FALSE(journal.events.contains("make lock"));
}

TEST_F(ProviderContainerTest, ListenerSubscriptionEndsDeliveries)
{
    ProviderContainer container;
    int valueCalls = 0;
    int stateCalls = 0;
    {
        auto a = container.listen(baseProvider, [&] { ++valueCalls; });
        auto b = container.listen(lockProvider, [&](const Lock &) { ++stateCalls; });
        // The value is made first so that the invalidation has an instance to drop.
        container.read(baseProvider);
        container.invalidate(baseProvider);
        container.notifier(lockProvider).unlock();
    }
    // The same actions are repeated after the block has destroyed both subscriptions, so the
    // counts must stay at 1.
    container.read(baseProvider);
    container.invalidate(baseProvider);
    container.notifier(lockProvider).lock();
    EXPECT_EQ(valueCalls, 1);
    EXPECT_EQ(stateCalls, 1);

    // A subscription outliving its container is harmless.
    Subscription late;
    {
        ProviderContainer shortLived;
        late = shortLived.listen(baseProvider, [] {});
    }
    // The container is gone by now, so cancelling must not reach back into it.
    late.cancel();
}

TEST_F(ProviderContainerTest, RefListenLivesAsLongAsTheInstance)
{
    static int heard = 0;
    // A static keeps its value when the test is repeated in one process, so it is reset here.
    heard = 0;
    const Provider<int> watcherOfLock{"watcherOfLock", [](Ref &ref) {
                                          // Unlike watch, this calls the handler and leaves the
                                          // instance alone. The subscription belongs to the
                                          // instance and ends when that is disposed.
                                          ref.listen(lockProvider, [](const Lock &) { ++heard; });
                                          return 0;
                                      }};
    ProviderContainer container;
    container.read(watcherOfLock);
    container.notifier(lockProvider).unlock();
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(container.isCreated(watcherOfLock));  // listening does not rebuild it

    container.invalidate(watcherOfLock);
    // The watcher was dropped and is not made again without a read, so nobody hears this change.
    container.notifier(lockProvider).lock();
    EXPECT_EQ(heard, 1);
}

TEST_F(ProviderContainerTest, DisposeHookChangingAWatchedNotifierDisposesOnce)
{
    // Its clean-up resets the lock it watches, as a controller might on the way out.
    const Provider<int> resetter{
        "resetter", [](Ref &ref) {
            ref.watch(lockProvider);
            // The hook keeps the container's address and not ref, because it runs after the create
            // callback has returned.
            ProviderContainer *container = &ref.container();
            ref.onDispose([container] {
                g_journal->events << "dispose resetter";
                // Changes the very state this instance watches, while the instance is being
                // disposed. Without protection against re-entry this would invalidate it again and
                // run the hook twice.
                container->notifier(lockProvider).setBusy(container->read(lockProvider).busy + 1);
            });
            return 0;
        }};
    int resetterChanges = 0;
    {
        ProviderContainer container;
        container.read(resetter);
        auto sub = container.listen(resetter, [&] { ++resetterChanges; });
        takeEvents();

        container.invalidate(resetter);
        EXPECT_EQ(takeEvents(), QStringList{"dispose resetter"});
        EXPECT_EQ(resetterChanges, 1);
        EXPECT_EQ(container.read(lockProvider).busy, 1);

        // Makes the instance once more, so that the destruction of the container has a hook to
        // run.
        container.read(resetter);
        takeEvents();
    }
    // The lock was made first, through the watch, so it goes last and the hook can still use it.
    // The subscription was declared after the container and ends before it, so this disposal is
    // not counted as a change.
    EXPECT_EQ(takeEvents(), (QStringList{"dispose resetter", "dispose lock"}));
    EXPECT_EQ(resetterChanges, 1);
}

// Member 0 watches member 1 and member 1 watches member 0, since (1 + 1) % 2 is 0.
const Family<int, int> cycleFamily{"cycleFamily", [](Ref &ref, const int &n) {
                                       return ref.watch(cycleFamily((n + 1) % 2));
                                   }};

TEST_F(ProviderContainerTest, CycleIsRefusedAndLeavesNothingHalfMade)
{
    ProviderContainer container;
    // The cycle is found while both members are still being made. The exception passes through
    // both creations, and each has to be undone.
    EXPECT_THROW(container.read(cycleFamily(0)), std::logic_error);
    EXPECT_FALSE(container.isCreated(cycleFamily(0)));
    EXPECT_FALSE(container.isCreated(cycleFamily(1)));
}

TEST_F(ProviderContainerTest, FailedCreationUndoesItselfAndIsRetried)
{
    static bool fail = true;
    fail = true;
    const Provider<int> flaky{"flaky", [](Ref &ref) {
                                  ref.watch(baseProvider);
                                  // Registered before the throw, so that a failed creation still
                                  // has clean-up to run.
                                  ref.onDispose([] { g_journal->events << "undo flaky"; });
                                  if (fail)
                                      throw std::runtime_error("no disk");
                                  return 1;
                              }};
    ProviderContainer container;
    EXPECT_THROW(container.read(flaky), std::runtime_error);
    EXPECT_TRUE(journal.events.contains("undo flaky"));
    EXPECT_FALSE(container.isCreated(flaky));
    takeEvents();

    // The failed attempt left no dependency behind.
    container.invalidate(baseProvider);
    // Base was made during the failed attempt and stays. Had the watch on it survived,
    // invalidating base would have tried to dispose flaky as well.
    EXPECT_EQ(takeEvents(), QStringList{"dispose base"});

    fail = false;
    // The failure is not remembered: the next read runs the create callback again.
    EXPECT_EQ(container.read(flaky), 1);
}

TEST_F(ProviderContainerTest, InvalidatedWhileBeingMadeIsMadeAgainOnNextRead)
{
    static int builds = 0;
    builds = 0;
    // Reads its input, then (as a start-up load might) changes it before it is done.
    const Provider<int> eager{"eager", [](Ref &ref) {
                                  // Copies the flag before the change below, so the first build
                                  // returns 1 although the lock is open by then.
                                  const bool locked = ref.watch(lockProvider).locked;
                                  ++builds;
                                  // Only the first build changes its input; otherwise the second
                                  // could outdate itself as well.
                                  if (builds == 1)
                                      ref.notifier(lockProvider).unlock();
                                  return locked ? 1 : 0;
                              }};
    ProviderContainer container;
    EXPECT_EQ(container.read(eager), 1);  // made on outdated input
    // The first instance was handed out although its input had changed, and this read replaces it.
    // The second build sees the open lock, returns 0 and changes nothing, so the third read reuses
    // it and builds stays at 2.
    EXPECT_EQ(container.read(eager), 0);  // replaced on the next read
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(container.read(eager), 0);
    EXPECT_EQ(builds, 2);
}

}  // namespace
}  // namespace navira::state
