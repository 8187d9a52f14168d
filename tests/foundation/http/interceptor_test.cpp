/*
 * Tests how interceptors take part in a client call. Small interceptors are added to the client, a
 * call is sent to the fake server, and the test checks the outcome, the server's log and often a
 * journal that the interceptors share. Request hooks run before sending and may change or refuse
 * the request. After that come the response hooks for a good answer or the error hooks for an
 * HttpError. An error hook can turn the failure into an answer by returning a response, or change
 * the error and let it go on by returning nothing.
 */
#include "foundation/http/interceptor.h"
#include "foundation/http/http_client.h"

#include "call_outcome.h"
#include "clinic_server_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace navira::http {
namespace {

using navira::test::CannedReply;
using testing::ClinicServerTest;
using testing::finishCall;

// Writes "<name>.<hook>" into a shared journal, and optionally marks the request it sees.
class JournalInterceptor : public Interceptor
{
public:
    JournalInterceptor(QString name, std::shared_ptr<std::vector<std::string>> journal)
        : m_name(std::move(name)), m_journal(std::move(journal))
    {}

    // The skipInterceptors option picks interceptors by this name.
    QString name() const override { return m_name; }

    QCoro::Task<void> onRequest(Request &request) override
    {
        note("request");
        // Uses add and not set, so the marks of earlier interceptors stay and the server can see
        // who handled the request and in what order.
        request.headers.add("X-Seen-By", m_name.toUtf8());
        co_return;
    }

    QCoro::Task<void> onResponse(const Request &, Response &) override
    {
        note("response");
        co_return;
    }

    QCoro::Task<std::optional<Response>> onError(HttpError &) override
    {
        note("error");
        // Returning no response leaves the call failed, so the next error hook runs as well.
        co_return std::nullopt;
    }

private:
    void note(const char *hook) { m_journal->push_back(m_name.toStdString() + "." + hook); }

    QString m_name;
    // Shared by the interceptors and the fixture, so one list shows the order of hooks across all
    // of them.
    std::shared_ptr<std::vector<std::string>> m_journal;
};

// Puts three journal interceptors on the client. Anything a test adds itself is registered after
// "third" and so runs last.
class HttpInterceptorTest : public ClinicServerTest
{
protected:
    void SetUp() override
    {
        // Has to come first, because it starts the server and creates the client used below.
        ClinicServerTest::SetUp();
        server.route("GET", "/v1/fails", CannedReply::apiError(500, "INTERNAL", "boom"));
        for (const char *name : {"first", "second", "third"})
            client->addInterceptor(std::make_shared<JournalInterceptor>(name, journal));
    }

