/*
 * Checks when the desk syncs and which state it shows while doing so. The first tests call the
 * cadence, the labels and the connectivity check directly; the later ones run a real controller
 * and engine against a fake clinic server. There one manual clock drives the timers, the retry
 * waits and the staleness, so back-off and cadence pass by moving the clock. Enabling sync already
 * performs a run, so a test that counts requests or shown states clears the records first or
 * allows for that run. Events and timers start runs in the background, which a test must join
 * before it checks their result.
 */
#include "support/sync/sync_transport_fixture.h"

#include "core/network/server_reachability.h"
#include "core/sync_engine/sync_controller.h"
#include "foundation/platform/connectivity.h"
#include "foundation/time/manual_timer_source.h"
#include "support/fake_clinic_server/request_latch.h"
#include "support/hang_limit.h"
#include "support/platform/platform_fakes.h"

#include <gtest/gtest.h>

#include <QTest>

#include <climits>

namespace navira {
namespace {

using namespace std::chrono_literals;
using test::CannedReply;

// --- cadence, size label and connectivity ------------------------------------------------------

TEST(AdaptiveSyncCadenceTest, DoublesFromThirtySecondsUpToFiveMinutes)
{
    // The interval is 30 s doubled once per idle run and cut at 300 s: a streak of 3 gives 240 s,
    // and 4 would give 480 s but yields 300 s. A negative streak counts as 0, and the huge ones
    // must reach the cap without overflowing the doubling.
    const std::pair<int, std::chrono::seconds> cases[] = {{-3, 30s},
                                                          {0, 30s},
                                                          {1, 60s},
                                                          {2, 120s},
                                                          {3, 240s},
                                                          {4, 300s},
                                                          {5, 300s},
                                                          {60, 300s},
                                                          {INT_MAX, 300s}};
    for (const auto &[streak, expected] : cases)
        EXPECT_EQ(AdaptiveSyncCadence::baseIntervalFor(streak), expected) << streak;
}

TEST(AdaptiveSyncCadenceTest, JitterSpreadsTheIntervalByAFifthEitherWay)
{
    // The factor runs from 0.8 to 1.2 as u goes from 0 to 1, so u = 0.25 at streak 4 gives 300 s *
    // 0.9 = 270 s. The cap applies before the jitter, and u = 0.999999 shows that the result is
    // rounded to the nearest millisecond, not cut to 35'999.
    const std::tuple<double, int, Duration> cases[] = {
        {0.0, 0, 24'000ms},
        {0.5, 0, 30'000ms},
        {0.999999, 0, 36'000ms},
        {0.0, 9, 240'000ms},
        {0.25, 4, 270'000ms},
    };
    for (const auto &[u, streak, expected] : cases) {
        // The init-capture copies u, because a C++17 lambda cannot capture a structured binding by
        // name.
        const AdaptiveSyncCadence cadence([u = u] { return u; });
        EXPECT_EQ(cadence.intervalFor(streak), expected) << u << " " << streak;
    }
    // Without a given source the cadence draws its own random numbers, so only the bounds can be
    // checked. The remainder by 6 visits streaks 0 to 5, both below and at the cap.
    const AdaptiveSyncCadence random;
    for (int i = 0; i < 200; ++i) {
        const Duration interval = random.intervalFor(i % 6);
        const auto base = AdaptiveSyncCadence::baseIntervalFor(i % 6);
        // Multiplying before dividing keeps the integer arithmetic exact: 30 s * 8 / 10 is 24 s,
        // while 8 / 10 on its own would be 0.
        EXPECT_GE(interval, base * 8 / 10);
        EXPECT_LE(interval, base * 12 / 10);
    }
}

TEST(SyncSnapshotTest, TheCacheSizeIsLabelledInItsUnit)
{
    // The size is the page count times the page size, in steps of 1024: 3 pages of 512 bytes are
    // 1536 bytes, shown as 1.5 KB. Bytes carry no decimals, KB and MB one, GB two, and a zero in
    // either factor gives 0 B.
    const std::tuple<qint64, qint64, const char *> cases[] = {
        {0, 4096, "0 B"},
        {10, 0, "0 B"},
        {1, 1023, "1023 B"},
        {3, 512, "1.5 KB"},
        {256, 4096, "1.0 MB"},
        {262144, 4096, "1.00 GB"},
    };
    for (const auto &[pages, size, label] : cases)
        EXPECT_EQ(cacheSizeLabel(pages, size), QString::fromLatin1(label)) << label;
}

TEST(SyncSnapshotTest, HealthDetailNamesTheLastSuccessAndFailure)
{
    // A fixed instant keeps the ages below at exactly 600 s and 60 s. A snapshot that has never
    // synced shows a dash, has no age, and gets a single sentence instead of the two lines.
    const Instant now = Instant::fromUnixSeconds(1'772'353'800);
    SyncSnapshot snapshot;
    EXPECT_EQ(snapshot.lastSyncLabel(), QStringLiteral("—"));
    EXPECT_FALSE(snapshot.ageLabel(now));
    EXPECT_EQ(snapshot.healthDetail(now), QStringLiteral("هنوز همگام\u200Cسازی نشده است."));
    snapshot.lastSuccessfulSyncAt = now - 600s;
    snapshot.lastFailedAttemptAt = now - 60s;
    // The success always comes first and the failure second, whichever is newer. Only the fixed
    // start of each line is compared; the time text after it is left open.
    const QStringList lines = snapshot.healthDetail(now).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("آخرین همگام\u200Cسازی موفق: ")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("آخرین تلاش بی\u200Cنتیجه: ")));
}

// Members are built in the order of their declaration: the channels come first because the fake
// plugin and the connectivity both attach to them, and the sync wrapper comes last because it
// refers to the connectivity.
class SyncConnectivityTest : public ::testing::Test
{
public:
    platform::PlatformChannels channels;
    platform::testing::FakeConnectivity plugin{channels};
    platform::Connectivity connectivity{channels};
    DeviceSyncConnectivity sync{connectivity};
};

TEST_F(SyncConnectivityTest, TheNetworkIsUpWithAConnectionAndNoNone)
{
    // The network counts as up when the list has at least one kind and none of them is "none"; a
    // "none" beside "wifi" still means down.
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"ethernet"}, true},
        {{"wifi", "vpn"}, true},
        {{}, false},
        {{"none"}, false},
        {{"wifi", "none"}, false},
    };
    for (const auto &[kinds, up] : cases) {
        plugin.setKinds(kinds);
        EXPECT_EQ(testing::waitForTask(sync.isOnline()), up) << kinds.size();
    }
    std::vector<bool> events;
    QObject::connect(
        &sync, &SyncConnectivity::onlineChanged, [&](bool up) { events.push_back(up); });
    // Unlike the direct question above, this goes through the change event. The event loop is run
    // before the comparison so that both changes have been delivered, in order.
    plugin.changeKinds({"none"});
    plugin.changeKinds({"wifi"});
    QCoreApplication::processEvents();
    EXPECT_EQ(events, (std::vector<bool>{false, true}));
}

TEST_F(SyncConnectivityTest, ABrokenCheckNeverHoldsSyncBack)
{
    // When the platform cannot answer, the check says online. Sync then tries its request and
    // learns from that whether the server can be reached, instead of waiting for a check that may
    // never work.
    plugin.failNextCall("UNAVAILABLE");
    EXPECT_TRUE(testing::waitForTask(sync.isOnline()));
}

// --- the controller over the fake clinic -------------------------------------------------------

class SyncControllerTest : public SyncTransportFixture
{
public:
    void SetUp() override
    {
        connect();
        // Starting at the server's head revision leaves nothing to pull, so a run without queued
        // actions counts as idle. The tests of the streak rely on this.
        storeCursor(clinicId(), locationId(), QString::number(clinic->headRevision()));
        outboxRepo = std::make_shared<OutboxRepository>(database, clock);
        engine = std::make_shared<SyncEngine>(
            outboxRepo, mirror, transport, clock, [this](bool) -> QCoro::Task<> {
                ++revocations;
                co_return;
            });
        facts = std::make_shared<SyncFactsStore>([path = folder.path()] { return path; });
        // The fixed 0.5 makes the jitter factor exactly 1, so a streak of 1 waits 60 s to the
        // millisecond and tests can move the clock by the base interval.
        SyncControllerDeps deps{database,
                                engine,
                                outboxRepo,
                                std::make_shared<DeviceSyncConnectivity>(connectivity),
                                facts,
                                clock,
                                timers,
                                AdaptiveSyncCadence([] { return 0.5; }),
                                [this] { ++synced; },
                                [this]() -> QCoro::Task<> {
                                    ++signInsRequired;
                                    co_return;
                                }};
        // Every request of the shared client reports whether it reached the server.
        client->addInterceptor(std::make_shared<ServerReachabilityInterceptor>(reachability));
        // The controller listens to the same object the interceptor reports to, so a failed
        // request of the shared client changes the shown state even when no run sent it.
        deps.reachability = reachability;
        controller = std::make_unique<SyncController>(std::move(deps));
        // Every state shown is recorded, not just the last, so a test can also rule out a state
        // that appeared only for a moment.
        states = controller->listen([this](const SyncSnapshot &s) { seen.push_back(s.state); });
        // The controller's own start-up work must end before a test acts, or its late result could
        // overwrite what the test has set up.
        await(controller->initialised());
    }

    // The drain has to come before the reset: a run or a count still in progress would otherwise
    // resume in a controller that is already destroyed.
    void TearDown() override
    {
        await(controller->pauseAndDrain());
        controller.reset();
    }

    std::size_t requestsNamed(const std::string &needle) const
    {
        // Path and query are joined before the search, so a needle such as "scope=reconcile" finds
        // a query value and a path works just as well.
        std::size_t count = 0;
        for (const auto &request : server.requests())
            count += (request.path + "?" + request.query).find(needle) != std::string::npos ? 1 : 0;
        return count;
    }
    DeskSyncState state() const { return controller->state().state; }
    // The event arrives; a request then only refreshes, so the state is settled after it.
    void networkDown()
    {
        plugin.changeKinds({"none"});
        QCoreApplication::processEvents();
        await(controller->syncNow());
    }
    // Turns the event loop up to 20 times until a run has started, then asks for one itself. That
    // request joins the run in flight rather than adding another, so request counts stay exact; if
    // nothing had started while sync is enabled, it would start a run of its own.
    void settle()
    {
        // Lets detached work (a run started by an event) reach its end.
        for (int i = 0; i < 20 && !controller->isRunInFlight(); ++i)
            QCoreApplication::processEvents();
        await(controller->syncNow());
    }

    platform::testing::FakeConnectivity plugin{channels};
    platform::Connectivity connectivity{channels};
    // The timers share the fixture's clock, which is what makes nextDue() comparable with
    // clock->now().
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>(*clock);
    std::shared_ptr<OutboxRepository> outboxRepo;
    std::shared_ptr<SyncEngine> engine;
    std::shared_ptr<SyncFactsStore> facts;
    std::shared_ptr<ServerReachability> reachability = std::make_shared<ServerReachability>();
    std::unique_ptr<SyncController> controller;
    state::Subscription states;
    std::vector<DeskSyncState> seen;
    int revocations = 0;
    int synced = 0;
    int signInsRequired = 0;
};

TEST_F(SyncControllerTest, WhileDisabledARequestOnlyRefreshes)
{
    queueDayNote("waiting");

    // The request still reads the counts again, which is how the note queued after the set-up
    // shows as pending although nothing is sent.
    await(controller->syncNow());

    EXPECT_TRUE(server.requests().empty());
    // Paused is not offline: never synced, nothing failed.
    EXPECT_EQ(state(), DeskSyncState::stale);
    EXPECT_EQ(controller->state().pendingCount, 1);
    EXPECT_EQ(timers->activeCount(), 1u) << "only the health tick";
}

TEST_F(SyncControllerTest, EnablingRunsOnceReconcilesAndArmsTheCadence)
{
    queueDayNote("one");

    // Enabling awaits a whole run, so the note has been pushed by the time this returns.
    await(controller->setSyncEnabled(true));

    EXPECT_EQ(state(), DeskSyncState::synced);
    EXPECT_EQ(controller->state().pendingCount, 0);
    EXPECT_EQ(requestsNamed("scope=reconcile"), 1u) << "the first run that reaches the server";
    EXPECT_EQ(synced, 1);
    EXPECT_EQ(controller->idleStreak(), 0) << "the run pushed an action";
    EXPECT_EQ(timers->nextDue(), clock->now()) << "the server took the push: a run follows";
    // The follow-up is a timer due at the present instant, so it fires without moving the clock.
    timers->runDue();
    settle();
    EXPECT_EQ(requestsNamed("scope=reconcile"), 1u) << "once within the hour";
    EXPECT_EQ(timers->nextDue(), clock->now() + 30s) << "the health tick and the cadence";
    const auto stored = await(facts->read());
    ASSERT_TRUE(stored);
    // The clock has not moved since the run, so the stored time equals the present one exactly.
    EXPECT_EQ(stored->lastSyncAt, clock->now());
    EXPECT_EQ(stored->pendingCount, 0);
}

// A lock pauses sync without waiting for the pause to read the counts; a drain (sign-out, a quit)
// ends only after that reading and the facts file it writes.
TEST_F(SyncControllerTest, ADrainWaitsForThePauseALockStartedAndItsFactsFile)
{
    await(controller->setSyncEnabled(true));
    queueDayNote("held");
    std::vector<qint64> written;
    QObject::connect(facts.get(), &SyncFactsStore::factsWritten, [&](const SyncFacts &f) {
        written.push_back(f.pendingCount);
    });

    // The task is started but not awaited, as a lock would do it. The next assertion proves that
    // it is still reading; if it were already done, the drain would have nothing to wait for and
    // the test would show nothing.
    QCoro::Task<> lock = controller->setSyncEnabled(false);
    ASSERT_FALSE(lock.isReady());
    await(controller->pauseAndDrain());

    // Nobody awaited the pause itself, so its being finished here is the work of the drain alone.
    EXPECT_TRUE(lock.isReady());
    EXPECT_EQ(controller->state().pendingCount, 1);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), 1);
}

// A lock and the unlock's download pause sync without the desk going offline: only a request
// that does not reach the server says so, also while paused.
TEST_F(SyncControllerTest, APauseIsNotOfflineUntilARequestFails)
{
    await(controller->setSyncEnabled(true));
    ASSERT_EQ(state(), DeskSyncState::synced);
    // Drops the states shown during the first enabling, so that only the pause and the resume are
    // judged.
    seen.clear();

    await(controller->setSyncEnabled(false));
    await(controller->refreshCounts());
    await(controller->setSyncEnabled(true));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), DeskSyncState::offline), 0)
        << "the pause and the resume never read offline";
    EXPECT_EQ(state(), DeskSyncState::synced);

    // A request of the pause that did not get through, and a resume that failed (a server
    // error reports no reachability): each reads offline until a run reaches the server.
    const std::vector<std::pair<const char *, std::function<void()>>> failures{
        {"unreached",
         [&] {
             // The same report the interceptor makes for a request that did not reach the server.
             reachability->report(false);
         }},
        {"resume failed",
         [&] {
             controller->markPausedOffline();
         }},
    };
    for (const auto &[name, fail] : failures) {
        SCOPED_TRACE(name);
        await(controller->setSyncEnabled(false));
        // The failure must fall within the pause: no run is there to report it, and the counts
        // read afterwards must not wipe the offline state away.
        fail();
        EXPECT_EQ(state(), DeskSyncState::offline);
        await(controller->refreshCounts());
        EXPECT_EQ(state(), DeskSyncState::offline);
        await(controller->setSyncEnabled(true));
        EXPECT_EQ(state(), DeskSyncState::synced);
    }
}

