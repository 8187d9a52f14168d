/*
 * Exercises what the client does when the server refuses its access token: one refresh, then a
 * replay of the refused call, or a failure that leaves the session kept or ended. Each test
 * scripts the fake server's probe and refresh routes, sends a call and then checks three places
 * that must agree: the client's default bearer, the stored tokens and the count of session-end
 * calls. The fixture starts with "access-1" and "refresh-1", and a good refresh moves both on to
 * their second versions. Server handlers run on another thread, so tests that depend on timing
 * order the two sides with a latch.
 */
#include "core/network/auth_refresh_interceptor.h"
#include "core/network/desktop_connection_exceptions.h"
#include "foundation/json/json.h"

#include "support/fake_clinic_server/request_latch.h"
#include "support/network/api_client_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace navira {
namespace {

using test::CannedReply;
using test::RecordedRequest;
using test::RequestLatch;
using testing::ApiCallOutcome;
using testing::ApiClientTest;
using testing::carriesBearer;
using testing::runToEnd;

using Json = json::Json;

// The path as the server sees it; the calls ask for "/desk/probe" and the client puts the "/v1" in
// front.
constexpr char kProbePath[] = "/v1/desk/probe";

CannedReply expiredToken()
{
    return CannedReply::apiError(401, "TOKEN_EXPIRED", "Access token expired");
}

// The full form of a refresh answer, with both tokens and both expiries new. Tests that need
// something left out build their own reply.
CannedReply renewedTokens()
{
    return CannedReply::data({{"tokens",
                               {{"access_token", "access-2"},
                                {"refresh_token", "refresh-2"},
                                {"access_expires_at", "2026-12-14T11:00:00Z"},
                                {"refresh_expires_at", "2027-01-14T11:00:00Z"}}}});
}

class AuthRefreshInterceptorTest : public ApiClientTest
{
protected:
    // The probe answers 200 to the renewed token and 401 to anything else.
    void routeProbeAcceptingRenewedToken(RequestLatch *refused = nullptr)
    {
        // The latch is captured as a pointer and used on the server's thread, so it has to outlive
        // the calls made in the test. It counts refused probes only, not the replays that succeed.
        server.route("GET", kProbePath, [refused](const RecordedRequest &request) {
            if (carriesBearer(request, "access-2"))
                return CannedReply::data({{"ok", true}});
            if (refused)
                refused->arrive();
            return expiredToken();
        });
    }