    std::shared_ptr<std::vector<std::string>> journal
        = std::make_shared<std::vector<std::string>>();
};

// One call with its skip options, the hooks that must run, and the marks the server must find on
// the request.
struct OrderCase
{
    const char *name;
    QString path;
    QSet<QString> skip;
    bool skipAll;
    std::vector<std::string> expectedJournal;
    std::vector<std::string> expectedSeenBy;
};

// Test names and failure messages show the case's name.
void PrintTo(const OrderCase &c, std::ostream *out)
{
    *out << c.name;
}

class HttpInterceptorOrderTest :
    public HttpInterceptorTest,
    public ::testing::WithParamInterface<OrderCase>
{};

// Every hook runs in registration order; skipped interceptors take no part in any hook.
TEST_P(HttpInterceptorOrderTest, HooksRunInRegistrationOrder)
{
    const OrderCase &c = GetParam();
    Request request = Request::get(c.path);
    request.options.skipInterceptors = c.skip;
    request.options.skipAllInterceptors = c.skipAll;

    // The outcome is not checked, because the "/fails" cases are meant to fail and only the hooks
    // matter here.
    finishCall(client->send(request));

    EXPECT_EQ(*journal, c.expectedJournal);
    // Each request hook added a field of the same name; they travel as one joined field.
    std::vector<std::string> seenBy;
    const std::string joined = onlyRequest().header("X-Seen-By").value_or("");
    // The header arrives as "first, second, third" and is split back into names. When every
    // interceptor is skipped there is no header, and SkipEmptyParts turns the empty text into an
    // empty list, not a list with one empty name.
    for (const QString &part : QString::fromStdString(joined).split(", ", Qt::SkipEmptyParts))
        seenBy.push_back(part.toStdString());
    EXPECT_EQ(seenBy, c.expectedSeenBy);
}

// Error hooks are expected in registration order too, not in reverse. Skipping "second" removes
// both its request and its error entry, and a name that nobody has changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Http,
    HttpInterceptorOrderTest,
    ::testing::Values(OrderCase{"success",
                                "/health",
                                {},
                                false,
                                {"first.request",
                                 "second.request",
                                 "third.request",
                                 "first.response",
                                 "second.response",
                                 "third.response"},
                                {"first", "second", "third"}},
                      OrderCase{"failure",
                                "/fails",
                                {},
                                false,
                                {"first.request",
                                 "second.request",
                                 "third.request",
                                 "first.error",
                                 "second.error",
                                 "third.error"},
                                {"first", "second", "third"}},
                      OrderCase{"skip_one",
                                "/fails",
                                {"second"},
                                false,
                                {"first.request", "third.request", "first.error", "third.error"},
                                {"first", "third"}},
                      OrderCase{"skip_unknown_name",
                                "/health",
                                {"nobody"},
                                false,
                                {"first.request",
                                 "second.request",
                                 "third.request",
                                 "first.response",
                                 "second.response",
                                 "third.response"},
                                {"first", "second", "third"}},
                      OrderCase{"skip_all", "/fails", {}, true, {}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// Fails requests that carry no X-Clinic-ID, the way a guard would.
class RefusingInterceptor : public Interceptor
{
public:
    QString name() const override { return "refuser"; }
    // An exception thrown in the coroutine is kept by its task and thrown again where the task is
    // awaited, which is how it gets into the client's call.
    QCoro::Task<void> onRequest(Request &request) override
    {
        if (!request.headers.contains("X-Clinic-ID"))
            throw std::logic_error("no clinic");
        co_return;
    }
};

TEST_F(HttpInterceptorTest, RequestHookFailureReachesTheCallerWithoutSendingOrErrorHooks)
{
    // Registered fourth, so the three journal hooks have already run when it throws. The journal
    // must therefore hold their request entries and no error entries.
    client->addInterceptor(std::make_shared<RefusingInterceptor>());

    const auto outcome = finishCall(client->send(Request::get("/health")));

    ASSERT_TRUE(outcome.failure);
    EXPECT_THROW(std::rethrow_exception(outcome.failure), std::logic_error);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(*journal,
              (std::vector<std::string>{"first.request", "second.request", "third.request"}));
}

// On a 401, sends the request once more with a new token through the same client; a mark in
// the extras stops a second replay. This is the shape a token refresh takes.
class ReplayOnceInterceptor : public Interceptor
{
public:
    // The client holds this interceptor, so it keeps only a plain reference back. The client must
    // still exist whenever the hook runs.
    explicit ReplayOnceInterceptor(HttpClient &client) : m_client(client) {}

    QString name() const override { return "replay"; }

    QCoro::Task<std::optional<Response>> onError(HttpError &error) override
    {
        // Other failures pass through untouched, and so does a 401 on a request that already
        // carries the mark. Without the second test, a token that is refused again would be
        // replayed without end.
        if (error.status() != 401 || error.request().options.extras.value("replayed").toBool())
            co_return std::nullopt;
        ++replays;
        // A copy, so the changes for the replay do not touch the request stored in the error.
        Request again = error.request();
        // A header on the request wins over the client's default, so "Bearer fresh" replaces the
        // stale token for this one call.
        again.headers.set("Authorization", "Bearer fresh");
        // The extras stay with the request, so the mark can be read from the error if the replay
        // fails as well.
        again.options.extras.insert("replayed", true);
        try {
            // The replay is a full call through the same client, so it passes this interceptor
            // too. A response returned here becomes the answer of the first call.
            co_return co_await m_client.send(again);
        } catch (const HttpError &replayFailure) {
            // The caller should get the newer failure, so it takes the place of the first one
            // before the hook gives up.
            error = replayFailure;
        }
        co_return std::nullopt;
    }

    int replays = 0;

private:
    HttpClient &m_client;
};

// Whether the server accepts the new token, and what the caller must see in the end.
struct ReplayCase
{
    const char *name;
    bool freshTokenAccepted;
    int expectedStatus;  // of the answer or of the failure
    bool expectSuccess;
};

// Test names and failure messages show the case's name.
void PrintTo(const ReplayCase &c, std::ostream *out)
{
    *out << c.name;
}

class HttpReplayTest : public ClinicServerTest, public ::testing::WithParamInterface<ReplayCase>
{};

TEST_P(HttpReplayTest, ErrorHookCanReplayThroughTheClient)
{
    const ReplayCase &c = GetParam();
    const bool accepted = c.freshTokenAccepted;
    // The handler runs on the server's side, so it captures a copy of the flag, not a reference to
    // the test's variable.
    server.route("GET", "/v1/clinic/locations", [accepted](const navira::test::RecordedRequest &r) {
        if (accepted && r.header("Authorization") == "Bearer fresh")
            return CannedReply::data({{"locations", Json::array()}});
        return CannedReply::apiError(401, "UNAUTHENTICATED", "token expired");
    });
    auto replay = std::make_shared<ReplayOnceInterceptor>(*client);
    client->addInterceptor(replay);
    client->setDefaultHeader("Authorization", "Bearer stale");

    const auto outcome = finishCall(client->send(Request::get("/clinic/locations")));

    // When the replay is refused too, its 401 reaches the hook a second time, but the mark ends
    // the hook before the counter goes up. So the count is 1 and the server has seen 2 requests in
    // both cases.
    EXPECT_EQ(replay->replays, 1);
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].header("Authorization").value_or(""), "Bearer stale");
    EXPECT_EQ(seen[1].header("Authorization").value_or(""), "Bearer fresh");
    if (c.expectSuccess) {
        ASSERT_TRUE(outcome.succeeded());
        EXPECT_EQ(outcome.response->status, c.expectedStatus);
    } else {
        const auto error = outcome.httpError();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->status(), c.expectedStatus);
        // The failure the caller sees is the replay's, which carries the mark.
        EXPECT_TRUE(error->request().options.extras.value("replayed").toBool());
    }
}

