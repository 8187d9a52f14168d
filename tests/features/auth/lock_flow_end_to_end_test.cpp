// The workstation's lock and its start-up sync together, end to end: the provider graph the desk
// builds at start-up over its own encrypted mirror in a temporary folder, the real client over
// HTTP against the fake clinic server on 127.0.0.1, a manual clock and manual timers. The lock
// screen's steps go through the desk's own lock events and every lock-state change reaches the
// start-up sync coordinator the way the root view hands it over. Tokens are compared, never
// printed.

#include "app/desk_lock_binding.h"
#include "core/bootstrap/desktop_bootstrap_providers.h"
#include "core/config/secret_store.h"
#include "core/db/local_database_providers.h"
#include "core/db/tables/all_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/network/api_client_providers.h"
#include "core/screen/desk_feature_registry.h"
#include "core/session/session_providers.h"
#include "core/session/session_records.h"
#include "core/sync/outbox_draft.h"
#include "core/sync/outbox_providers.h"
#include "core/sync_engine/sync_engine_providers.h"
#include "core/time/clinic_time_providers.h"
#include "features/auth/application/desktop_startup_sync_coordinator.h"
#include "features/auth/application/lock_controller_providers.h"
#include "foundation/time/clock.h"
#include "foundation/time/manual_timer_source.h"
#include "support/database/temp_folder.h"
#include "support/fake_clinic_server/fake_clinic.h"
#include "support/fake_clinic_server/fake_clinic_server.h"
#include "support/platform/platform_fakes.h"
#include "support/task_outcome.h"

#include "held_answers.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace navira {
namespace {

namespace sr = session_records;
using testing::pumpUntil;
using testing::waitForTask;

constexpr char kFlowAppVersion[] = "2.0.0+8";
// One PIN serves setPin() and unlockWithPin(); the second can only succeed with the value the
// first has stored.
constexpr char kFlowPin[] = "482913";
// The paths carry the /v1 that startDesk() puts into the client's base address, because the server
// records the whole path. Change both together: with a path that matches no request, the checks
// for zero requests would pass without testing anything.
constexpr char kFlowRegisterPath[] = "/v1/auth/devices";
constexpr char kFlowRefreshPath[] = "/v1/auth/refresh";
constexpr char kFlowBootstrapPath[] = "/v1/desktop/offline/bootstrap";
constexpr char kFlowPushPath[] = "/v1/desktop/offline/push";

// One run of the desk: the container as desk start-up fills it, the lock events the root view is
// given, and the root view's part in following the lock state. Destroyed, it leaves only what
// the files (the mirror, the secure storage) hold.
struct RunningDesk
{
    // Members are destroyed in reverse order, so the container, declared first, outlives the
    // subscriptions, the events and the owner that were made from it or follow its providers.
    state::ProviderContainer container;
    DeskFeatureRegistry features;
    // Ends the lock events still under way when the desk goes, as the root view does.
    QObject owner;
    app::DeskLockEvents events;
    // The last state handed to show(); empty until the first one, which therefore has no earlier
    // lock flag to compare with.
    std::optional<LockState> shown;
    state::Subscription lockFollower;
    state::Subscription syncFollower;
    // The listener in startDesk() adds an entry only when the activity differs from the last one.
    // Pulling, pulling, idle is kept as pulling, idle, so pullsRaised() counts stretches of
    // downloading and not snapshots. The list runs for the whole life of this desk.
    std::vector<DeskSyncActivity> activities;
    // Unlocks handed to the coordinator.
    int unlocks = 0;

    LockController &lock() { return container.notifier(lockControllerProvider); }
    const LockState &lockState() { return lock().state(); }
    SyncController &sync() { return container.notifier(syncControllerProvider); }
    DesktopStartupSyncCoordinator &coordinator()
    {
        return *container.read(desktopStartupSyncCoordinatorProvider);
    }
    std::shared_ptr<db::LocalDatabase> database()
    {
        return container.read(db::localDatabaseProvider);
    }