    // Both tokens are checked, so a half-written renewal does not pass for the old session.
    bool storeHoldsFirstSession() const
    {
        return store->tokens() && store->tokens()->accessToken == "access-1"
               && store->tokens()->refreshToken == "refresh-1";
    }
};

TEST_F(AuthRefreshInterceptorTest, ConcurrentRefusalsCauseOneRefreshAndTwoReplays)
{
    RequestLatch refused;
    routeProbeAcceptingRenewedToken(&refused);
    // The refresh answers only once both probes were refused, so the second failure arrives
    // while the first one is still refreshing.
    server.route("POST", "/v1/auth/refresh", [&refused](const RecordedRequest &) {
        refused.waitFor(2);
        return renewedTokens();
    });

    auto first = client->send(http::Request::get("/desk/probe"));
    // Both calls start before either is run to its end. Finishing the first one here would leave
    // the refresh handler waiting for a second refusal that had not been sent.
    auto second = client->send(http::Request::get("/desk/probe"));
    const ApiCallOutcome firstOutcome = runToEnd(std::move(first));
    const ApiCallOutcome secondOutcome = runToEnd(std::move(second));

    ASSERT_TRUE(firstOutcome.value.has_value());
    ASSERT_TRUE(secondOutcome.value.has_value());
    EXPECT_EQ(firstOutcome.value->status, 200);
    EXPECT_EQ(secondOutcome.value->status, 200);
    EXPECT_EQ(refused.arrivals(), 2u);
    EXPECT_EQ(countRequests("/v1/auth/refresh"), 1u);
    // Replays are told from first attempts by their bearer: the same path is requested four times,
    // twice with each token.
    std::size_t replays = 0;
    for (const auto &request : server.requests())
        replays += request.path == kProbePath && carriesBearer(request, "access-2") ? 1 : 0;
    EXPECT_EQ(replays, 2u);
    EXPECT_TRUE(clientBearerIs("access-2"));
    ASSERT_TRUE(store->tokens().has_value());
    // Compared inside EXPECT_TRUE, which does not print the stored token's value when it fails, as
    // EXPECT_EQ would.
    EXPECT_TRUE(store->tokens()->accessToken == "access-2");
    EXPECT_TRUE(store->tokens()->refreshToken == "refresh-2");
    EXPECT_EQ(store->tokens()->accessExpiresAt, QStringLiteral("2026-12-14T11:00:00Z"));
    EXPECT_EQ(sessionEndCalls, 0);
}

struct PassedOnCase
{
    const char *name;
    const char *method;
    const char *path;
    CannedReply reply;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const PassedOnCase &c, std::ostream *out)
{
    *out << c.name;
}

class RefusalPassedOnTest :
    public AuthRefreshInterceptorTest,
    public ::testing::WithParamInterface<PassedOnCase>
{};

// The refusal reaches the caller as it came. A single request on the server rules out both a
// refresh and a replay.
TEST_P(RefusalPassedOnTest, IsNotRefreshed)
{
    const PassedOnCase &c = GetParam();
    server.route(c.method, std::string("/v1") + c.path, c.reply);

    http::Request request;
    request.method = c.method;
    request.path = QString::fromLatin1(c.path);
    const auto error = call(std::move(request)).error<http::HttpError>();

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->status(), 401);
    // No cause is attached, since no refresh was tried that could have failed.
    EXPECT_FALSE(error->cause());
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_TRUE(clientBearerIs("access-1"));
    EXPECT_TRUE(storeHoldsFirstSession());
}

// The first three cases send the same expired-token answer that starts a refresh on the probe
// path, so there the path decides. The last uses the probe path itself, so there the answer
// decides. The names become part of the test names and must stay unique and free of punctuation.
INSTANTIATE_TEST_SUITE_P(
    AuthPathsAndRevocation,
    RefusalPassedOnTest,
    ::testing::Values(PassedOnCase{"DeviceRegistration", "POST", "/auth/devices", expiredToken()},
                      PassedOnCase{"SignIn", "POST", "/auth", expiredToken()},
                      PassedOnCase{"Refresh", "POST", "/auth/refresh", expiredToken()},
                      PassedOnCase{
                          "DeviceRevoked",
                          "GET",
                          "/desk/probe",
                          CannedReply::apiError(
                              401, "DEVICE_REVOKED", "Device revoked", {{"wipe_required", true}})}),
    [](const auto &info) { return std::string(info.param.name); });

// One refresh and two probes show that a refused replay does not start another round, which could
// otherwise repeat without end.
TEST_F(AuthRefreshInterceptorTest, ReplayRefusedAgainFailsWithTheSecondRefusal)
{
    server.route("GET", kProbePath, [](const RecordedRequest &request) {
        return carriesBearer(request, "access-2")
                   ? CannedReply::apiError(401, "STILL_REFUSED", "Refused again")
                   : expiredToken();
    });
    server.route("POST", "/v1/auth/refresh", renewedTokens());

    const auto error = call(http::Request::get("/desk/probe")).error<http::HttpError>();

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->status(), 401);
    ASSERT_TRUE(error->response().has_value());
    // The caller gets the body of the second refusal, not the expired-token answer that started
    // the refresh.
    EXPECT_EQ(error->response()->json["error"]["code"], "STILL_REFUSED");
    EXPECT_EQ(countRequests("/v1/auth/refresh"), 1u);
    EXPECT_EQ(countRequests(kProbePath), 2u);
}