TEST_F(SyncControllerTest, TwoRequestsMakeOneRun)
{
    await(controller->setSyncEnabled(true));
    // Removes the requests of the run that enabling made; what is counted next belongs to the two
    // calls.
    server.clearRequests();

    auto first = controller->syncNow();
    auto second = controller->syncNow();
    // The second call is awaited first on purpose: it has to finish along with the shared run, not
    // depend on someone awaiting the first.
    await(std::move(second));
    await(std::move(first));

    EXPECT_EQ(requestsNamed("scope=cold"), 1u);
}

// The run pulls before it pushes: when the server took a push, the next run follows at once to
// bring down what the server changed besides the actions' own records, and only once.
TEST_F(SyncControllerTest, ARunWhosePushTheServerTookIsFollowedAtOnce)
{
    await(controller->setSyncEnabled(true));
    EXPECT_EQ(timers->nextDue(), clock->now() + 30s) << "the cadence after an idle run";
    queueDayNote("x");
    server.clearRequests();

    await(controller->syncNow());
    EXPECT_EQ(pushCount(), 1u);
    EXPECT_EQ(timers->nextDue(), clock->now()) << "the follow-up";

    timers->runDue();
    settle();
    // One pull belongs to the requested run and one to its follow-up. The follow-up pushes
    // nothing, so it does not call for a third.
    EXPECT_EQ(requestsNamed("scope=cold"), 2u);
    EXPECT_EQ(pushCount(), 1u);
    EXPECT_EQ(timers->nextDue(), clock->now() + 30s) << "then the cadence again";
}

