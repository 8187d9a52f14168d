// The start-up sync over real HTTP against the fake clinic server: the real session store, sign-in
// calls, connection API, bootstrap repository, outbox and sync controller, driven by lock states.
// Tokens are compared, never printed.

#include "features/auth/application/desktop_startup_sync_coordinator.h"

#include "core/bootstrap/desktop_bootstrap_providers.h"
#include "core/config/secret_store.h"
#include "core/db/local_database_providers.h"
#include "core/db/tables/desk_tables.h"
#include "core/db/tables/sync_tables.h"
#include "core/errors/desk_error_message.h"
#include "core/network/api_client.h"
#include "core/network/api_client_providers.h"
#include "core/network/wire_protocol.h"
#include "core/session/desk_actor_fixture.h"
#include "core/session/session_providers.h"
#include "core/sync_engine/sync_mirror_adapters.h"
#include "core/time/clinic_time_providers.h"
#include "foundation/platform/connectivity.h"
#include "foundation/time/manual_timer_source.h"
#include "support/fake_clinic_server/fake_clinic.h"
#include "support/fake_clinic_server/fake_clinic_server.h"
#include "support/fake_clinic_server/request_latch.h"

#include "held_answers.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QUrl>

#include <map>

namespace navira {
namespace {

using namespace std::chrono_literals;
using test::CannedReply;
using test::RecordedRequest;
using testing::HeldAnswers;
using testing::pumpUntil;

// One version string goes to the client settings, the transport, the connection API and the
// coordinator, and the first test expects it unchanged in the installation record.
constexpr char kAppVersion[] = "2.0.0+8";
constexpr char kDeviceLabel[] = "reception-desk-1";
// The paths carry the /v1 that serverUrl() puts into the client's base URL, because the tests
// match them against what the server recorded.
constexpr char kRegisterPath[] = "/v1/auth/devices";
constexpr char kRefreshPath[] = "/v1/auth/refresh";
constexpr char kBootstrapPath[] = "/v1/desktop/offline/bootstrap";

// Wires one desk together: the client, the session store and the sync controller are the same
// objects the coordinator uses, so a test signs in, sends lock states and then reads the effects
// from three places: the requests the server recorded, the rows in the local database and the
// counters that the hooks raise. Runs are started by lock() and unlock() or, where a test must act
// in the middle of one, by unlockTask() together with held answers.
class StartupSyncCoordinatorTest : public DeskActorFixture
{
public:
    StartupSyncCoordinatorTest()
    {
        // The demo clinic's snapshots and tokens are dated by the server's own clock.
        // Mid-morning at the clinic whatever the hour of the machine.
        const test::ShiftedServerClock serverClock = test::serverClockFromClinicMinute(11 * 60);
        // The desk clock starts at the instant the server's clock starts, so expiries stamped by
        // the server and times measured by the desk are comparable.
        clock->set(Instant::fromMillis(serverClock.start.time_since_epoch().count()));
        test::FakeClinicOptions options;
        options.clock = serverClock.now;
        clinic = std::make_unique<test::FakeClinic>(server, std::move(options));
        // A fatal gtest assertion cannot be used in a constructor, so a server that does not start
        // is reported by an exception.
        if (!server.start())
            throw std::runtime_error("the fake clinic server could not start");
        sessions = std::make_shared<AuthSessionStore>(
            std::make_shared<platform::SecureStorage>(channels));
        client = makeApiClient(
            ApiClientSettings{
                serverUrl(), QByteArray(kAppVersion), QString::fromLatin1(kDeviceLabel)},
            sessions,
            [this]() -> QCoro::Task<void> {
                ++sessionEnds;
                co_return;
            });
        auth = std::make_shared<AuthRepository>(client, clock);

        DesktopBootstrapHooks bootstrapHooks;
        // Runs inside every package write, before its transaction, and for every permission
        // snapshot of a sync run, which runs only with sync on.
        bootstrapHooks.invalidateOfflineCredential = [this](QString, qint64) -> QCoro::Task<> {
            if (!controller->isSyncEnabled())
                ++packageWrites;
            if (lockOnNextPackageWrite) {
                // Cleared before the lock is awaited, so one arming locks exactly one write and a
                // later write passes normally.
                lockOnNextPackageWrite = false;
                co_await coordinator->onLockStateChanged(lockState(true), *controller);
            }
        };
        bootstrap = std::make_shared<DesktopBootstrapRepository>(database, clock, bootstrapHooks);
        outboxRepo = std::make_shared<OutboxRepository>(database, clock);
        // The engine and the transport must share this writer, as both record push results in the
        // same outbox.
        auto results = std::make_shared<OutboxSyncPushResultWriter>(outboxRepo);
        transport = std::make_shared<DesktopSyncApiTransport>(
            client,
            database,
            std::make_shared<BootstrapSyncMirrorWriter>(bootstrap),
            results,
            QByteArray(kAppVersion),
            clock);
        engine = std::make_shared<SyncEngine>(
            outboxRepo, results, transport, clock, [](bool) -> QCoro::Task<> { co_return; });
        // Time is under the test's control here: the timers follow the manual clock, and the
        // cadence gets the same 0.5 on each call, so no schedule varies from run to run.
        controller = std::make_unique<SyncController>(
            SyncControllerDeps{database,
                               engine,
                               outboxRepo,
                               std::make_shared<DeviceSyncConnectivity>(connectivity),
                               nullptr,
                               clock,
                               timers,
                               AdaptiveSyncCadence([] { return 0.5; }),
                               [] {},
                               []() -> QCoro::Task<> {
                                   co_return;
                               }});
        // Repeated snapshots with an unchanged activity are folded into one entry: idle, idle,
        // pulling, pulling, idle is kept as idle, pulling, idle. The tests can then compare whole
        // sequences and count changes, however often the controller publishes.
        activitySubscription = controller->listen([this](const SyncSnapshot &s) {
            if (activities.empty() || activities.back() != s.activity)
                activities.push_back(s.activity);
        });
        // The controller has to finish initialising before the coordinator can be driven against
        // it.
        await(controller->initialised());

        DesktopStartupSyncDeps deps;
        deps.database = database;
        deps.sessions = sessions;
        deps.auth = auth;
        deps.connection
            = std::make_shared<DesktopConnectionApi>(client, QByteArray(kAppVersion), clock);
        deps.bootstrap = bootstrap;
        deps.client = client;
        deps.appVersion = QByteArray(kAppVersion);
        deps.deviceLabel = QString::fromLatin1(kDeviceLabel);
        deps.clock = clock;
        // The hooks only count. They do not lock the desk, so a test that wants a lock after a
        // refusal has to send it.
        deps.hooks.requireSignIn = [this]() -> QCoro::Task<> {
            ++signInDemands;
            co_return;
        };
        deps.hooks.markDeviceRevoked = [this]() -> QCoro::Task<> {
            ++revocationNotices;
            co_return;
        };
        // Fixes the host user to "reception-pc" on whatever machine the test runs; any other
        // variable reads as empty. The installation record's hash can therefore be compared with a
        // constant.
        deps.environment = [](const char *name) {
            return QString::fromLatin1(name) == QLatin1String("USERNAME")
                       ? QStringLiteral("reception-pc")
                       : QString();
        };
        coordinator = std::make_unique<DesktopStartupSyncCoordinator>(std::move(deps));
    }