TEST_F(AuthRefreshInterceptorTest, ReplayFailingWith500FailsTheCallerAndLaterFailuresAreHandled)
{
    server.route("GET", kProbePath, [](const RecordedRequest &request) {
        return carriesBearer(request, "access-2") ? CannedReply::apiError(500, "INTERNAL", "Broken")
                                                  : expiredToken();
    });
    server.route("GET", "/v1/desk/other", [](const RecordedRequest &request) {
        return carriesBearer(request, "access-3") ? CannedReply::data({{"ok", true}})
                                                  : expiredToken();
    });
    // Atomic because the handler counts on the server's thread.
    std::atomic<int> refreshes = 0;
    server.route("POST", "/v1/auth/refresh", [&refreshes](const RecordedRequest &) {
        const int seen = ++refreshes;
        // The first refresh gives a token that the other route still refuses, the second gives the
        // one it takes. Neither sends a refresh token, so the second refresh depends on the stored
        // one having been kept.
        return CannedReply::data({{"access_token", seen == 1 ? "access-2" : "access-3"}});
    });

    const auto error = call(http::Request::get("/desk/probe")).error<http::HttpError>();
    ASSERT_TRUE(error.has_value());
    // The replay's own failure is what the caller sees, not the 401 before it.
    EXPECT_EQ(error->status(), 500);

    // The token of the first refresh is refused too: the next failure refreshes again.
    const ApiCallOutcome later = call(http::Request::get("/desk/other"));
    ASSERT_TRUE(later.value.has_value());
    EXPECT_EQ(later.value->status, 200);
    // The second refusal came for "access-2", the token then in use, so the finished first refresh
    // could not answer for it.
    EXPECT_EQ(countRequests("/v1/auth/refresh"), 2u);
}

struct RefreshFailureCase
{
    const char *name;
    CannedReply reply;
    // Whether the refresh answer is final for the session, or only means that the refresh did not
    // work this time.
    bool endsSession;
};

void PrintTo(const RefreshFailureCase &c, std::ostream *out)
{
    *out << c.name;
}

class RefreshFailureTest :
    public AuthRefreshInterceptorTest,
    public ::testing::WithParamInterface<RefreshFailureCase>
{};

// Follows one refused probe through a failed refresh. When the session ends, the header, the
// stored tokens and the session-end call must all change together; otherwise none of them may.
TEST_P(RefreshFailureTest, EndsTheSessionOnlyWhenTheRefreshTokenIsRefused)
{
    const RefreshFailureCase &c = GetParam();
    routeProbeAcceptingRenewedToken();
    server.route("POST", "/v1/auth/refresh", c.reply);

    const ApiCallOutcome outcome = call(http::Request::get("/desk/probe"));

    const auto error = outcome.error<http::HttpError>();
    ASSERT_TRUE(error.has_value());
    // The status stays that of the probe, even where the refresh itself got a 503 or no answer.
    EXPECT_EQ(error->status(), 401);
    EXPECT_EQ(isSignInRequired(outcome.failure), c.endsSession);
    // Without a new token there is nothing to replay with.
    EXPECT_EQ(countRequests(kProbePath), 1u);
    if (c.endsSession) {
        EXPECT_FALSE(client->defaultHeader("Authorization").has_value());
        EXPECT_FALSE(store->tokens().has_value());
        EXPECT_EQ(sessionEndCalls, 1);
    } else {
        EXPECT_TRUE(clientBearerIs("access-1"));
        EXPECT_TRUE(storeHoldsFirstSession());
        // Also rules out a write that puts the same tokens back, which comparing the values would
        // not show.
        EXPECT_EQ(store->replaceCount(), 0);
        EXPECT_EQ(sessionEndCalls, 0);
    }
}