INSTANTIATE_TEST_SUITE_P(Http,
                         HttpReplayTest,
                         ::testing::Values(ReplayCase{"replay_succeeds", true, 200, true},
                                           ReplayCase{"replay_refused_again", false, 401, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// A type of its own lets the test tell the cause apart from any other runtime_error.
struct SessionEnded : std::runtime_error
{
    SessionEnded() : std::runtime_error("session ended") {}
};

// Gives a 401 failure a cause, the way the end of a session is reported.
class CauseInterceptor : public Interceptor
{
public:
    QString name() const override { return "cause"; }
    // Changes the error in place and returns no response, so the caller still gets the 401, now
    // with the cause attached.
    QCoro::Task<std::optional<Response>> onError(HttpError &error) override
    {
        if (error.status() == 401)
            error.setCause(std::make_exception_ptr(SessionEnded()));
        co_return std::nullopt;
    }
};

TEST_F(HttpInterceptorTest, ErrorHookCanGiveTheFailureACause)
{
    server.route(
        "GET", "/v1/users/me/clinics", CannedReply::apiError(401, "UNAUTHENTICATED", "no"));
    client->addInterceptor(std::make_shared<CauseInterceptor>());

    const auto error = finishCall(client->send(Request::get("/users/me/clinics"))).httpError();

    ASSERT_TRUE(error.has_value());
    ASSERT_TRUE(error->cause());
    EXPECT_THROW(std::rethrow_exception(error->cause()), SessionEnded);
    // The interceptor that sets the cause writes no journal entry, so the last one comes from the
    // third journal hook, which ran before it.
    EXPECT_EQ(journal->back(), "third.error");
}

// Rewrites successful answers, or refuses them, the way an answer guard would.
class AnswerGuard : public Interceptor
{
public:
    explicit AnswerGuard(bool refuse) : m_refuse(refuse) {}
    QString name() const override { return "guard"; }
    QCoro::Task<void> onResponse(const Request &, Response &response) override
    {
        if (m_refuse)
            throw std::runtime_error("answer refused");
        // Only the parsed JSON is changed; the hook does not touch the raw body.
        response.json["data"]["checked"] = true;
        co_return;
    }

private:
    bool m_refuse;
};

TEST_F(HttpInterceptorTest, ResponseHookCanRewriteTheAnswer)
{
    client->addInterceptor(std::make_shared<AnswerGuard>(false));

    const auto outcome = finishCall(client->send(Request::get("/health")));

    ASSERT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.response->json["data"]["checked"], true);
    // The field that came from the server must still be there next to the added one.
    EXPECT_EQ(outcome.response->json["data"]["status"], "ok");
}

TEST_F(HttpInterceptorTest, ResponseHookFailureReachesTheCallerWithoutErrorHooks)
{
    // The guard runs after the three journal hooks, so "third.response" as the last entry shows
    // that its exception started no error hooks.
    client->addInterceptor(std::make_shared<AnswerGuard>(true));

    const auto outcome = finishCall(client->send(Request::get("/health")));

    ASSERT_TRUE(outcome.failure);
    EXPECT_THROW(std::rethrow_exception(outcome.failure), std::runtime_error);
    // The exception reaches the caller with its own type and is not turned into an HttpError.
    EXPECT_FALSE(outcome.httpError().has_value());
    EXPECT_EQ(journal->back(), "third.response");
}

// Records what reaches the error hook of a 500 with a JSON body.
class CapturingInterceptor : public Interceptor
{
public:
    QString name() const override { return "capture"; }
    QCoro::Task<std::optional<Response>> onError(HttpError &error) override
    {
        // Takes a copy, so the test can look at the error after the call has ended.
        captured = error;
        co_return std::nullopt;
    }
    std::optional<HttpError> captured;
};

TEST_F(HttpInterceptorTest, ServerErrorReachesErrorHookWithParsedBody)
{
    server.route("POST",
                 "/v1/desktop/offline/push",
                 CannedReply::apiError(500, "INTERNAL", "push failed", {{"batch", 3}}, "req-9"));
    auto capture = std::make_shared<CapturingInterceptor>();
    client->addInterceptor(capture);

    const auto outcome = finishCall(client->send(Request::post("/desktop/offline/push", {})));

    ASSERT_TRUE(capture->captured.has_value());
    const HttpError &seen = *capture->captured;
    EXPECT_EQ(seen.kind(), HttpErrorKind::HttpStatus);
    EXPECT_EQ(seen.status(), 500);
    ASSERT_TRUE(seen.response() && seen.response()->hasJson);
    const auto &error = seen.response()->json["error"];
    EXPECT_EQ(error["code"], "INTERNAL");
    EXPECT_EQ(error["message"], "push failed");
    EXPECT_EQ(error["details"]["batch"], 3);
    EXPECT_EQ(error["request_id"], "req-9");
    EXPECT_EQ(seen.request().path, "/desktop/offline/push");
    // The capturing hook returned no response, so the caller must get the same 500 that the hook
    // saw.
    ASSERT_TRUE(outcome.httpError().has_value());
    EXPECT_EQ(outcome.httpError()->status(), 500);
}

}  // namespace
}  // namespace navira::http
