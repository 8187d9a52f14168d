#include "core/network/api_client_providers.h"
#include "core/network/desktop_connection_exceptions.h"

#include "support/network/api_client_fixture.h"

#include <gtest/gtest.h>

#include <vector>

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
    // The reachability report first, then the token refresh.
    ASSERT_EQ(shared->interceptors().size(), 2);
    EXPECT_EQ(shared->interceptors().front()->name(), ServerReachabilityInterceptor::kName);
    EXPECT_EQ(shared->interceptors().back()->name(), AuthRefreshInterceptor::kName);
    std::vector<bool> reached;
    QObject::connect(container.read(serverReachabilityProvider).get(),
                     &ServerReachability::answered,
                     [&reached](bool answered) { reached.push_back(answered); });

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
    // The probe's refusal came from the server (the refresh goes through a client of its own).
    EXPECT_EQ(reached, std::vector<bool>{true});
    const auto probe = server.requests().front();
    EXPECT_EQ(probe.header("X-Client-Type"), "desktop_windows");
    EXPECT_EQ(probe.header("X-App-Version"), "2.0.0+8");
}

// What each ending of an exchange tells about the server: an answer below 500 reached it; a
// dropped connection or a closed port did not; a server error and a cancelled call tell nothing.
TEST_F(ApiClientProvidersTest, EachExchangeReportsWhetherItReachedTheServer)
{
    auto reachability = std::make_shared<ServerReachability>();
    client = makeApiClient(
        settings(), store, []() -> QCoro::Task<void> { co_return; }, reachability);
    client->setDefaultHeader("Authorization", "Bearer access-1");
    std::vector<bool> reports;
    QObject::connect(reachability.get(), &ServerReachability::answered, [&](bool reached) {
        reports.push_back(reached);
    });
    server.route("GET", "/v1/ok", CannedReply::data({{"ok", true}}));
    server.route("GET", "/v1/missing", CannedReply::apiError(404, "NOT_FOUND", "Missing"));
    server.route("GET", "/v1/broken", CannedReply::apiError(503, "UNAVAILABLE", "Down"));
    server.route("GET", "/v1/dropped", CannedReply::dropped());
    struct Case
    {
        const char *path;
        std::vector<bool> reported;
    };
    const Case cases[]
        = {{"/ok", {true}}, {"/missing", {true}}, {"/broken", {}}, {"/dropped", {false}}};
    for (const Case &c : cases) {
        reports.clear();
        call(http::Request::get(QString::fromLatin1(c.path)));
        EXPECT_EQ(reports, c.reported) << c.path;
    }
    reports.clear();
    server.stop();
    call(http::Request::get(QStringLiteral("/ok")));
    EXPECT_EQ(reports, std::vector<bool>{false}) << "nobody listens";
}

}  // namespace
}  // namespace navira