// A 400, 401 or 403, or a success without a usable access token, ends the session. A 5xx or a
// dropped connection says nothing about the refresh token, so a short outage must not sign the
// person out.
INSTANTIATE_TEST_SUITE_P(
    Statuses,
    RefreshFailureTest,
    ::testing::Values(
        RefreshFailureCase{"BadRequest", CannedReply::apiError(400, "INVALID", "Bad"), true},
        RefreshFailureCase{"Unauthorized", CannedReply::apiError(401, "REVOKED", "No"), true},
        RefreshFailureCase{"Forbidden", CannedReply::apiError(403, "FORBIDDEN", "No"), true},
        RefreshFailureCase{"NoAccessToken", CannedReply::data({{"refresh_token", "r"}}), true},
        RefreshFailureCase{"EmptyAccessToken", CannedReply::data({{"access_token", ""}}), true},
        RefreshFailureCase{"Unavailable", CannedReply::apiError(503, "DOWN", "Later"), false},
        RefreshFailureCase{"ServerError", CannedReply::apiError(500, "INTERNAL", "Boom"), false},
        RefreshFailureCase{"Dropped", CannedReply::dropped(), false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AuthRefreshInterceptorTest, RefreshAnswerShapesAreAcceptedAlike)
{
    const Json tokens = {{"access_token", "access-2"}, {"refresh_token", "refresh-2"}};
    // The tokens may lie under "data" and "tokens", under either one alone, or at the top level.
    const Json shapes[] = {
        {{"data", {{"tokens", tokens}}}},
        {{"data", tokens}},
        {{"tokens", tokens}},
        tokens,
    };
    routeProbeAcceptingRenewedToken();
    for (const Json &shape : shapes) {
        // The length is enough to tell the shapes apart, as each nesting gives a different one,
        // and it keeps the token texts out of the trace.
        SCOPED_TRACE(json::dump(shape).size());
        // Each round leaves "access-2" in the store and on the client. Unless both are put back,
        // the next probe would succeed at once and its refresh shape would never be read.
        store->setTokens(ApiSessionTokens{
            QStringLiteral("access-1"), QStringLiteral("refresh-1"), std::nullopt, std::nullopt});
        client->setDefaultHeader("Authorization", "Bearer access-1");
        server.route("POST", "/v1/auth/refresh", CannedReply::json(200, shape));

        const ApiCallOutcome outcome = call(http::Request::get("/desk/probe"));

        ASSERT_TRUE(outcome.value.has_value());
        EXPECT_EQ(outcome.value->status, 200);
        ASSERT_TRUE(store->tokens().has_value());
        EXPECT_TRUE(store->tokens()->accessToken == "access-2");
        EXPECT_TRUE(store->tokens()->refreshToken == "refresh-2");
    }
    EXPECT_EQ(sessionEndCalls, 0);
}

TEST_F(AuthRefreshInterceptorTest, RefreshWithoutNewRefreshTokenOrExpiriesKeepsTheStoredOnes)
{
    routeProbeAcceptingRenewedToken();
    server.route("POST",
                 "/v1/auth/refresh",
                 CannedReply::data({{"tokens",
                                     {{"access_token", "access-2"},
                                      {"access_expires_at", "2026-12-14T11:00:00Z"}}}}));

    ASSERT_TRUE(call(http::Request::get("/desk/probe")).value.has_value());

    ASSERT_TRUE(store->tokens().has_value());
    EXPECT_TRUE(store->tokens()->accessToken == "access-2");
    // The answer has no refresh token, so the old one must survive; losing it would make the next
    // refresh impossible.
    EXPECT_TRUE(store->tokens()->refreshToken == "refresh-1");
    EXPECT_EQ(store->tokens()->accessExpiresAt, QStringLiteral("2026-12-14T11:00:00Z"));
    // This is the expiry the session started with, kept because the answer names only the one for
    // the access token.
    EXPECT_EQ(store->tokens()->refreshExpiresAt, QStringLiteral("2027-01-14T10:00:00Z"));
}

TEST_F(AuthRefreshInterceptorTest, RefreshRequestCarriesOnlyTheClientTypeAndTheRefreshToken)
{
    routeProbeAcceptingRenewedToken();
    server.route("POST", "/v1/auth/refresh", renewedTokens());

    ASSERT_TRUE(call(http::Request::get("/desk/probe")).value.has_value());

    std::optional<RecordedRequest> refresh;
    // Keeps the last match; the path is expected once, so that is the refresh under test.
    for (const auto &request : server.requests()) {
        if (request.path == "/v1/auth/refresh")
            refresh = request;
    }
    ASSERT_TRUE(refresh.has_value());
    EXPECT_EQ(refresh->header("X-Client-Type"), "desktop_windows");
    // The client's usual version header and bearer are absent, so the refresh does not go out with
    // the client's default headers.
    EXPECT_FALSE(refresh->header("X-App-Version").has_value());
    EXPECT_FALSE(refresh->header("Authorization").has_value());
    const Json body = json::parse(refresh->body);
    // Comparing the whole object also fails on an extra field.
    EXPECT_TRUE(body == Json({{"refresh_token", "refresh-1"}}));
}

// A value of the wrong type is treated differently from a missing or empty one: those end the
// session, while this leaves it alone and reports the field that could not be read.
TEST_F(AuthRefreshInterceptorTest, MalformedRefreshAnswerNamesTheKeyAndKeepsTheSession)
{
    routeProbeAcceptingRenewedToken();
    server.route("POST", "/v1/auth/refresh", CannedReply::data({{"access_token", 42}}));

    const ApiCallOutcome outcome = call(http::Request::get("/desk/probe"));

    const auto error = outcome.error<http::HttpError>();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->status(), 401);
    EXPECT_FALSE(isSignInRequired(outcome.failure));
    // The error stays the probe's 401, and the parse failure travels along as its cause.
    ASSERT_TRUE(error->cause());
    try {
        // An exception_ptr can only be inspected by throwing it again. The catch-all turns any
        // other type into a test failure instead of letting it escape.
        std::rethrow_exception(error->cause());
    } catch (const json::JsonError &parse) {
        EXPECT_EQ(parse.field(), "access_token");
    } catch (...) {
        ADD_FAILURE() << "the cause is not a parse error";
    }
    EXPECT_TRUE(storeHoldsFirstSession());
    EXPECT_EQ(sessionEndCalls, 0);
}

TEST_F(AuthRefreshInterceptorTest, MissingStoredSessionEndsTheSessionWithoutARefresh)
{
    routeProbeAcceptingRenewedToken();
    server.route("POST", "/v1/auth/refresh", renewedTokens());
    // An access token with an empty refresh token counts as no session to renew. The renewing
    // route is set only to show that it is not called.
    store->setTokens(ApiSessionTokens{QStringLiteral("access-1"), QString(), {}, {}});

    const ApiCallOutcome outcome = call(http::Request::get("/desk/probe"));

    EXPECT_TRUE(isSignInRequired(outcome.failure));
    EXPECT_EQ(countRequests("/v1/auth/refresh"), 0u);
    EXPECT_EQ(sessionEndCalls, 1);
    // The bearer is removed as well, so later calls do not go out with a token that was refused
    // and cannot be renewed.
    EXPECT_FALSE(client->defaultHeader("Authorization").has_value());
}

// A store that cannot be read differs from an empty one: it does not show that the session is
// gone, so nothing is ended.
TEST_F(AuthRefreshInterceptorTest, UnreadableStoreLeavesTheRefusalAndTheSession)
{
    routeProbeAcceptingRenewedToken();
    server.route("POST", "/v1/auth/refresh", renewedTokens());
    // Set after the fixture has prepared its session, so only the read during the refresh fails.
    store->setFailReads(true);

    const ApiCallOutcome outcome = call(http::Request::get("/desk/probe"));

    ASSERT_TRUE(outcome.error<http::HttpError>().has_value());
    // The caller gets the plain refusal and is not told to sign in again.
    EXPECT_FALSE(isSignInRequired(outcome.failure));
    EXPECT_EQ(countRequests("/v1/auth/refresh"), 0u);
    EXPECT_EQ(sessionEndCalls, 0);
    EXPECT_TRUE(clientBearerIs("access-1"));
}

// What happens on the desk while the refresh is on its way: a sign-out, or another person's
// sign-in. Runs on the UI thread, posted from the server's thread before the refresh answers.
struct OvertakingCase
{
    const char *name;
    std::function<void(InMemoryApiSessionStore &, http::HttpClient &)> happen;
    std::optional<std::string> bearerAfter;   // the client's token afterwards; none: no header
    std::optional<std::string> storedAccess;  // the stored session's access token afterwards
};

void PrintTo(const OvertakingCase &c, std::ostream *out)
{
    *out << c.name;
}

class OvertakenRefreshTest :
    public AuthRefreshInterceptorTest,
    public ::testing::WithParamInterface<OvertakingCase>
{};

// The answer to a refresh belongs to the session that asked for it. If that session was replaced
// or signed out meanwhile, the new tokens must reach neither the store nor the client.
TEST_P(OvertakenRefreshTest, WritesNothingBack)
{
    const OvertakingCase &c = GetParam();
    routeProbeAcceptingRenewedToken();
    RequestLatch happened;
    server.route("POST", "/v1/auth/refresh", [&](const RecordedRequest &) {
        // The handler runs on the server's thread, so the change is queued to the application's
        // thread, whose event loop is turning while the call below is awaited.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] {
                c.happen(*store, *client);
                happened.arrive();
            },
            Qt::QueuedConnection);
        // Holds the renewed tokens back until the change is done, so the order is the same on
        // every run.
        happened.waitFor(1);
        return renewedTokens();
    });

    const ApiCallOutcome outcome = call(http::Request::get("/desk/probe"));

    ASSERT_EQ(happened.arrivals(), 1u);
    const auto error = outcome.error<http::HttpError>();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->status(), 401);
    // The overtaken call fails with its own 401 only. Reporting that a sign-in is needed would be
    // wrong for the person who has just signed in.
    EXPECT_FALSE(isSignInRequired(outcome.failure));
    EXPECT_EQ(countRequests(kProbePath), 1u) << "no replay under any session";
    if (c.bearerAfter)
        EXPECT_TRUE(clientBearerIs(*c.bearerAfter));
    else
        EXPECT_FALSE(client->defaultHeader("Authorization").has_value());
    if (c.storedAccess) {
        ASSERT_TRUE(store->tokens().has_value());
        EXPECT_TRUE(store->tokens()->accessToken == QString::fromStdString(*c.storedAccess));
    } else {
        EXPECT_FALSE(store->tokens().has_value()) << "the signed-out session came back";
    }
    // The refresh itself succeeded, and the change on the desk was not the interceptor's doing, so
    // it must not end a session.
    EXPECT_EQ(sessionEndCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    SessionChanges,
    OvertakenRefreshTest,
    ::testing::Values(OvertakingCase{"SignOut",
                                     [](InMemoryApiSessionStore &store, http::HttpClient &client) {
                                         // Store and header change in the same queued step, so the
                                         // client never sees one without the other.
                                         store.setTokens(std::nullopt);
                                         client.removeDefaultHeader("Authorization");
                                     },
                                     std::nullopt,
                                     std::nullopt},
                      OvertakingCase{
                          "AnotherPersonSignsIn",
                          [](InMemoryApiSessionStore &store, http::HttpClient &client) {
                              store.setTokens(ApiSessionTokens{QStringLiteral("access-b"),
                                                               QStringLiteral("refresh-b"),
                                                               std::nullopt,
                                                               std::nullopt});
                              client.setDefaultHeader("Authorization", "Bearer access-b");
                          },
                          std::string("access-b"),
                          std::string("access-b")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AuthRefreshInterceptorTest, ATokenNoHeaderCouldCarryIsAMalformedAnswer)
{
    routeProbeAcceptingRenewedToken();
    // A line break would start a second header, a space would split the token, and 9000 characters
    // exceed the accepted length. The second case spoils the refresh token only, which shows that
    // a good access token is not taken from a bad answer.
    const struct
    {
        Json tokens;
        const char *field;
    } cases[] = {
        {{{"access_token", "access-2\r\nX-Evil: 1"}, {"refresh_token", "refresh-2"}},
         "access_token"},
        {{{"access_token", "access-2"}, {"refresh_token", "refresh 2"}}, "refresh_token"},
        {{{"access_token", std::string(9000, 'a')}}, "access_token"},
    };
    // Nothing is reset between the rounds, because each must leave the first session in place, as
    // the checks at the end of the loop confirm.
    for (const auto &c : cases) {
        server.route("POST", "/v1/auth/refresh", CannedReply::data({{"tokens", c.tokens}}));

        const ApiCallOutcome outcome = call(http::Request::get("/desk/probe"));

        const auto error = outcome.error<http::HttpError>();
        ASSERT_TRUE(error.has_value()) << c.field;
        EXPECT_EQ(error->status(), 401);
        // The cause has to be a JSON error naming the field, so the failure can be traced without
        // showing the token.
        const auto cause = testing::failureAs<json::JsonError>(error->cause());
        ASSERT_TRUE(cause.has_value()) << c.field;
        EXPECT_EQ(cause->field(), c.field);
        EXPECT_TRUE(clientBearerIs("access-1"));
        EXPECT_TRUE(storeHoldsFirstSession());
    }
    EXPECT_EQ(sessionEndCalls, 0);
    // The client still works: the next refresh gives a good token and the call goes through.
    server.route("POST", "/v1/auth/refresh", renewedTokens());
    // The failed rounds must not leave the client stuck in a refresh or unwilling to start one.
    const ApiCallOutcome healed = call(http::Request::get("/desk/probe"));
    ASSERT_TRUE(healed.value.has_value());
    EXPECT_EQ(healed.value->status, 200);
}

// All five calls share the one failed refresh, and the session is ended for all of them together.
TEST_F(AuthRefreshInterceptorTest, ManyRefusalsOfARefusedSessionEndItOnce)
{
    constexpr std::size_t kRequests = 5;
    RequestLatch refused;
    routeProbeAcceptingRenewedToken(&refused);
    server.route("POST", "/v1/auth/refresh", [&refused](const RecordedRequest &) {
        // Keeps the refresh open until all five probes were refused, so that none of them arrives
        // after the session has ended.
        refused.waitFor(kRequests);
        return CannedReply::apiError(401, "REVOKED", "No");
    });

    std::vector<QCoro::Task<http::Response>> calls;
    for (std::size_t i = 0; i < kRequests; ++i)
        calls.push_back(client->send(http::Request::get("/desk/probe")));
    // Each waiting call must learn that a sign-in is needed, not only the one that started the
    // refresh.
    for (auto &task : calls)
        EXPECT_TRUE(isSignInRequired(runToEnd(std::move(task)).failure));

    EXPECT_EQ(refused.arrivals(), kRequests);
    EXPECT_EQ(countRequests("/v1/auth/refresh"), 1u);
    EXPECT_EQ(sessionEndCalls, 1);
    // The store's own count is checked besides the hook's, since a repeated end would leave the
    // store looking just as empty.
    EXPECT_EQ(store->endCount(), 1);
}

TEST_F(AuthRefreshInterceptorTest, FailureTextsNeverCarryTokens)
{
    routeProbeAcceptingRenewedToken();
    server.route("POST", "/v1/auth/refresh", CannedReply::apiError(401, "REVOKED", "No"));

    const ApiCallOutcome outcome = call(http::Request::get("/desk/probe"));

    const auto error = outcome.error<http::HttpError>();
    ASSERT_TRUE(error.has_value());
    const std::string text = error->what();
    // Covers both tokens and the scheme word, so a header copied into the text is caught too.
    for (const char *secret : {"access-1", "refresh-1", "Bearer"})
        EXPECT_EQ(text.find(secret), std::string::npos) << "a failure text carries a secret";
    // The sign-in failure's text is its bare type name, which leaves no room for details of the
    // session.
    EXPECT_EQ(std::string(DesktopSignInRequiredException().what()),
              "DesktopSignInRequiredException");
}

}  // namespace
}  // namespace navira
