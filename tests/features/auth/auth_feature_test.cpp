/*
 * Checks the sign-in feature's providers wired together in one container, with fakes behind the
 * platform channels, the secure storage and the clinic server. The fixture runs the feature's own
 * registration, so the API client, session store, lock controller and local database that a test
 * reads are the ones the feature itself works with. Tests then provoke an event, such as an
 * expired token, a sign-out or a revoked device, and check the lock state and what is left in
 * storage. Providers are created when they are first read, so an override has to come before that.
 */
#include "features/auth/auth_feature.h"
#include "core/bootstrap/desktop_bootstrap_providers.h"
#include "core/config/secret_store.h"
#include "core/db/local_database_providers.h"
#include "core/network/api_client_providers.h"
#include "core/network/desktop_connection_exceptions.h"
#include "core/network/wire_protocol.h"
#include "core/session/session_providers.h"
#include "core/session/session_records.h"
#include "core/sync_engine/sync_engine_providers.h"
#include "features/auth/application/desktop_startup_sync_coordinator.h"
#include "features/auth/application/lock_controller_providers.h"
#include "features/auth/data/auth_repository.h"
#include "support/database/temp_folder.h"

#include "lock_controller_fixture.h"
#include "support/fake_clinic_server/fake_clinic.h"
#include "support/platform/platform_fakes.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

using testing::waitForTask;

// The application's container as the sign-in feature sets it up, over the demo clinic.
class AuthFeatureSetUpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        clinic = std::make_unique<test::FakeClinic>(server);
        container.overrideWithValue(platformChannelsProvider, &channels);
        container.overrideWithValue(
            apiClientSettingsProvider,
            ApiClientSettings{QUrl(QString::fromStdString(server.baseUrl() + "/v1")),
                              QByteArrayLiteral("2.0.0+8"),
                              QStringLiteral("desk-test")});
        DeskFeatureRegistry registry;
        registerDeskFeature_features_auth(registry);
        registry.setUpProviders(container);
        db::LocalDatabaseEnvironment environment;
        environment.secureStorage = createSecretStore(channels);
        environment.supportFolder = [path = folder.path()] {
            return path;
        };
        environment.clock = std::make_shared<SystemClock>();
        container.overrideWithValue(db::localDatabaseEnvironmentProvider, environment);
    }

    // Reading the database provider would create a database, so one that no test opened is left
    // alone. An open one is closed while its temporary folder still exists.
    void TearDown() override
    {
        if (container.isCreated(db::localDatabaseProvider))
            waitForTask(container.read(db::localDatabaseProvider)->close());
        server.stop();
    }

    // Brings the container to the state of a signed-in workstation. The login does not give its
    // token to the client, so saving the session and setting the header are separate steps here.
    // No active clinic is set on the saved session.
    AuthLoginResult signInAndStore()
    {
        auto repository = container.read(authRepositoryProvider);
        const AuthLoginResult signedIn = waitForTask(
            repository->loginWithPassword(QString::fromStdString(clinic->administrator().phone),
                                          QString::fromLatin1(test::kDemoPassword)));
        waitForTask(container.read(authSessionStoreProvider)
                        ->save(AuthSession{}.withTokens(signedIn.tokens())));
        container.read(apiClientProvider)
            ->setDefaultHeader("Authorization", wire::bearer(signedIn.accessToken));
        return signedIn;
    }

    // Waits for the start-up decision before handing the controller out, so that decision cannot
    // land later and overwrite a state a test has provoked. Tests that need a session store it
    // before calling this. The container owns the controller.
    LockController &lockController()
    {
        LockController &controller = container.notifier(lockControllerProvider);
        waitForTask(controller.startupDecided());
        return controller;
    }

    // Members are destroyed in reverse order, so the container goes first and this folder last:
    // what the container still holds finds its directory, channels and server in place.
    testing::TempFolder folder;

    platform::PlatformChannels channels;
    platform::testing::FakeSecureStorage secrets{channels};
    test::FakeClinicServer server;
    std::unique_ptr<test::FakeClinic> clinic;
    state::ProviderContainer container;
};