    ~StartupSyncCoordinatorTest() override
    {
        // Teardown first opens the way for requests: no new answer is held, and one still held is
        // let go. Without this the drain below would wait for a download that never ends.
        clinic->setRequestGate({});
        if (held)
            held->release();
        // The coordinator is drained before the controller because its run works on the
        // controller, and the server stops last so that requests still under way can be answered.
        await(coordinator->pauseAndDrain());
        await(controller->pauseAndDrain());
        controller->dispose();
        server.stop();
    }

    QUrl serverUrl() const { return QUrl(QString::fromStdString(server.baseUrl() + "/v1")); }
    QString clinicId() const { return QString::fromStdString(clinic->clinicId()); }
    QString locationId() const { return QString::fromStdString(clinic->locationId()); }

    // Signs the receptionist in over HTTP and stores the session as the lock screen does; the
    // access token expires `expiresIn` from now unless none is given (the server's own expiry).
    void signIn(std::optional<std::chrono::seconds> expiresIn = std::nullopt)
    {
        const test::DemoAccount &account = clinic->receptionist();
        const AuthLoginResult result = await(auth->loginWithPassword(
            QString::fromStdString(account.phone), QString::fromLatin1(test::kDemoPassword)));
        AuthSession session;
        session = session.withTokens(result.tokens());
        // The expiry is measured on the desk clock, so signIn(60s) stores a token with one minute
        // left, whatever expiry the server gave. The token itself stays valid at the server.
        if (expiresIn)
            session.accessExpiresAt = (clock->now() + *expiresIn).toIso();
        session.activeClinicId = clinicId();
        session.activeLocationId = locationId();
        await(sessions->save(session));
        // The stored session and the client's header are separate, so both are set here.
        client->setDefaultHeader("Authorization", "Bearer " + result.accessToken.toUtf8());
        // Drops the sign-in request, so later counts and "no request" checks see only what the
        // lock states cause.
        server.clearRequests();
    }