    // The root view's turn on a new lock state: an equal state is no change; locks and unlocks
    // go to the start-up sync coordinator.
    void show(const LockState &state)
    {
        if (shown && *shown == state)
            return;
        const std::optional<bool> previousLocked
            = shown ? std::optional<bool>(shown->isLocked) : std::nullopt;
        // Stored before the events are called, so a state change that comes back into show()
        // during the call is compared with this state and not with the one before it. It is also
        // stored when the lock flag has not changed, as with a new phase on a locked desk.
        shown = state;
        if (!app::isLockOrUnlock(previousLocked, state.isLocked))
            return;
        // Only unlocks count: going from locked to unlocked adds 1, a lock adds 0. unlockWithPin()
        // waits for this number to rise.
        unlocks += state.isLocked ? 0 : 1;
        events.lockOrUnlock(state);
    }

    // Nothing under way: no unlock run, no sync run, no lock event being checked.
    bool quiet()
    {
        // The three flags belong to different objects, so one of them being clear says nothing
        // about the others. Quiet does not mean that sync is on; a case that needs sync waits for
        // isSyncEnabled() as well.
        return !coordinator().isRunUnderWay() && !sync().isRunInFlight() && !lockState().isBusy;
    }
    int pullsRaised() const
    {
        return int(std::count(activities.begin(), activities.end(), DeskSyncActivity::pulling));
    }
};

// The fixture owns what outlasts a single desk: the platform fakes with their secure storage, the
// folder of the mirror, the server and the clock. The desk on top can be thrown away and rebuilt
// over them, which is how a restart is played.
class LockFlowEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The demo clinic's tokens and snapshots are dated by the server's own clock.
        // Mid-morning at the clinic whatever the hour of the machine.
        const test::ShiftedServerClock serverClock = test::serverClockFromClinicMinute(11 * 60);
        // The desk's clock starts at the server's own start time, 11 * 60 = minute 660 or 11:00 at
        // the clinic, so the expiry times the server hands out make sense to the desk.
        clock->set(Instant::fromMillis(serverClock.start.time_since_epoch().count()));
        // Started before the desk, because startDesk() reads the server's base address into the
        // client settings.
        ASSERT_TRUE(server.start());
        test::FakeClinicOptions options;
        options.clock = serverClock.now;
        clinic = std::make_unique<test::FakeClinic>(server, std::move(options));
        startDesk();
    }

    void TearDown() override
    {
        // The gate comes off first so that no further request is held, then the answers already
        // held are let go. stopDesk() waits for the desk to be quiet, and a run still waiting for
        // a held answer would keep it from getting there. The server stops last, as the desk may
        // need it to finish.
        clinic->setRequestGate({});
        if (held)
            held->release();
        stopDesk();
        server.stop();
    }

    // Builds every object afresh over the files on disk, as a start of the application does.
    void startDesk(const std::function<void(state::ProviderContainer &)> &testOverrides = {})
    {
        // The new desk is stored in the fixture before anything is wired, so overrides and
        // listeners that reach it through the fixture find this one. A desk already running has to
        // be ended with stopDesk() first, which also closes its database.
        desk = std::make_unique<RunningDesk>();
        state::ProviderContainer &container = desk->container;
        container.overrideWithValue(platformChannelsProvider, &channels);
        registerDeskFeatures(desk->features);
        desk->features.setUpProviders(container);

        container.overrideWithValue(
            apiClientSettingsProvider,
            ApiClientSettings{QUrl(QString::fromStdString(server.baseUrl() + "/v1")),
                              QByteArray(kFlowAppVersion),
                              QStringLiteral("reception-desk-1")});
        db::LocalDatabaseEnvironment environment;
        environment.secureStorage = createSecretStore(channels);
        // The same folder is given at each start, so a restarted desk opens the mirror the
        // previous one left.
        environment.supportFolder = [path = folder.path()] {
            return path;
        };
        environment.clock = clock;
        container.overrideWithValue(db::localDatabaseEnvironmentProvider, environment);
        // The same clock object goes to the database environment and to the provider, so one
        // clock->set() in a case moves the time for both.
        container.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(clock));
        container.overrideWithValue(timerSourceProvider, std::shared_ptr<TimerSource>(timers));
        // A case's own overrides come after the standard ones and before the lock events and the
        // controllers are first asked for, so what is built from here on sees them.
        if (testOverrides)
            testOverrides(container);

        desk->events = app::deskLockEvents(container, &desk->owner);
        // Listening starts before the first lock state is shown, so activity caused by that state
        // is recorded too. The bare pointer stays good because the desk lives on the heap and
        // holds the subscription itself.
        desk->syncFollower = container.listen(
            syncControllerProvider, [d = desk.get()](const SyncSnapshot &snapshot) {
                if (d->activities.empty() || d->activities.back() != snapshot.activity)
                    d->activities.push_back(snapshot.activity);
            });
        // The root view shows the controller's state from the start and follows every change.
        desk->show(desk->lockState());
        desk->lockFollower = container.listen(
            lockControllerProvider, [d = desk.get()](const LockState &state) { d->show(state); });
        // A case may begin only once the controller has decided from the stored entries which
        // phase to open with; settle() then lets whatever that decision started come to an end.
        waitForTask(desk->lock().startupDecided());
        settle();
    }

    void stopDesk()
    {
        if (!desk)
            return;
        settle();
        // The coordinator is paused before the sync controller, so no unlock run is left to ask
        // for sync while that is being drained. The database is closed after both, when nothing
        // should be writing, and before the next desk opens the same files.
        waitForTask(desk->coordinator().pauseAndDrain());
        waitForTask(desk->sync().pauseAndDrain());
        waitForTask(desk->database()->close());
        desk.reset();
    }

    // The new desk gets the standard providers only; overrides passed to an earlier startDesk()
    // are not carried over.
    void restartDesk()
    {
        stopDesk();
        startDesk();
    }

    void settle()
    {
        pumpUntil([&] { return desk->quiet(); });
    }

    // --- the lock screen's steps ----------------------------------------------------------------
    const LockState &lockState() { return desk->lockState(); }
    LockScreenEvents &screen() { return desk->events.screen; }

    void awaitPhase(LockPhase phase)
    {
        // The phase alone is not enough: it may already show while the event that led to it is
        // still being worked on, and the next step should not start in the middle of that.
        pumpUntil([&] { return lockState().phase == phase && !lockState().isBusy; });
    }

    // Fits only a workstation without a set-up, since it waits for the clinic choice. Where a
    // set-up is already stored the same sign-in leads to pinForExistingSetup, so such a case calls
    // the screen itself and waits for that phase.
    void signInWithPassword()
    {
        screen().loginWithPassword(QString::fromStdString(clinic->administrator().phone),
                                   QString::fromLatin1(test::kDemoPassword));
        awaitPhase(LockPhase::setupClinic);
    }

    // The steps below say whether they got where they lead; the case stops where one did not.
    static ::testing::AssertionResult reached(const char *step)
    {
        // awaitPhase() returns nothing, so a wait that failed is known only from the fatal failure
        // recorded on the running test. An earlier fatal failure in the same test counts here too.
        if (HasFatalFailure())
            return ::testing::AssertionFailure() << "did not get past " << step;
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult signInWithCode()
    {
        // The same identifier must go with the request for the code and with the code itself. This
        // way in has one more phase than the password: an offline password is collected before the
        // clinic choice.
        const QString identifier = QString::fromStdString(clinic->administrator().email);
        if (!waitForTask(screen().sendLoginOtp(identifier)))
            return ::testing::AssertionFailure() << "no code was sent";
        screen().loginWithOtp(identifier, QString::fromLatin1(test::kDemoOneTimeCode));
        awaitPhase(LockPhase::collectOfflinePasswordAfterOtp);
        if (auto got = reached("the code"); !got)
            return got;
        screen().saveOfflinePasswordAfterOtp(QString::fromLatin1(test::kDemoPassword));
        awaitPhase(LockPhase::setupClinic);
        return reached("the offline password");
    }

    // Chooses the clinic and its first location after a sign-in; the PIN step is next.
    ::testing::AssertionResult chooseClinicAndLocation()
    {
        if (lockState().clinicOptions.size() != 1u)
            return ::testing::AssertionFailure()
                   << lockState().clinicOptions.size() << " clinics offered, not one";
        screen().chooseClinic(lockState().clinicOptions[0]);
        awaitPhase(LockPhase::setupLocation);
        if (auto got = reached("the clinic"); !got)
            return got;
        if (lockState().locationOptions.empty())
            return ::testing::AssertionFailure() << "no location offered";
        screen().chooseLocation(lockState().locationOptions[0]);
        // Checked without waiting, unlike the clinic: the choice of a location has taken effect
        // when the call returns.
        if (lockState().phase != LockPhase::setupPin)
            return ::testing::AssertionFailure() << "the location did not lead to the PIN";
        return ::testing::AssertionSuccess();
    }

    // Sets the PIN; the workstation unlocks and its first run starts.
    ::testing::AssertionResult setPin()
    {
        // Returns as soon as the workstation is unlocked and does not wait for the first run.
        // Cases that hold the download or lock in the middle of it depend on that; the others wait
        // for sync themselves.
        const auto setup = waitForTask(screen().finalizeSetupPin(QString::fromLatin1(kFlowPin)));
        if (!setup.has_value())
            return ::testing::AssertionFailure() << "the PIN was not set";
        if (lockState().isLocked)
            return ::testing::AssertionFailure() << "the workstation is still locked";
        return ::testing::AssertionSuccess();
    }

    // Signed in, set up and unlocked by password, with the first bootstrap written and sync on.
    ::testing::AssertionResult setUpAndUnlock()
    {
        signInWithPassword();
        if (auto got = reached("the sign-in"); !got)
            return got;
        if (auto chosen = chooseClinicAndLocation(); !chosen)
            return chosen;
        if (auto set = setPin(); !set)
            return set;
        // Both conditions are needed. The desk can be quiet before the first run has got going,
        // and sync can be on while that run is still finishing.
        pumpUntil([&] { return desk->sync().isSyncEnabled() && desk->quiet(); });
        return reached("the first run");
    }

    // Settles after the lock, so it must not be used while an answer is held or from inside a run:
    // it would wait for the very work that cannot go on. Those cases call events.lock() directly.
    void lockDesk()
    {
        desk->events.lock();
        settle();
    }

    // Unlocks with the PIN; the unlock run has ended when this returns.
    void unlockWithPin()
    {
        // Waits for a further unlock to be handed over and not for an unlocked state. When the
        // renewal is refused the desk locks again during the unlock run, and a wait for the state
        // could miss the short time in between.
        const int before = desk->unlocks;
        screen().verifyPinForOnlineUser(QString::fromLatin1(kFlowPin));
        pumpUntil([&] { return desk->unlocks > before; });
        settle();
    }

    // Holds every answer to the path from now on, until released.
    testing::HeldAnswers &holdAnswersTo(const char *path)
    {
        held = std::make_unique<testing::HeldAnswers>(path);
        // The gate sees each request and leaves it to HeldAnswers to pick out its path. It keeps
        // only a bare pointer, so the fixture owns the object and TearDown() removes the gate
        // before releasing it.
        clinic->setRequestGate(
            [gate = held.get()](const test::RecordedRequest &request) { gate->pass(request); });
        return *held;
    }

    // --- what the server and the files hold ---------------------------------------------------
    std::size_t requestsTo(const std::string &path) const
    {
        return testing::recordedRequestsTo(server, path).size();
    }
    // Negative when the path was not asked for, so a caller checks for at least 0 before comparing
    // the order of two requests.
    int firstIndexOf(const std::string &path) const
    {
        return testing::firstRequestIndex(server, path);
    }

    template<typename Table>
    auto rowsOf()
    {
        // Reads through the running desk's own database, so a desk must be up; after a restart it
        // shows what the files kept.
        return waitForTask(
            desk->database()->read([](sql::Connection &c) { return db::select<Table>(c); }));
    }

    // Looks straight into the fake secure storage and not at the controller, so it tells what a
    // restart would find, whatever the desk still has in memory.
    bool stored(const char *entry) const { return fakes.secureStorage.values.count(entry) > 0; }
    std::optional<AuthSession> storedSession()
    {
        return waitForTask(desk->container.read(authSessionStoreProvider)->read());
    }

    // What a first unlock leaves: the mirror written, the device's connection active, sync on.
    void expectBootstrappedAndSyncing()
    {
        EXPECT_FALSE(rowsOf<db::PatientsTable>().empty());
        EXPECT_FALSE(rowsOf<db::AppointmentsTable>().empty());
        const auto connections = rowsOf<db::ClinicConnectionsTable>();
        // Fatal because the row is read next. Inside a helper this ends only the helper, and the
        // calling case goes on.
        ASSERT_EQ(connections.size(), 1u);
        EXPECT_TRUE(connections[0].isActive);
        ASSERT_TRUE(lockState().setup.has_value());
        EXPECT_EQ(connections[0].locationId, lockState().setup->locationId);
        EXPECT_TRUE(desk->sync().isSyncEnabled());
    }

    platform::PlatformChannels channels;
    // Takes the channels by reference, so it is declared after them; in the same way the timers
    // below need the clock first. The desk comes after all it uses and is destroyed before it.
    platform::testing::PlatformFakes fakes{channels};
    testing::TempFolder folder;
    test::FakeClinicServer server;
    std::unique_ptr<test::FakeClinic> clinic;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(SystemClock().now());
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>(*clock);
    std::unique_ptr<testing::HeldAnswers> held;
    std::unique_ptr<RunningDesk> desk;
    // Armed by one case to lock the desk from inside the package write; the hook clears it when it
    // fires.
    bool lockInWrite = false;
};