// Just the access token is expired, so the refresh token can still buy a new pair. The client has
// to renew, save the pair, update its header and repeat the call, with no error for the caller.
TEST_F(AuthFeatureSetUpTest, TheClientRenewsTheStoredSessionKeepingItsClinic)
{
    // A session signed in and set up on this workstation, whose access token has expired.
    const AuthLoginResult signedIn = [&] {
        auto repository = container.read(authRepositoryProvider);
        return waitForTask(
            repository->loginWithPassword(QString::fromStdString(clinic->administrator().phone),
                                          QString::fromLatin1(test::kDemoPassword)));
    }();
    AuthSession session = AuthSession{}.withTokens(signedIn.tokens());
    // The renewal replaces the tokens of the stored session. A clinic is set here so that writing
    // a fresh session, instead of updating the stored one, would be caught.
    session.activeClinicId = QString::fromStdString(clinic->clinicId());
    const auto sessions = container.read(authSessionStoreProvider);
    waitForTask(sessions->save(session));
    const auto client = container.read(apiClientProvider);
    client->setDefaultHeader("Authorization", wire::bearer(signedIn.accessToken));
    clinic->expireAccessTokens();

    // The call is given the expired token, so the one membership it returns shows that it was sent
    // again with the renewed one.
    const auto memberships
        = waitForTask(container.read(authRepositoryProvider)->listMyClinics(signedIn.accessToken));

    EXPECT_EQ(memberships.size(), 1u);
    const auto stored = waitForTask(sessions->read());
    ASSERT_TRUE(stored.has_value());
    EXPECT_NE(stored->accessToken, signedIn.accessToken) << "the renewed token was stored";
    EXPECT_NE(stored->refreshToken, signedIn.refreshToken);
    EXPECT_EQ(stored->activeClinicId, session.activeClinicId);
    EXPECT_EQ(client->defaultHeader("Authorization"), wire::bearer(stored->accessToken));
}

// With both tokens expired there is nothing left to renew with. The call has to fail for its
// caller and also move the lock to an online sign-in.
TEST_F(AuthFeatureSetUpTest, ASessionTheServerRefusesForGoodAsksTheLockForASignIn)
{
    const AuthLoginResult signedIn = signInAndStore();
    LockController &controller = lockController();
    clinic->expireAccessTokens();
    clinic->expireRefreshTokens();

    const auto outcome = testing::runToEnd(
        container.read(authRepositoryProvider)->listMyClinics(signedIn.accessToken));

    EXPECT_TRUE(outcome.failure);
    EXPECT_EQ(controller.state().phase, LockPhase::onlineLogin);
    EXPECT_TRUE(controller.state().onlineSignInRequired);
    EXPECT_EQ(secrets.values["desk_online_sign_in_required"], "true");
}

// Two recording steps replace the feature's own drains, which shows that sign-out runs them in
// list order and has finished both when its task ends.
TEST_F(AuthFeatureSetUpTest, SignOutDrainsSyncBeforeTheLocalWipe)
{
    std::vector<std::string> order;
    container.overrideWith(lockSignOutDrainsProvider, [&order](state::Ref &) {
        LockSignOutDrains drains;
        drains.steps.push_back([&order]() -> QCoro::Task<> {
            order.push_back("coordinator");
            co_return;
        });
        drains.steps.push_back([&order]() -> QCoro::Task<> {
            order.push_back("sync");
            co_return;
        });
        return drains;
    });
    signInAndStore();
    // A row is written first, so that the empty table further down is the work of the wipe and not
    // its starting state.
    const auto database = container.read(db::localDatabaseProvider);
    waitForTask(database->write(
        [](sql::Connection &c) { testing::insertTestConnection(c, "c1", "u1", "{}"); }));

    waitForTask(lockController().clearStoredAuth());

    EXPECT_EQ(order, (std::vector<std::string>{"coordinator", "sync"}));
    EXPECT_TRUE(waitForTask(database->read([](sql::Connection &c) {
                    return db::select<db::ClinicConnectionsTable>(c);
                })).empty());
    EXPECT_FALSE(waitForTask(container.read(authSessionStoreProvider)->read()).has_value());
    EXPECT_FALSE(container.read(apiClientProvider)->defaultHeader("Authorization").has_value());
}

// Sync and the start-up coordinator lock the workstation through the one lock controller.
struct LockHookCase
{
    const char *name;
    std::function<QCoro::Task<>(state::ProviderContainer &)> raise;
    // Decides the expected reason too: a revoked device must not also ask for an online sign-in,
    // so exactly one of the two flags is true after each hook.
    bool revoked;
};