    WorkstationSetup setup() const
    {
        return {clinicId(),
                QStringLiteral("Clinic"),
                locationId(),
                QStringLiteral("Branch"),
                QStringLiteral("pbkdf2$stored"),
                QString::fromStdString(clinic->receptionist().userId)};
    }
    // Locked and unlocked states differ only in `isLocked` and `phase`; both carry the same
    // finished setup, so the coordinator sees the same clinic and user each time.
    LockState lockState(bool locked) const
    {
        LockState state;
        state.isLocked = locked;
        state.phase = locked ? LockPhase::pinForExistingSetup : LockPhase::unlocked;
        state.isBusy = false;
        state.setup = setup();
        return state;
    }
    // Hands back the running task instead of waiting for it, so a test can lock, unlock again or
    // drain while the download is held. The caller must run the task to its end before it checks
    // the outcome.
    QCoro::Task<> unlockTask()
    {
        return coordinator->onLockStateChanged(lockState(false), *controller);
    }
    void unlock() { await(unlockTask()); }
    void lock() { await(coordinator->onLockStateChanged(lockState(true), *controller)); }

    std::vector<RecordedRequest> requestsTo(const std::string &path) const
    {
        return testing::recordedRequestsTo(server, path);
    }
    int firstIndexOf(const std::string &path) const
    {
        return testing::firstRequestIndex(server, path);
    }

    std::vector<db::DeskInstallation> installations()
    {
        return await(database->read(
            [](sql::Connection &c) { return db::select<db::DeskInstallationsTable>(c); }));
    }
    std::vector<db::ClinicConnection> connections()
    {
        return await(database->read(
            [](sql::Connection &c) { return db::select<db::ClinicConnectionsTable>(c); }));
    }
    std::vector<db::SyncCursor> cursors()
    {
        return await(
            database->read([](sql::Connection &c) { return db::select<db::SyncCursorsTable>(c); }));
    }
    // Holds every answer to the path from now on, until released.
    HeldAnswers &holdAnswersTo(const char *path)
    {
        // The gate keeps a plain pointer to this object, so the object has to live as long as the
        // gate is installed; the destructor removes the gate before members are destroyed.
        held = std::make_unique<HeldAnswers>(path);
        clinic->setRequestGate(
            [gate = held.get()](const RecordedRequest &request) { gate->pass(request); });
        return *held;
    }

    // Counts over the whole test, not since the last unlock. Because equal neighbours are folded
    // on recording, each hit is one separate change to pulling.
    int pullsRaised() const
    {
        return int(std::count(activities.begin(), activities.end(), DeskSyncActivity::pulling));
    }