TEST_F(SyncControllerTest, IdleRunsSlowTheCadenceAndProductiveOnesResetIt)
{
    await(controller->setSyncEnabled(true));
    ASSERT_EQ(controller->idleStreak(), 1) << "nothing pulled or pushed";
    for (int expected = 2; expected <= 4; ++expected) {
        server.clearRequests();
        // The wait belongs to the streak reached so far: 60 s after the first idle run, then 120 s
        // and 240 s. Each advance therefore brings exactly one timed run, which raises the streak
        // by one.
        timers->advance(AdaptiveSyncCadence::baseIntervalFor(expected - 1));
        settle();
        EXPECT_EQ(controller->idleStreak(), expected);
        EXPECT_GE(requestsNamed("scope=cold"), 1u) << "a timed run";
    }
    struct Case
    {
        const char *status;
        int streakAfter;
    };
    // Rejections move nothing; a conflict does.
    const Case cases[] = {{"rejected_validation", 5}, {"conflict", 0}};
    // The order of the cases matters: the rejection raises the streak of 4 left by the loop above
    // to 5, and the conflict then brings it from 5 to 0.
    for (const Case &c : cases) {
        queueDayNote("x");
        scriptPush({c.status});
        await(controller->syncNow());
        EXPECT_EQ(controller->idleStreak(), c.streakAfter) << c.status;
    }
}

