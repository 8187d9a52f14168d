#include "core/network/api_client_providers.h"
#include "core/network/desktop_connection_exceptions.h"

#include "support/network/api_client_fixture.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

using test::CannedReply;
using testing::ApiClientTest;
using testing::runToEnd;

class ApiClientProvidersTest : public ApiClientTest
{};

TEST_F(ApiClientProvidersTest, SharedClientSendsTheDefaultsAndEndsTheSessionThroughTheBoundHook)
{
    state::ProviderContainer container;
    container.overrideWithValue(apiClientSettingsProvider, settings());
    container.overrideWithValue(apiSessionStoreProvider,
                                std::static_pointer_cast<ApiSessionStore>(store));
    const auto &shared = container.read(apiClientProvider);
    EXPECT_EQ(shared, container.read(apiClientProvider));
    EXPECT_EQ(shared->timeouts().connect, std::chrono::seconds(12));
    EXPECT_EQ(shared->timeouts().receive, std::chrono::seconds(30));
    EXPECT_EQ(shared->timeouts().send, std::chrono::milliseconds(0));
    EXPECT_EQ(shared->interceptors().size(), 1);

    // Bound after the client was made: the hook is looked up when the session ends.
    int hookCalls = 0;
    container.overrideWithValue(apiSessionEndHookProvider,
                                SessionEndHook([&hookCalls]() -> QCoro::Task<void> {
                                    ++hookCalls;
                                    co_return;
                                }));
    server.route("GET", "/v1/desk/probe", CannedReply::apiError(401, "EXPIRED", "Expired"));
    server.route("POST", "/v1/auth/refresh", CannedReply::apiError(401, "REVOKED", "No"));

    const auto outcome = runToEnd(shared->send(http::Request::get("/desk/probe")));

    EXPECT_TRUE(isSignInRequired(outcome.failure));
    EXPECT_EQ(hookCalls, 1);
    const auto probe = server.requests().front();
    EXPECT_EQ(probe.header("X-Client-Type"), "desktop_windows");
    EXPECT_EQ(probe.header("X-App-Version"), "2.0.0+8");
}

}  // namespace
}  // namespace navira