    test::FakeClinicServer server;
    std::unique_ptr<test::FakeClinic> clinic;
    platform::testing::FakeConnectivity connectivityPlugin{channels};
    platform::Connectivity connectivity{channels};
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>(*clock);
    std::shared_ptr<AuthSessionStore> sessions;
    std::shared_ptr<http::HttpClient> client;
    std::shared_ptr<AuthRepository> auth;
    std::shared_ptr<DesktopBootstrapRepository> bootstrap;
    std::shared_ptr<OutboxRepository> outboxRepo;
    std::shared_ptr<DesktopSyncApiTransport> transport;
    std::shared_ptr<SyncEngine> engine;
    std::unique_ptr<SyncController> controller;
    state::Subscription activitySubscription;
    std::vector<DeskSyncActivity> activities;
    std::unique_ptr<DesktopStartupSyncCoordinator> coordinator;
    // Null unless holdAnswersTo() was called, which is why the destructor checks it.
    std::unique_ptr<HeldAnswers> held;
    // Set by a test to have the desk locked from inside the next package write, a moment that
    // cannot be reached from outside.
    bool lockOnNextPackageWrite = false;
    // Package writes seen while sync was off; the hook leaves out calls made with sync on.
    int packageWrites = 0;
    int sessionEnds = 0;
    int signInDemands = 0;
    int revocationNotices = 0;
};

// The three rows walk the fallback: USERNAME wins over USER, an empty USERNAME gives way to "ava",
// and with both empty a hash still comes out rather than an empty string.
TEST(HostUserIdHashTest, HashesTheFirstUserNameTheEnvironmentHas)
{
    struct Case
    {
        const char *username;
        const char *user;
        const char *expected;
    };
    // SHA-256 of "windows:<name>" in padded Base64url.
    const Case cases[] = {
        {"reception-pc", "ava", "P8xI4mRgGTPJyQAYB198Lw4XjFeixljYqqwL97Fj0Z8="},
        {"", "ava", "XupVmlb5-CWwNQKHATzrV3bXFId6oYFNBuJfSTiDqVE="},
        {"", "", "apNI7aHuj7VZOC1Vs1jxiDbaR3iErY908pI47RETgcQ="},
    };
    for (const Case &c : cases) {
        const std::map<std::string, QString> values{{"USERNAME", QString::fromLatin1(c.username)},
                                                    {"USER", QString::fromLatin1(c.user)}};
        // at() throws for a name that is not in the map, so this also fails if the function asks
        // for a variable other than USERNAME or USER.
        const QString hash
            = hostUserIdHash([&](const char *name) { return values.at(std::string(name)); });
        EXPECT_EQ(hash, QString::fromLatin1(c.expected)) << c.username << "/" << c.user;
        // A SHA-256 digest has 32 bytes; Base64 turns each started group of 3 into 4 characters,
        // so 11 groups give 44 with padding.
        EXPECT_EQ(hash.size(), 44);
    }
}

TEST_F(StartupSyncCoordinatorTest, TheFirstUnlockRegistersAndBootstrapsAndLaterOnesReuseTheDevice)
{
    signIn();

    unlock();

    EXPECT_TRUE(controller->isSyncEnabled());
    EXPECT_EQ(activities,
              (std::vector<DeskSyncActivity>{
                  DeskSyncActivity::idle, DeskSyncActivity::pulling, DeskSyncActivity::idle}))
        << "a first bootstrap shows the clinic download";
    const auto installed = installations();
    ASSERT_EQ(installed.size(), 1u);
    const db::DeskInstallation &record = installed.front();
    EXPECT_EQ(record.hostPlatform, QStringLiteral("windows"));
    EXPECT_EQ(record.machineName, QString::fromLatin1(kDeviceLabel));
    EXPECT_EQ(record.hostUserIdHash,
              QStringLiteral("P8xI4mRgGTPJyQAYB198Lw4XjFeixljYqqwL97Fj0Z8="));
    EXPECT_EQ(record.appVersion, QString::fromLatin1(kAppVersion));
    EXPECT_EQ(record.dbSchemaVersion, db::kSchemaVersion);
    EXPECT_EQ(record.createdAt, clock->now());
    const auto registrations = requestsTo(kRegisterPath);
    ASSERT_EQ(registrations.size(), 1u);
    // The device token sent to the server is the installation id kept locally, which ties the
    // registered device to this database.
    EXPECT_EQ(json::parse(registrations[0].body)["device_token"],
              record.installationId.toStdString());
    const auto devices = clinic->deviceIds();
    ASSERT_EQ(devices.size(), 1u);
    const auto connected = connections();
    ASSERT_EQ(connected.size(), 1u);
    // The connection row takes the server's device id as its own id. That id goes into the
    // download's header, and it lets the second unlock below skip registration.
    EXPECT_EQ(connected[0].id.toStdString(), devices[0]);
    EXPECT_TRUE(connected[0].isActive);
    const auto downloads = requestsTo(kBootstrapPath);
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].header(wire::kDeviceIdHeader), devices[0]);
    EXPECT_EQ(packageWrites, 1);

    lock();
    EXPECT_FALSE(controller->isSyncEnabled());
    EXPECT_EQ(coordinator->generation(), 1);
    server.clearRequests();
    // Moves the clock so the two timestamps can be told apart afterwards: `createdAt` must keep
    // the old time while `lastStartedAt` must show the new one.
    advance(90);