TEST_F(SyncControllerTest, AServerErrorFailsTheRunAndTheNextGoodRunClearsIt)
{
    await(controller->setSyncEnabled(true));
    // An error answer has still reached the server, so the state is failed and not offline.
    server.route("GET", kFakeDeltaPath, CannedReply::apiError(500, "INTERNAL", "boom"));

    await(controller->syncNow());
    EXPECT_EQ(state(), DeskSyncState::failed);
    EXPECT_TRUE(controller->state().lastFailedAttemptAt);

    // The route set above stays in force until it is replaced, so a good answer is put in its
    // place: an empty last page that ends at the server's current head.
    server.route("GET", kFakeDeltaPath, [this](const test::RecordedRequest &) {
        return CannedReply::data({{"server_time", "2026-03-01T08:30:00Z"},
                                  {"from_cursor", "x"},
                                  {"to_cursor", std::to_string(clinic->headRevision())},
                                  {"has_more", false}});
    });
    await(controller->syncNow());
    EXPECT_EQ(state(), DeskSyncState::synced);
    EXPECT_FALSE(controller->state().lastFailedAttemptAt);
}

TEST_F(SyncControllerTest, AnUnreachableServerIsOfflineAlthoughTheNetworkIsUp)
{
    await(controller->setSyncEnabled(true));
    ASSERT_TRUE(controller->state().lastSuccessfulSyncAt);
    // Only the server goes away; the fake plugin goes on reporting a network, so the offline state
    // can come only from the request itself.
    server.stop();

    await(controller->syncNow());

    EXPECT_EQ(state(), DeskSyncState::offline);
    // The attempt that did not reach the server is the latest word, not the success before it.
    const SyncSnapshot &snapshot = controller->state();
    ASSERT_TRUE(snapshot.lastFailedAttemptAt);
    // The manual clock stands still between the two runs, so both times are equal. The comparison
    // allows the tie, and the state above shows that the failure wins it.
    EXPECT_GE(*snapshot.lastFailedAttemptAt, *snapshot.lastSuccessfulSyncAt);
    EXPECT_EQ(snapshot.healthDetail(*snapshot.lastFailedAttemptAt).split(QLatin1Char('\n')).size(),
              2);
}