const LockHookCase kLockHookCases[] = {
    {"sync_sign_in_required",
     [](state::ProviderContainer &c) { return c.read(syncLockHooksProvider).requireSignIn(); },
     false},
    {"sync_revoked",
     [](state::ProviderContainer &c) {
         return c.read(syncLockHooksProvider).markDeviceRevoked(true);
     },
     true},
    {"start_up_sign_in_required",
     [](state::ProviderContainer &c) {
         return c.read(startupSyncLockHooksProvider).requireSignIn();
     },
     false},
    {"start_up_revoked",
     [](state::ProviderContainer &c) {
         return c.read(startupSyncLockHooksProvider).markDeviceRevoked();
     },
     true},
};

class AuthFeatureLockHookTest :
    public AuthFeatureSetUpTest,
    public ::testing::WithParamInterface<LockHookCase>
{};

TEST_P(AuthFeatureLockHookTest, LocksThroughTheOneController)
{
    signInAndStore();
    LockController &controller = lockController();

    waitForTask(GetParam().raise(container));

    EXPECT_TRUE(controller.state().isLocked);
    EXPECT_EQ(controller.state().phase, LockPhase::onlineLogin);
    EXPECT_EQ(controller.state().deviceRevoked, GetParam().revoked);
    EXPECT_EQ(controller.state().onlineSignInRequired, !GetParam().revoked);
}

// The case name becomes the end of the test's name, as in
// LocksThroughTheOneController/sync_revoked, so it may hold letters, digits and underscores but no
// spaces.
INSTANTIATE_TEST_SUITE_P(Hooks,
                         AuthFeatureLockHookTest,
                         ::testing::ValuesIn(kLockHookCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Nothing is overridden here: the two steps are the ones the feature registers, and the sign-out
// has to get through them and clear its busy state.
TEST_F(AuthFeatureSetUpTest, SignOutWaitsForTheRealDrainsAndWipes)
{
    signInAndStore();
    const auto database = container.read(db::localDatabaseProvider);
    waitForTask(database->write(
        [](sql::Connection &c) { testing::insertTestConnection(c, "c1", "u1", "{}"); }));

    waitForTask(lockController().clearStoredAuth());

    EXPECT_EQ(container.read(lockSignOutDrainsProvider).steps.size(), 2u);
    EXPECT_TRUE(waitForTask(database->read([](sql::Connection &c) {
                    return db::select<db::ClinicConnectionsTable>(c);
                })).empty());
    EXPECT_FALSE(lockController().state().isBusy);
}

// Nobody signs in here. requireBootstrap fails with an access change, and the lock must already
// show the sign-in demand when that exception reaches the caller.
TEST_F(AuthFeatureSetUpTest, AnAccessChangeAsksTheLockForASignInBeforeTheWipe)
{
    LockController &controller = lockController();
    const auto repository = container.read(desktopBootstrapRepositoryProvider);
    EXPECT_THROW(waitForTask(repository->requireBootstrap()), DesktopAccessChangedException);
    EXPECT_TRUE(controller.state().isLocked);
    EXPECT_EQ(controller.state().phase, LockPhase::onlineLogin);
    EXPECT_TRUE(controller.state().onlineSignInRequired);
}

// A saved account is dropped when the given version is newer than the saved one. For u1, saved
// with 3, version 3 changes nothing and version 4 removes it, while u2 stays although its saved
// version 1 is lower than both.
TEST_F(AuthFeatureSetUpTest, ANewerTokenVersionDropsOnlyThatUsersSavedAccount)
{
    secrets.values[session_records::kOfflineUsersEntry]
        = R"([{"id":"u1","token_version":3},{"id":"u2","token_version":1}])";
    const DesktopBootstrapHooks hooks = container.read(desktopBootstrapHooksProvider);
    ASSERT_TRUE(hooks.invalidateOfflineCredential);
    ASSERT_TRUE(hooks.clearPrivatePrintJobs) << "the wipe's own hooks stay";
    waitForTask(hooks.invalidateOfflineCredential(QStringLiteral("u1"), 3));
    EXPECT_EQ(secrets.values.at(session_records::kOfflineUsersEntry),
              R"([{"id":"u1","token_version":3},{"id":"u2","token_version":1}])")
        << "the version it was saved with keeps it";
    waitForTask(hooks.invalidateOfflineCredential(QStringLiteral("u1"), 4));
    EXPECT_EQ(secrets.values.at(session_records::kOfflineUsersEntry),
              R"([{"id":"u2","token_version":1}])");
}

}  // namespace
}  // namespace navira