    unlock();

    EXPECT_TRUE(controller->isSyncEnabled());
    EXPECT_TRUE(requestsTo(kRegisterPath).empty()) << "the connection row names the device";
    ASSERT_EQ(requestsTo(kBootstrapPath).size(), 1u);
    EXPECT_EQ(requestsTo(kBootstrapPath)[0].header(wire::kDeviceIdHeader), devices[0]);
    EXPECT_EQ(pullsRaised(), 1) << "a later bootstrap is not shown";
    const auto again = installations();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].installationId, record.installationId);
    EXPECT_EQ(again[0].createdAt, record.createdAt);
    EXPECT_EQ(again[0].lastStartedAt, clock->now()) << "touched after the package was written";
    EXPECT_EQ(clinic->deviceIds().size(), 1u);
}

TEST_F(StartupSyncCoordinatorTest, AnAccessTokenIsRenewedOnlyWhenItExpiresWithinTwoMinutes)
{
    struct Case
    {
        std::chrono::seconds expiresIn;
        bool renewed;
    };
    // The limit is 120 seconds, so 119 and 121 test it from both sides. Each pass signs in afresh,
    // which also clears the recorded requests, so the counts below belong to one case.
    const Case cases[] = {{60s, true}, {600s, false}, {119s, true}, {121s, false}};
    for (const Case &c : cases) {
        signIn(c.expiresIn);
        const AuthSession before = await(sessions->read()).value();

        unlock();
        lock();

        const AuthSession after = await(sessions->read()).value();
        EXPECT_EQ(requestsTo(kRefreshPath).size(), c.renewed ? 1u : 0u) << c.expiresIn.count();
        // Only the truth of the comparison reaches gtest. Comparing the tokens directly would
        // print them on failure.
        EXPECT_EQ(after.accessToken != before.accessToken, c.renewed) << c.expiresIn.count();
        EXPECT_EQ(after.activeClinicId, clinicId());
        EXPECT_EQ(after.activeLocationId, locationId());
        if (c.renewed) {
            EXPECT_LT(firstIndexOf(kRefreshPath), firstIndexOf(kBootstrapPath))
                << "renewed before the download";
        }
        EXPECT_EQ(requestsTo(kBootstrapPath).size(), 1u);
        for (const auto &download : requestsTo(kBootstrapPath)) {
            EXPECT_TRUE(download.header("Authorization")
                        == "Bearer " + after.accessToken.toStdString())
                << "the download carries the session's current token";
        }
    }
    EXPECT_EQ(signInDemands, 0);
}

// The missing session is found after the pull has been shown but before an installation record is
// written or a device registered. It counts neither as a refused session nor as a revocation, so
// no hook runs.
TEST_F(StartupSyncCoordinatorTest, WithoutAStoredSessionNothingGoesToTheServer)
{
    unlock();

    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(controller->isSyncEnabled());
    EXPECT_EQ(pullsRaised(), 1);
    EXPECT_EQ(activities.back(), DeskSyncActivity::idle) << "the raised pull is ended";
    EXPECT_EQ(signInDemands + revocationNotices, 0);
    EXPECT_TRUE(installations().empty());
}

TEST_F(StartupSyncCoordinatorTest, ARefusedRefreshEndsTheSessionAndAsksForSignIn)
{
    struct Case
    {
        int status;
        bool signInRequired;
    };
    // A 400, 401 or 403 on the refresh means the session is over: it is deleted and sign-in is
    // demanded. A 500 says nothing about the session, so it is kept and sync merely stays off.
    const Case cases[] = {{400, true}, {401, true}, {403, true}, {500, false}};
    int demands = 0;
    for (const Case &c : cases) {
        // With 60 seconds left the token is inside the two-minute limit, so the unlock must call
        // the refresh before anything else.
        signIn(60s);
        server.route("POST", kRefreshPath, CannedReply::apiError(c.status, "REFUSED", "refused"));

        unlock();

        // The hook's counter is never reset, so the expected total grows along the cases: 1, 2, 3
        // and still 3 after the 500.
        demands += c.signInRequired ? 1 : 0;
        EXPECT_EQ(signInDemands, demands) << c.status;
        EXPECT_EQ(await(sessions->read()).has_value(), !c.signInRequired) << c.status;
        EXPECT_FALSE(controller->isSyncEnabled()) << c.status;
        EXPECT_TRUE(requestsTo(kRegisterPath).empty()) << c.status;
        EXPECT_TRUE(requestsTo(kBootstrapPath).empty()) << c.status;
        lock();
    }
    EXPECT_EQ(revocationNotices, 0);
}