// Online means the last request reached the server: a retry while it still does not answer, and
// the network coming back meanwhile, never show the desk online.
TEST_F(SyncControllerTest, WhileTheServerDoesNotAnswerTheDeskStaysOffline)
{
    await(controller->setSyncEnabled(true));
    server.stop();
    await(controller->syncNow());
    ASSERT_EQ(state(), DeskSyncState::offline);

    // Cleared only after the desk is offline, so that the record holds just what the retry and the
    // network events show.
    seen.clear();
    await(controller->syncNow());
    plugin.changeKinds({"none"});
    QCoreApplication::processEvents();
    plugin.changeKinds({"wifi"});
    settle();

    EXPECT_EQ(state(), DeskSyncState::offline);
    // Nothing else was ever shown meanwhile (a run claiming online would have been seen).
    for (const DeskSyncState shown : seen)
        EXPECT_EQ(shown, DeskSyncState::offline) << int(shown);
}

// A request that does not reach the server turns the desk offline at once, also while a run
// still waits for its own answer; the run's answer reaching the desk turns it online again.
TEST_F(SyncControllerTest, ARequestThatFailsMidRunShowsTheDeskOfflineAtOnce)
{
    await(controller->setSyncEnabled(true));
    ASSERT_EQ(state(), DeskSyncState::synced);
    // One latch tells the test that the pull has reached the server, the other holds its answer
    // back until the test releases it.
    test::RequestLatch pulling;
    test::RequestLatch released;
    clinic->setRequestGate([&](const test::RecordedRequest &request) {
        if (request.path == kFakeDeltaPath) {
            pulling.arrive();
            released.waitFor(1);
        }
    });
    server.route("GET", "/v1/desk/probe", CannedReply::dropped());

    auto run = controller->syncNow();
    // qWaitFor keeps the event loop turning while it waits; a plain blocking wait would stop the
    // client from sending the very request it waits for.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return pulling.arrivals() == 1; }, navira::testing::kHangLimitMs));
    EXPECT_EQ(state(), DeskSyncState::pending);
    // The probe goes through the shared client, so its dropped connection is reported by the
    // interceptor while the pull is still held.
    const auto probe = testing::runToEnd(client->send(http::Request::get("/desk/probe")));
    ASSERT_TRUE(probe.failure);
    EXPECT_TRUE(controller->isRunInFlight());
    EXPECT_EQ(state(), DeskSyncState::offline);
    EXPECT_TRUE(controller->state().lastFailedAttemptAt);

    // The release must come before the run is awaited, or both would wait for each other.
    released.arrive();
    await(std::move(run));
    // The gate refers to latches that live in this test only, so it is removed before they go out
    // of scope and a later request could call it.
    clinic->setRequestGate({});
    EXPECT_EQ(state(), DeskSyncState::synced);
    EXPECT_FALSE(controller->state().lastFailedAttemptAt);
}