// Both online sign-ins lead through set-up and the PIN to the same first unlock.
struct LockFlowSignInCase
{
    // Becomes part of the test's name, where GoogleTest takes only letters, digits and
    // underscores.
    const char *name;
    bool byCode;
};

const LockFlowSignInCase kLockFlowSignInCases[] = {
    {"password", false},
    {"one_time_code", true},
};

class LockFlowSignInTest :
    public LockFlowEndToEndTest,
    public ::testing::WithParamInterface<LockFlowSignInCase>
{};

TEST_P(LockFlowSignInTest, TheFirstUnlockRegistersAndBootstrapsLaterUnlocksOnlyBootstrap)
{
    EXPECT_EQ(lockState().phase, LockPhase::onlineLogin);
    EXPECT_FALSE(desk->sync().isSyncEnabled());

    if (GetParam().byCode)
        ASSERT_TRUE(signInWithCode());
    else
        signInWithPassword();
    ASSERT_TRUE(chooseClinicAndLocation());
    EXPECT_EQ(requestsTo(kFlowBootstrapPath), 0u) << "nothing is downloaded before the PIN";
    ASSERT_TRUE(setPin());
    pumpUntil([&] { return desk->sync().isSyncEnabled() && desk->quiet(); });

    expectBootstrappedAndSyncing();
    EXPECT_EQ(requestsTo(kFlowRegisterPath), 1u);
    EXPECT_EQ(clinic->deviceIds().size(), 1u);
    EXPECT_EQ(desk->pullsRaised(), 1) << "the first download is shown";
    EXPECT_EQ(desk->activities.back(), DeskSyncActivity::idle);
    // The local connection row takes the device id the server gave out as its own id.
    EXPECT_EQ(rowsOf<db::ClinicConnectionsTable>()[0].id,
              QString::fromStdString(clinic->deviceIds()[0]));

    lockDesk();
    EXPECT_TRUE(lockState().isLocked);
    EXPECT_EQ(lockState().phase, LockPhase::pinForExistingSetup);
    EXPECT_FALSE(desk->sync().isSyncEnabled()) << "sync is off while locked";

    // From here the request counts cover the second unlock alone. The clinic's device list and the
    // desk's activities are not cleared, so an unchanged 1 there means that nothing was added.
    server.clearRequests();
    unlockWithPin();
    pumpUntil([&] { return desk->sync().isSyncEnabled(); });

    EXPECT_FALSE(lockState().isLocked);
    EXPECT_EQ(requestsTo(kFlowRegisterPath), 0u) << "the device is registered once";
    EXPECT_EQ(clinic->deviceIds().size(), 1u);
    EXPECT_EQ(requestsTo(kFlowBootstrapPath), 1u);
    EXPECT_EQ(desk->pullsRaised(), 1) << "a later unlock shows no first download";
    expectBootstrappedAndSyncing();
    EXPECT_EQ(rowsOf<db::DeskInstallationsTable>().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(SignIns,
                         LockFlowSignInTest,
                         ::testing::ValuesIn(kLockFlowSignInCases),
                         [](const auto &info) { return std::string(info.param.name); });

// An unlock with an access token about to expire renews it first; a renewal the server refuses
// asks for an online sign-in and leaves sync off.
struct LockFlowTokenCase
{
    const char *name;
    bool refreshRefused;
};

const LockFlowTokenCase kLockFlowTokenCases[] = {
    {"renewed", false},
    {"refused", true},
};

class LockFlowExpiringTokenTest :
    public LockFlowEndToEndTest,
    public ::testing::WithParamInterface<LockFlowTokenCase>
{};

TEST_P(LockFlowExpiringTokenTest, AnUnlockRenewsATokenExpiringWithinTwoMinutesFirst)
{
    ASSERT_TRUE(setUpAndUnlock());
    lockDesk();
    const auto before = storedSession();
    ASSERT_TRUE(before.has_value() && before->accessExpiresAt.has_value());
    const auto expiresAt = Instant::parseIso(*before->accessExpiresAt);
    ASSERT_TRUE(expiresAt.has_value());
    // Puts the desk 60 seconds before the expiry, inside the two minutes: a token that ends at
    // 12:00:00 is looked at as if it were 11:59:00. It has not run out yet, so the renewal comes
    // from the desk's own look ahead.
    clock->set(*expiresAt - std::chrono::seconds(60));
    // Done after set-up and lock, so that the first refresh to be refused is the one the coming
    // unlock makes.
    if (GetParam().refreshRefused)
        clinic->expireRefreshTokens();
    server.clearRequests();

    unlockWithPin();

    const int refresh = firstIndexOf(kFlowRefreshPath);
    ASSERT_GE(refresh, 0) << "the token is renewed";
    if (!GetParam().refreshRefused) {
        pumpUntil([&] { return desk->sync().isSyncEnabled(); });
        // Also fails when there was no download at all, since a missing path gives a negative
        // index and refresh is at least 0.
        EXPECT_LT(refresh, firstIndexOf(kFlowBootstrapPath)) << "renewed before the download";
        const auto after = storedSession();
        ASSERT_TRUE(after.has_value());
        EXPECT_NE(after->accessToken, before->accessToken);
        EXPECT_EQ(after->activeClinicId, QString::fromStdString(clinic->clinicId()));
        EXPECT_FALSE(lockState().isLocked);
        EXPECT_EQ(requestsTo(kFlowRegisterPath), 0u);
        return;
    }
    // The demand's stored flag is its last step.
    pumpUntil([&] { return stored(sr::kOnlineSignInRequiredFlag) && desk->quiet(); });
    EXPECT_TRUE(lockState().onlineSignInRequired);
    EXPECT_TRUE(lockState().isLocked);
    EXPECT_EQ(lockState().phase, LockPhase::onlineLogin);
    EXPECT_FALSE(desk->sync().isSyncEnabled());
    EXPECT_EQ(requestsTo(kFlowBootstrapPath), 0u);
    EXPECT_FALSE(storedSession().has_value());
    EXPECT_TRUE(stored(sr::kSetupEntry)) << "a refused session keeps the set-up";
}

INSTANTIATE_TEST_SUITE_P(Tokens,
                         LockFlowExpiringTokenTest,
                         ::testing::ValuesIn(kLockFlowTokenCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LockFlowEndToEndTest, ARevokedPushLocksBehindTheNoticeThatOutlivesARestartUntilAcknowledged)
{
    ASSERT_TRUE(setUpAndUnlock());
    const auto connection = rowsOf<db::ClinicConnectionsTable>().at(0);
    // One waiting action gives the sync run something to push. It is written for the connection as
    // it stands before the revocation, and its id is kept to find the same row afterwards.
    const QString actionId = waitForTask(
        desk->container.read(outboxRepositoryProvider)
            ->enqueue(OutboxDraft::createDayNote(
                OutboxDraftScope{
                    connection.clinicId, connection.locationId, connection.id, connection.userId},
                QStringLiteral("local-note-1"),
                QDate(2026, 3, 1),
                QStringLiteral("note"),
                std::nullopt)));
    // The device is revoked while the push is on its way.
    test::FakeClinic *gateClinic = clinic.get();
    // The gate runs before the push is answered, so the desk sends it as a valid device and gets
    // the answer of a revoked one. Requests to other paths pass untouched.
    clinic->setRequestGate([gateClinic](const test::RecordedRequest &request) {
        if (request.path == kFlowPushPath)
            gateClinic->revokeDevice("", false);
    });

    waitForTask(desk->sync().syncNow());
    settle();

    using Outbox = db::SyncOutboxTable;
    const auto rows = rowsOf<Outbox>();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].clientActionId, actionId);
    EXPECT_EQ(rows[0].status, QStringLiteral("rejected"));
    ASSERT_EQ(rowsOf<db::ClinicConnectionsTable>().size(), 1u);
    EXPECT_FALSE(rowsOf<db::ClinicConnectionsTable>()[0].isActive) << "the connection is revoked";
    EXPECT_TRUE(lockState().isLocked);
    EXPECT_TRUE(lockState().deviceRevoked);
    EXPECT_EQ(lockState().phase, LockPhase::onlineLogin);
    EXPECT_FALSE(desk->sync().isSyncEnabled());
    EXPECT_FALSE(stored(sr::kSessionEntry));
    // The entry in secure storage and the header in the running client are separate copies of the
    // sign-in, so both must be gone.
    EXPECT_FALSE(desk->container.read(apiClientProvider)->defaultHeader("Authorization"));
    clinic->setRequestGate({});

    // Taken before the restart, so the start-up and the later acknowledgement are both held to
    // making no request.
    const std::size_t requestsBefore = server.requestCount();
    restartDesk();

    EXPECT_TRUE(lockState().deviceRevoked) << "the notice shows again after a restart";
    EXPECT_EQ(lockState().phase, LockPhase::onlineLogin);
    EXPECT_FALSE(desk->sync().isSyncEnabled());
    EXPECT_EQ(server.requestCount(), requestsBefore) << "without any call to the server";

    screen().acknowledgeDeviceRevocation();
    // The notice going away is not enough, because the tables and entries are read next; the wait
    // also covers the work that empties them.
    pumpUntil([&] { return !lockState().deviceRevoked && desk->quiet(); });

    EXPECT_EQ(lockState().phase, LockPhase::onlineLogin);
    EXPECT_FALSE(lockState().setup.has_value());
    EXPECT_TRUE(rowsOf<db::PatientsTable>().empty());
    EXPECT_TRUE(rowsOf<db::ClinicConnectionsTable>().empty());
    EXPECT_TRUE(rowsOf<Outbox>().empty());
    EXPECT_FALSE(stored(sr::kSessionEntry));
    EXPECT_FALSE(stored(sr::kSetupEntry));
    EXPECT_FALSE(stored(sr::kDeviceRevokedFlag));
    EXPECT_EQ(rowsOf<db::DeskInstallationsTable>().size(), 1u) << "the installation stays";
    EXPECT_EQ(server.requestCount(), requestsBefore);
}

TEST_F(LockFlowEndToEndTest, AnAccessChangeOnADeltaWipesAndAsksForASignIn)
{
    ASSERT_TRUE(setUpAndUnlock());
    // Set after the first bootstrap, so it is the next sync of a working desk that meets it.
    // Unlike a revocation, this empties the mirror without waiting for an acknowledgement and
    // keeps the stored set-up.
    clinic->setAccessChanged(true);

    waitForTask(desk->sync().syncNow());
    pumpUntil([&] { return lockState().onlineSignInRequired && desk->quiet(); });

    EXPECT_TRUE(lockState().isLocked);
    EXPECT_EQ(lockState().phase, LockPhase::onlineLogin);
    EXPECT_FALSE(lockState().deviceRevoked);
    EXPECT_FALSE(desk->sync().isSyncEnabled());
    EXPECT_TRUE(rowsOf<db::PatientsTable>().empty());
    EXPECT_TRUE(rowsOf<db::AppointmentsTable>().empty());
    EXPECT_TRUE(rowsOf<db::ClinicConnectionsTable>().empty());
    // The cursors must go with the rows: one left behind would let a later delta start after data
    // the mirror no longer has.
    EXPECT_TRUE(rowsOf<db::SyncCursorsTable>().empty());
    EXPECT_TRUE(stored(sr::kOnlineSignInRequiredFlag));
    EXPECT_TRUE(stored(sr::kSetupEntry));
}

TEST_F(LockFlowEndToEndTest, ALockWhileTheFirstDownloadIsUnderWayWritesNothing)
{
    signInWithPassword();
    ASSERT_TRUE(chooseClinicAndLocation());
    // Set between the sign-in and the PIN, because the PIN starts the first download.
    testing::HeldAnswers &download = holdAnswersTo(kFlowBootstrapPath);

    ASSERT_TRUE(setPin());
    // One arrival means the request has reached the server and its answer is being held, so the
    // lock below falls within the download.
    pumpUntil([&] { return download.arrivals.arrivals() == 1; });
    desk->events.lock();
    EXPECT_TRUE(lockState().isLocked) << "the lock does not wait for the download";
    download.release();
    settle();

    EXPECT_TRUE(rowsOf<db::PatientsTable>().empty());
    EXPECT_TRUE(rowsOf<db::ClinicConnectionsTable>().empty());
    EXPECT_TRUE(rowsOf<db::SyncCursorsTable>().empty());
    EXPECT_FALSE(desk->sync().isSyncEnabled());
    EXPECT_EQ(desk->activities.back(), DeskSyncActivity::idle);

    // Nothing was written, so no grants either: the next unlock follows an online sign-in,
    // starts over and finishes.
    clinic->setRequestGate({});
    // The set-up survived the lock, so this sign-in goes to the PIN step and skips the choice of
    // clinic and location.
    screen().goToOnlineLogin();
    screen().loginWithPassword(QString::fromStdString(clinic->administrator().phone),
                               QString::fromLatin1(test::kDemoPassword));
    awaitPhase(LockPhase::pinForExistingSetup);
    unlockWithPin();
    pumpUntil([&] { return desk->sync().isSyncEnabled() && desk->quiet(); });
    expectBootstrappedAndSyncing();
    // The run that was cut short had a device at the server already; starting over must not leave
    // a second one.
    EXPECT_EQ(clinic->deviceIds().size(), 1u);
}

TEST_F(LockFlowEndToEndTest, ALockDuringTheWriteKeepsThePackageAndSyncOff)
{
    // The package write's one call-out runs inside the write: the lock arrives there.
    stopDesk();
    startDesk([this](state::ProviderContainer &container) {
        container.overrideWith(desktopBootstrapHooksProvider, [this](state::Ref &) {
            DesktopBootstrapHooks hooks;
            hooks.invalidateOfflineCredential = [this](QString, qint64) -> QCoro::Task<> {
                if (lockInWrite) {
                    // Cleared before the lock so that the hook fires once, and so that the wait
                    // below can tell it has run. The lock is called directly, since settling here
                    // would wait for the write that is itself waiting for this hook.
                    lockInWrite = false;
                    desk->events.lock();
                }
                co_return;
            };
            return hooks;
        });
    });
    signInWithPassword();
    ASSERT_TRUE(chooseClinicAndLocation());
    lockInWrite = true;

    ASSERT_TRUE(setPin());
    // The cleared flag proves that the lock really came inside the write; a quiet desk alone could
    // also mean that the run had not started. Compare the case above: a lock before the write
    // leaves nothing, a lock within it lets the whole package in.
    pumpUntil([&] { return !lockInWrite && desk->quiet(); });

    EXPECT_TRUE(lockState().isLocked);
    EXPECT_FALSE(rowsOf<db::PatientsTable>().empty()) << "the write under way is finished";
    EXPECT_EQ(rowsOf<db::ClinicConnectionsTable>().size(), 1u);
    EXPECT_FALSE(desk->sync().isSyncEnabled());
    EXPECT_EQ(desk->activities.back(), DeskSyncActivity::idle);
}

}  // namespace
}  // namespace navira