TEST_F(StartupSyncCoordinatorTest, ADownloadStillRefusedAfterTheClientsRefreshIsRepeatedOnceOnly)
{
    signIn();
    // Only the download is refused; refreshes still succeed. The run therefore always holds a
    // fresh token and would go on forever if repeats were not limited.
    server.route("POST", kBootstrapPath, CannedReply::apiError(401, "UNAUTHORIZED", "expired"));

    unlock();

    // Each attempt: the download, its replay after the client's refresh. Between the attempts the
    // coordinator renews the stored session itself.
    EXPECT_EQ(requestsTo(kBootstrapPath).size(), 4u);
    // Two attempts cost one client refresh each, and the coordinator's own renewal between them
    // makes three. The downloads are two attempts of two requests, hence four.
    EXPECT_EQ(requestsTo(kRefreshPath).size(), 3u);
    EXPECT_FALSE(controller->isSyncEnabled());
    // A refused download is not a refused refresh, so the stored session survives and nobody is
    // asked to sign in.
    EXPECT_EQ(signInDemands, 0);
    EXPECT_EQ(packageWrites, 0);
    EXPECT_TRUE(await(sessions->read()).has_value());
}

TEST_F(StartupSyncCoordinatorTest, AnInactiveConnectionTakesTheRevocationPathWithoutACall)
{
    signIn();
    // The row starts inactive with an empty policy, so the policy keys checked below must have
    // been written by the unlock.
    addConnection(
        QStringLiteral("device-old"), clinicId(), QStringLiteral("u"), "{}", false, locationId());

    unlock();

    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(revocationNotices, 1);
    EXPECT_EQ(signInDemands, 0);
    EXPECT_FALSE(controller->isSyncEnabled());
    const auto rows = connections();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].isActive);
    const json::Json policy = json::parse(rows[0].mobilePolicyJson.toStdString());
    // Each fallback is the opposite of the expected value, so a missing key fails the check
    // instead of passing by default.
    EXPECT_EQ(policy.value("device_revoked", false), true);
    EXPECT_EQ(policy.value("wipe_required", true), false);
}

struct ServerVerdictCase
{
    const char *name;
    bool revoked;  // else the access changed
};

class StartupServerVerdictTest :
    public StartupSyncCoordinatorTest,
    public ::testing::WithParamInterface<ServerVerdictCase>
{};

// The first unlock and lock leave a registered device and downloaded data behind, so the verdict
// meets rows it can keep or wipe. A revocation marks the connection and keeps the data; changed
// access empties connections and cursors and demands sign-in.
TEST_P(StartupServerVerdictTest, TheServersVerdictOnTheDownloadLocksTheDesk)
{
    signIn();
    unlock();
    lock();
    ASSERT_EQ(connections().size(), 1u);
    if (GetParam().revoked)
        clinic->revokeDevice("", true);
    else
        clinic->setAccessChanged(true);

    unlock();

    EXPECT_FALSE(controller->isSyncEnabled());
    EXPECT_EQ(revocationNotices, GetParam().revoked ? 1 : 0);
    EXPECT_EQ(signInDemands, GetParam().revoked ? 0 : 1);
    const auto rows = connections();
    if (GetParam().revoked) {
        ASSERT_EQ(rows.size(), 1u) << "a revocation deletes nothing";
        EXPECT_FALSE(rows[0].isActive);
        const json::Json policy = json::parse(rows[0].mobilePolicyJson.toStdString());
        // Here the policy asks for a wipe, yet the rows are still present: this path records the
        // request and leaves the data in place.
        EXPECT_EQ(policy.value("wipe_required", false), true);
        EXPECT_FALSE(cursors().empty());
    } else {
        EXPECT_TRUE(rows.empty()) << "the local data is wiped";
        EXPECT_TRUE(cursors().empty());
    }
    EXPECT_EQ(installations().size(), 1u) << "the installation record survives";
}