TEST_F(SyncControllerTest, TheNetworkComingBackRunsAtOnceAndReconcilesAgain)
{
    await(controller->setSyncEnabled(true));
    const QString failed = queueDayNote("waiting");
    // The row waits 900 s for its retry, so an ordinary run at this moment would leave it alone.
    db::SyncOutboxCompanion wait;
    wait.status = QStringLiteral("failed");
    wait.nextRetryAt = clock->now() + 900s;
    setRow(failed, wait);

    networkDown();
    EXPECT_EQ(state(), DeskSyncState::offline);
    EXPECT_EQ(timers->activeCount(), 1u) << "the cadence timer is cancelled";

    struct Case
    {
        std::chrono::seconds away;
        bool stale;
    };
    // Exactly 900 seconds is still fresh.
    for (const Case c : {Case{899s, false}, Case{901s, true}}) {
        // The first case uses the loss of network above; its return ended that, so the second case
        // needs a loss of its own. The clock stands still during runs, so each absence is also the
        // age of the last success.
        if (c.away == 901s)
            networkDown();
        seen.clear();
        server.clearRequests();
        clock->advance(c.away);
        plugin.changeKinds({"ethernet"});
        settle();
        // Stale appears only between the return of the network and the end of the run, so it is
        // looked for among the recorded states.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), DeskSyncState::stale) > 0, c.stale)
            << c.away.count();
        // Both absences are shorter than an hour, yet each return reconciles: regaining the
        // network overrides the hourly limit.
        EXPECT_EQ(requestsNamed("scope=reconcile"), 1u) << c.away.count();
        EXPECT_EQ(state(), DeskSyncState::synced);
    }
    EXPECT_EQ(row(failed)->status, QStringLiteral("accepted")) << "its retry wait was lifted";
}

