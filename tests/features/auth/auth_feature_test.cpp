#include "features/auth/auth_feature.h"
#include "core/config/secret_store.h"
#include "core/network/api_client_providers.h"
#include "core/network/wire_protocol.h"
#include "core/session/session_providers.h"
#include "features/auth/data/auth_repository.h"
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
    }

    void TearDown() override { server.stop(); }

    platform::PlatformChannels channels;
    platform::testing::FakeSecureStorage secrets{channels};
    test::FakeClinicServer server;
    std::unique_ptr<test::FakeClinic> clinic;
    state::ProviderContainer container;
};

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
    session.activeClinicId = QString::fromStdString(clinic->clinicId());
    const auto sessions = container.read(authSessionStoreProvider);
    waitForTask(sessions->save(session));
    const auto client = container.read(apiClientProvider);
    client->setDefaultHeader("Authorization", wire::bearer(signedIn.accessToken));
    clinic->expireAccessTokens();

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

}  // namespace
}  // namespace navira