// The case name becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Verdicts,
                         StartupServerVerdictTest,
                         ::testing::Values(ServerVerdictCase{"DeviceRevoked", true},
                                           ServerVerdictCase{"AccessChanged", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StartupSyncCoordinatorTest, WithTheNetworkDownSyncStaysOffUntilTheNextUnlock)
{
    signIn();
    // A port nothing listens on any more: every connection is refused.
    test::FakeClinicServer gone;
    // Starting the server and stopping it again yields a port that was really free, so the
    // connection fails at once instead of running into a timeout.
    ASSERT_TRUE(gone.start());
    const QUrl unreachable(QString::fromStdString(gone.baseUrl() + "/v1"));
    gone.stop();
    client->setBaseUrl(unreachable);

    unlock();

    EXPECT_FALSE(controller->isSyncEnabled());
    EXPECT_EQ(pullsRaised(), 1);
    EXPECT_EQ(activities.back(), DeskSyncActivity::idle) << "ended on failure too";
    EXPECT_EQ(signInDemands + revocationNotices, 0);
    EXPECT_EQ(packageWrites, 0);

    client->setBaseUrl(serverUrl());
    // The server is reachable again, but sync is still off, so even an explicit sync request sends
    // nothing. Only a new unlock starts the coordinator's run.
    await(controller->syncNow());
    EXPECT_FALSE(controller->isSyncEnabled()) << "the network's return enables nothing";
    EXPECT_TRUE(server.requests().empty());

    lock();
    unlock();

    EXPECT_TRUE(controller->isSyncEnabled());
    EXPECT_EQ(packageWrites, 1);
}

TEST_F(StartupSyncCoordinatorTest, ASecondUnlockWaitsForTheOvertakenFirstAndThenWrites)
{
    signIn();
    HeldAnswers &held = holdAnswersTo(kBootstrapPath);

    QCoro::Task<> first = unlockTask();
    // The lock must come after the download has reached the server; earlier, it would overtake the
    // run at another step and the test would prove something else.
    pumpUntil([&] { return held.arrivals.arrivals() == 1; });
    lock();  // done while the download is still held: a lock never waits for the network
    EXPECT_FALSE(controller->isSyncEnabled());
    QCoro::Task<> second = unlockTask();
    EXPECT_TRUE(coordinator->isRunUnderWay());

    // One release also lets the second run's download through: arrivals reach 2 without another
    // call.
    held.release();
    // Running the second task to its end brings the first along, because the second waits for it
    // before starting its own run.
    const auto secondEnd = testing::runToEnd(std::move(second));
    const auto firstEnd = testing::runToEnd(std::move(first));

    EXPECT_FALSE(firstEnd.failure);
    EXPECT_FALSE(secondEnd.failure);
    EXPECT_EQ(held.arrivals.arrivals(), 2u) << "the second run downloads after the first";
    EXPECT_EQ(packageWrites, 1) << "the overtaken run writes nothing";
    EXPECT_TRUE(controller->isSyncEnabled());
    EXPECT_FALSE(coordinator->isRunUnderWay());
}

TEST_F(StartupSyncCoordinatorTest, AnUnlockWaitingForARunThatFailsStartsNothing)
{
    signIn();
    HeldAnswers held(kBootstrapPath);
    // A route is used instead of the gate because the request must be both held and then answered
    // with a 503. The handler borrows the local `held`, so both tasks are finished before it goes
    // out of scope.
    server.route("POST", kBootstrapPath, [&](const RecordedRequest &request) {
        held.pass(request);
        return CannedReply::apiError(503, "UNAVAILABLE", "down");
    });
    QCoro::Task<> first = unlockTask();
    pumpUntil([&] { return held.arrivals.arrivals() == 1; });
    lock();
    QCoro::Task<> second = unlockTask();

    held.release();
    const auto secondEnd = testing::runToEnd(std::move(second));
    const auto firstEnd = testing::runToEnd(std::move(first));

    EXPECT_FALSE(firstEnd.failure) << "a run's own failure ends in its reaction";
    // The two tasks end differently on the same 503: the run that met it has dealt with it, while
    // the unlock that was only waiting passes it on to its caller.
    EXPECT_EQ(httpStatusOf(secondEnd.failure), 503) << "the waiting unlock ends with it";
    EXPECT_EQ(held.arrivals.arrivals(), 1u) << "and starts no run of its own";
    EXPECT_FALSE(controller->isSyncEnabled());
    EXPECT_EQ(signInDemands + revocationNotices, 0);
}

TEST_F(StartupSyncCoordinatorTest, ALockDuringThePackageWriteKeepsThePackageAndSyncOff)
{
    signIn();
    // The lock arrives once the write has begun, so it can no longer prevent the package; what it
    // must still prevent is sync being switched on afterwards.
    lockOnNextPackageWrite = true;

    unlock();

    EXPECT_FALSE(controller->isSyncEnabled());
    const auto rows = connections();
    ASSERT_EQ(rows.size(), 1u) << "the package is written completely";
    EXPECT_TRUE(rows[0].isActive);
    EXPECT_FALSE(cursors().empty());

    // No lock() is needed in between, since the hook has already delivered the locked state during
    // the first write.
    unlock();

    EXPECT_TRUE(controller->isSyncEnabled()) << "the next unlock runs again from the start";
    // Both writes are counted because sync was off when each began.
    EXPECT_EQ(packageWrites, 2);
}

TEST_F(StartupSyncCoordinatorTest, PauseAndDrainOvertakesTheRunAndWaitsForIt)
{
    signIn();
    HeldAnswers &held = holdAnswersTo(kBootstrapPath);
    QCoro::Task<> unlocking = unlockTask();
    pumpUntil([&] { return held.arrivals.arrivals() == 1; });

    // Draining starts while the answer is held, so it cannot finish yet and the run still counts
    // as under way. After the release, the run sees that it was overtaken and drops the downloaded
    // package.
    QCoro::Task<> draining = coordinator->pauseAndDrain();
    EXPECT_TRUE(coordinator->isRunUnderWay());
    held.release();
    EXPECT_FALSE(testing::runToEnd(std::move(draining)).failure);

    EXPECT_FALSE(coordinator->isRunUnderWay());
    EXPECT_FALSE(testing::runToEnd(std::move(unlocking)).failure);
    EXPECT_EQ(packageWrites, 0);
    EXPECT_FALSE(controller->isSyncEnabled());
}

TEST_F(StartupSyncCoordinatorTest, TheProviderBindsTheConfigurationAndTheLockHooks)
{
    state::ProviderContainer container;
    container.overrideWithValue(platformChannelsProvider, &channels);
    container.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(clock));
    // The device label differs from the fixture's, so finding "front-desk-2" in the registration
    // and in the record shows that the provider took its settings from here.
    container.overrideWithValue(
        apiClientSettingsProvider,
        ApiClientSettings{serverUrl(), QByteArray(kAppVersion), QStringLiteral("front-desk-2")});
    container.overrideWithValue(db::localDatabaseProvider, database);
    container.overrideWithValue(authSessionStoreProvider, sessions);
    container.overrideWithValue(apiClientProvider, client);
    container.overrideWithValue(desktopBootstrapRepositoryProvider, bootstrap);
    int boundRevocations = 0;
    container.overrideWithValue(startupSyncLockHooksProvider,
                                StartupSyncLockHooks{{}, [&]() -> QCoro::Task<> {
                                                         ++boundRevocations;
                                                         co_return;
                                                     }});
    const auto bound = container.read(desktopStartupSyncCoordinatorProvider);
    EXPECT_EQ(bound, container.read(desktopStartupSyncCoordinatorProvider)) << "one per process";
    signIn();

    // The container's coordinator is driven with the fixture's controller: a first unlock that
    // registers, a lock, and an unlock after the revocation. The fixture's own coordinator gets no
    // lock state in this test.
    await(bound->onLockStateChanged(lockState(false), *controller));
    await(bound->onLockStateChanged(lockState(true), *controller));
    clinic->revokeDevice("", false);
    await(bound->onLockStateChanged(lockState(false), *controller));

    const auto registrations = requestsTo(kRegisterPath);
    // Two unlocks but one registration: the second finds the connection row and learns of the
    // revocation from its download.
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(json::parse(registrations[0].body)["device_name"], "front-desk-2");
    EXPECT_EQ(installations().at(0).machineName, QStringLiteral("front-desk-2"));
    EXPECT_EQ(boundRevocations, 1);
    EXPECT_EQ(revocationNotices, 0) << "only the bound hook runs";
}

}  // namespace
}  // namespace navira