TEST_F(SyncControllerTest, ARevocationDisablesSync)
{
    await(controller->setSyncEnabled(true));
    clinic->revokeDevice(workstation.deviceId, true);

    // The run learns of the revocation from the server's answer, calls the revocation handler once
    // and leaves sync disabled, so the request further down sends nothing.
    await(controller->syncNow());

    EXPECT_EQ(revocations, 1);
    EXPECT_FALSE(controller->isSyncEnabled());
    EXPECT_EQ(timers->activeCount(), 1u) << "no cadence timer";
    server.clearRequests();
    await(controller->syncNow());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SyncControllerTest, AChangedAccessHandsOverToTheSignIn)
{
    await(controller->setSyncEnabled(true));
    clinic->setAccessChanged(true);

    // One run has three effects here: the sign-in callback is called, the mirror is told that it
    // needs a new bootstrap, and sync is switched off.
    await(controller->syncNow());

    EXPECT_EQ(signInsRequired, 1);
    EXPECT_EQ(mirror->bootstrapsRequired, 1);
    EXPECT_FALSE(controller->isSyncEnabled());
}

TEST_F(SyncControllerTest, OpenConflictsWithPendingRowsShowAsConflict)
{
    await(controller->setSyncEnabled(true));
    addConflict("k-1", "a-1");
    // The run itself succeeds, but an open conflict takes precedence over synced in the shown
    // state.
    await(controller->syncNow());
    EXPECT_EQ(state(), DeskSyncState::conflict);
    EXPECT_EQ(controller->state().openConflictCount, 1);
}

}  // namespace
}  // namespace navira

namespace navira {
namespace {

// --- end to end: faults of the push, the back-off ladder and the requeue on enabling -----------

TEST_F(SyncControllerTest, AFaultyPushEndsItsRunOrCostsItsBatchAWait)
{
    await(controller->setSyncEnabled(true));
    struct Case
    {
        test::PushFault fault;
        std::size_t pushes;
        int acceptedInRun;
    };
    // A retry or a missing verdict ends the run after its batch; a 503 costs only that batch.
    const Case cases[] = {
        {test::PushFault::RetryLater, 1, 0},
        {test::PushFault::MissingResult, 1, 24},
        {test::PushFault::ServiceUnavailable, 2, 5},
    };
    for (const Case &c : cases) {
        // Thirty notes make a batch of 25 and one of 5. A missing verdict settles 24 of the first
        // batch and stops there; a 503 fails all 25 and still lets the other 5 through; a retry
        // answer settles none and sends no second batch.
        std::vector<QString> ids;
        for (int i = 0; i < 30; ++i)
            ids.push_back(queueDayNote("x"));
        server.clearRequests();
        clinic->failNextPush(c.fault);

        await(controller->syncNow());

        EXPECT_EQ(pushCount(), c.pushes) << int(c.fault);
        int accepted = 0;
        for (const QString &id : ids)
            accepted += row(id)->status == u"accepted" ? 1 : 0;
        EXPECT_EQ(accepted, c.acceptedInRun) << int(c.fault);
        // Index 24 is the last note of the first batch, the one row that fails under all three
        // faults. Its first wait is 1 s.
        EXPECT_EQ(row(ids[24])->status, QStringLiteral("failed")) << int(c.fault);
        EXPECT_EQ(row(ids[24])->nextRetryAt, clock->now() + 1s) << int(c.fault);

        // Once the wait is over everything goes, a missing verdict as a replay of what the
        // server already applied.
        clock->advance(1s);
        await(controller->syncNow());
        for (const QString &id : ids)
            EXPECT_EQ(row(id)->status, QStringLiteral("accepted")) << int(c.fault);
    }
}

TEST_F(SyncControllerTest, RetriesClimbTheLadderUntilTheThirtySecondAttemptBlocks)
{
    await(controller->setSyncEnabled(true));
    const QString id = queueDayNote("stubborn");
    // The wait after attempt n is entry n - 1, and the last entry repeats: attempt 5 waits 300 s,
    // and attempts 6 to 31 wait 900 s each.
    const std::chrono::seconds ladder[] = {1s, 5s, 15s, 60s, 300s, 900s};
    for (int attempt = 1; attempt <= 32; ++attempt) {
        // Odd attempts get a retry answer and even ones a 503, which shows that both kinds of
        // failure climb the same ladder and share one attempt count.
        clinic->failNextPush(attempt % 2 ? test::PushFault::RetryLater
                                         : test::PushFault::ServiceUnavailable);
        await(controller->syncNow());
        const auto stored = row(id);
        ASSERT_EQ(stored->attemptCount, attempt);
        if (attempt == 32) {
            EXPECT_EQ(stored->status, QStringLiteral("blocked"));
            break;
        }
        ASSERT_EQ(stored->status, QStringLiteral("failed")) << attempt;
        ASSERT_EQ(*stored->nextRetryAt - clock->now(), Duration(ladder[std::min(attempt - 1, 5)]))
            << attempt;
        // A row is due at the very instant of its retry time, so moving the clock exactly there is
        // enough for the next run to send it.
        clock->set(*stored->nextRetryAt);
    }
    server.clearRequests();
    await(controller->syncNow());
    EXPECT_EQ(pushCount(), 0u) << "a blocked row waits for the user";

    // Switching sync off and on again stands for the user's step: enabling puts the blocked row
    // back in the queue and its run pushes it, now without a fault.
    await(controller->setSyncEnabled(false));
    await(controller->setSyncEnabled(true));

    EXPECT_EQ(row(id)->status, QStringLiteral("accepted")) << "enabling requeued it";
}

}  // namespace
}  // namespace navira
