/*
 * Tests HttpClient end to end against a fake server on the local machine, apart from one test that
 * only resolves a URL. A typical test registers a route, sends a request, runs the event loop with
 * finishCall until the call ends, and then checks both sides: the outcome the caller gets and the
 * request the server logged. Rules with many variants, such as header merging, URL joining, the
 * sorting of answers into success or failure, and refused requests, are written as tables of cases
 * run by one test body. Routes have to be registered before the call that uses them is sent.
 */
#include "foundation/http/http_client.h"

#include "call_outcome.h"
#include "clinic_server_fixture.h"
#include "support/hang_limit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QTest>

#include <chrono>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace navira::http {
namespace {

using navira::test::CannedReply;
using testing::ClinicServerTest;
using testing::finishCall;

using HttpClientTest = ClinicServerTest;

TEST_F(HttpClientTest, ReadsStatusHeadersAndJsonBody)
{
    const auto outcome = finishCall(client->send(Request::get("/health")));

    ASSERT_TRUE(outcome.succeeded());
    const Response &response = *outcome.response;
    EXPECT_EQ(response.status, 200);
    // The lower-case name also checks that response headers are found whatever their case.
    EXPECT_EQ(response.headers.value("content-type"), QByteArray("application/json"));
    EXPECT_EQ(response.body, QByteArray(R"({"data":{"status":"ok"}})"));
    ASSERT_TRUE(response.hasJson);
    EXPECT_EQ(response.json["data"]["status"], "ok");
    EXPECT_EQ(onlyRequest().path, "/v1/health");
}

// The content type decides whether a body is parsed. "plain words" is not valid JSON, so a client
// that parsed it anyway would report BadResponse, as it does for the "ok_broken_json" case below.
TEST_F(HttpClientTest, NonJsonBodyIsKeptRawWithoutJson)
{
    CannedReply text;
    text.body = "plain words";
    text.contentType = "text/plain";
    server.route("GET", "/v1/text", text);

    const auto outcome = finishCall(client->send(Request::get("/text")));

    ASSERT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.response->body, QByteArray("plain words"));
    EXPECT_FALSE(outcome.response->hasJson);
    EXPECT_TRUE(outcome.response->json.is_null());
}

// No body is set here. An empty answer has to count as the JSON value null, with hasJson true, and
// not as broken JSON that fails the call.
TEST_F(HttpClientTest, EmptyJsonBodyReadsAsNull)
{
    CannedReply empty;
    empty.status = 200;
    server.route("POST", "/v1/empty", empty);

    const auto outcome = finishCall(client->send(Request::post("/empty", {{"a", 1}})));

    ASSERT_TRUE(outcome.succeeded());
    EXPECT_TRUE(outcome.response->hasJson);
    EXPECT_TRUE(outcome.response->json.is_null());
}

// One merge of client defaults with a request's own headers, and what the server must then see.
struct HeaderCase
{
    const char *name;
    Headers defaults;
    Headers requestHeaders;
    std::vector<std::pair<std::string, std::string>> expected;  // name -> value ("" = absent)
};

// Test names and failure messages show the case's name.
void PrintTo(const HeaderCase &c, std::ostream *out)
{
    *out << c.name;
}

// GoogleTest builds a new fixture for each case, so defaults set on the client in one case cannot
// reach the next.
class DefaultHeadersTest : public ClinicServerTest, public ::testing::WithParamInterface<HeaderCase>
{};

TEST_P(DefaultHeadersTest, MergesRequestHeadersOverDefaults)
{
    const HeaderCase &c = GetParam();
    for (const auto &[name, value] : c.defaults.fields())
        client->setDefaultHeader(name, value);
    Request request = Request::get("/health");
    // Replaces the whole header set of the request, so the case alone decides what the request
    // adds to the defaults.
    request.headers = c.requestHeaders;

    const auto outcome = finishCall(client->send(request));

    ASSERT_TRUE(outcome.succeeded());
    const auto seen = onlyRequest();
    for (const auto &[name, value] : c.expected) {
        SCOPED_TRACE(name);
        // An empty expected value stands for "must not be sent", so a case cannot ask for a header
        // that is present but empty.
        if (value.empty())
            EXPECT_FALSE(seen.header(name).has_value());
        else
            EXPECT_EQ(seen.header(name).value_or("<absent>"), value);
    }
}

// In the second case the default "Authorization: Bearer old" meets the request's "authorization:
// Bearer mine". The names differ only in case, so they count as one header and the server must
// read exactly "Bearer mine", while the untouched X-App-Version default still goes out.
INSTANTIATE_TEST_SUITE_P(
    Http,
    DefaultHeadersTest,
    ::testing::Values(
        HeaderCase{"defaults_only",
                   {{"X-Client-Type", "desktop_windows"}, {"X-App-Version", "2.0.0+8"}},
                   {},
                   {{"X-Client-Type", "desktop_windows"}, {"X-App-Version", "2.0.0+8"}}},
        HeaderCase{"request_wins_case_insensitively",
                   {{"X-App-Version", "2.0.0+8"}, {"Authorization", "Bearer old"}},
                   {{"authorization", "Bearer mine"}},
                   {{"X-App-Version", "2.0.0+8"}, {"Authorization", "Bearer mine"}}},
        HeaderCase{
            "request_only",
            {},
            {{"X-Clinic-ID", "c-1"}, {"Idempotency-Key", "c-1:d-1:a-1"}},
            {{"X-Clinic-ID", "c-1"}, {"Idempotency-Key", "c-1:d-1:a-1"}, {"X-App-Version", ""}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(HttpClientTest, RemovedDefaultHeaderIsNoLongerSent)
{
    client->setDefaultHeader("Authorization", "Bearer token-1");
    // This call ends before the default is removed, so the log below holds the request with the
    // header first and the one without it second.
    ASSERT_TRUE(finishCall(client->send(Request::get("/health"))).succeeded());
    client->removeDefaultHeader("Authorization");
    ASSERT_TRUE(finishCall(client->send(Request::get("/health"))).succeeded());

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].header("Authorization").value_or(""), "Bearer token-1");
    EXPECT_FALSE(seen[1].header("Authorization").has_value());
    EXPECT_FALSE(client->defaultHeader("Authorization").has_value());
}

// One way of joining a base URL, a path and query values, with the decoded path and parameters the
// server must receive.
struct UrlCase
{
    const char *name;
    std::string basePath;  // appended to the server's address
    QString path;
    std::vector<std::pair<QString, QString>> query;
    std::string expectedPath;
    std::vector<std::pair<std::string, std::string>> expectedParams;
};

// Test names and failure messages show the case's name.
void PrintTo(const UrlCase &c, std::ostream *out)
{
    *out << c.name;
}

class UrlResolutionTest : public ClinicServerTest, public ::testing::WithParamInterface<UrlCase>
{};

TEST_P(UrlResolutionTest, JoinsBaseAndPathAndEncodesQuery)
{
    const UrlCase &c = GetParam();
    // Answers every GET path, so a wrongly joined path is still answered and shows up in the path
    // comparison, not as a 404.
    server.route("GET", ".*", CannedReply::data({}));
    // The server's port is known only after it has started, so the case gives just the path part
    // of the base URL and the address is put in front here.
    client->setBaseUrl(QUrl(QString::fromStdString(server.baseUrl() + c.basePath)));
    Request request = Request::get(c.path);
    for (const auto &[key, value] : c.query)
        request.withQuery(key, value);

    const auto outcome = finishCall(client->send(request));

    ASSERT_TRUE(outcome.succeeded());
    const auto seen = onlyRequest();
    EXPECT_EQ(seen.path, c.expectedPath);
    // The count catches parameters that should not be there, such as a second one split off from
    // "a&b=c d" by an unencoded ampersand. The loop alone would miss them.
    ASSERT_EQ(seen.params.size(), c.expectedParams.size());
    for (const auto &[key, value] : c.expectedParams) {
        SCOPED_TRACE(key);
        EXPECT_EQ(seen.param(key).value_or("<absent>"), value);
    }
}

// The base "/v1/" with "/auth/refresh" must not give a double slash, and "/v1" with "auth/otp"
// must gain the missing one. The query case uses characters that change meaning if sent bare: the
// plus in "+03:30" could be read as a space, and "&" and "=" would start new parameters or values.
INSTANTIATE_TEST_SUITE_P(
    Http,
    UrlResolutionTest,
    ::testing::Values(
        UrlCase{"plain", "/v1", "/desktop/offline/delta", {}, "/v1/desktop/offline/delta", {}},
        UrlCase{"base_with_slash", "/v1/", "/auth/refresh", {}, "/v1/auth/refresh", {}},
        UrlCase{"path_without_slash", "/v1", "auth/otp", {}, "/v1/auth/otp", {}},
        UrlCase{"query_kept_exact",
                "/v1",
                "/desktop/offline/delta",
                {{"cursor", "2025-03-01T08:15:00+03:30"},
                 {"scope", "cold"},
                 {"note", "a&b=c d"},
                 {"name", QStringLiteral("سلام")},
                 {"empty", ""}},
                "/v1/desktop/offline/delta",
                {{"cursor", "2025-03-01T08:15:00+03:30"},
                 {"scope", "cold"},
                 {"note", "a&b=c d"},
                 {"name", "سلام"},
                 {"empty", ""}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(HttpClientTest, AbsoluteUrlIgnoresBaseAndKeepsItsQuery)
{
    server.route("PUT", "/bucket/object-1", CannedReply::json(200, {}));
    // Points the base at another port, so the request reaches the fake server only if the absolute
    // URL is used by itself.
    client->setBaseUrl(QUrl("http://127.0.0.1:9/v1"));
    Request request;
    request.method = "PUT";
    // The URL is taken as already encoded and must go out unchanged. Decoding %2B to a plus on the
    // way would alter the "sig" value, so the test checks the raw query as well as the decoded
    // "a+b/".
    request.url = QUrl::fromEncoded(
        QByteArray::fromStdString(server.baseUrl() + "/bucket/object-1?sig=a%2Bb%2F&exp=60"));
    request.body = RawBody{QByteArray("%PDF-1.4 bytes"), "application/pdf"};

    const auto outcome = finishCall(client->send(request));

    ASSERT_TRUE(outcome.succeeded());
    const auto seen = onlyRequest();
    EXPECT_EQ(seen.path, "/bucket/object-1");
    EXPECT_EQ(seen.query, "sig=a%2Bb%2F&exp=60");
    EXPECT_EQ(seen.param("sig").value_or(""), "a+b/");
    EXPECT_EQ(seen.body, "%PDF-1.4 bytes");
    EXPECT_EQ(seen.header("Content-Type").value_or(""), "application/pdf");
    // "%PDF-1.4 bytes" is 14 bytes long.
    EXPECT_EQ(seen.header("Content-Length").value_or(""), "14");
}

TEST_F(HttpClientTest, JsonBodyIsSentInKeyOrderAsApplicationJson)
{
    server.route("POST", "/v1/desktop/offline/push", CannedReply::data({{"results", {}}}));
    Json body;
    body["clinic_id"] = "c-1";
    body["location_id"] = "l-1";
    body["actions"] = Json::array();
    body["name"] = "نوبت";

    const auto outcome = finishCall(client->send(Request::post("/desktop/offline/push", body)));

    ASSERT_TRUE(outcome.succeeded());
    const auto seen = onlyRequest();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, R"({"clinic_id":"c-1","location_id":"l-1","actions":[],"name":"نوبت"})");
    EXPECT_EQ(seen.header("Content-Type").value_or(""), "application/json");
}

// Both the body and the headers name a content type here. The header set on the request takes
// precedence over the "application/octet-stream" that comes with the body.
TEST_F(HttpClientTest, ExplicitContentTypeHeaderWins)
{
    server.route("POST", "/v1/raw", CannedReply::data({}));
    Request request;
    request.method = "POST";
    request.path = "/raw";
    request.body = RawBody{QByteArray("abc"), "application/octet-stream"};
    request.headers.set("Content-Type", "image/png");

    ASSERT_TRUE(finishCall(client->send(request)).succeeded());
    EXPECT_EQ(onlyRequest().header("Content-Type").value_or(""), "image/png");
}

TEST_F(HttpClientTest, StatusErrorKeepsStatusHeadersAndParsedBody)
{
    CannedReply failure
        = CannedReply::apiError(500, "INTERNAL", "boom", {{"hint", "retry"}}, "req-42");
    // The id is sent twice, in the JSON body and as a header, because callers may read either one
    // from the error.
    failure.headers.push_back({"X-Request-Id", "req-42"});
    server.route("GET", "/v1/patients/p-1/credit", failure);

    const auto outcome = finishCall(client->send(Request::get("/patients/p-1/credit")));

    const auto error = outcome.httpError();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), HttpErrorKind::HttpStatus);
    EXPECT_EQ(error->status(), 500);
    ASSERT_TRUE(error->response().has_value());
    EXPECT_EQ(error->response()->headers.value("X-Request-Id"), QByteArray("req-42"));
    ASSERT_TRUE(error->response()->hasJson);
    EXPECT_EQ(error->response()->json["error"]["code"], "INTERNAL");
    EXPECT_EQ(error->response()->json["error"]["details"]["hint"], "retry");
    // The error keeps the path as the caller wrote it, without the "/v1" of the base URL.
    EXPECT_EQ(error->request().path, "/patients/p-1/credit");
}

// One answer from the server and how the client must sort it: a success, or a failure of the given
// kind, with or without parsed JSON.
struct BodyCase
{
    const char *name;
    int status;
    const char *contentType;
    std::string body;
    std::optional<HttpErrorKind> expectedKind;  // none: success
    bool expectJson;
};

// Test names and failure messages show the case's name.
void PrintTo(const BodyCase &c, std::ostream *out)
{
    *out << c.name;
}

class ResponseBodyTest : public ClinicServerTest, public ::testing::WithParamInterface<BodyCase>
{};

TEST_P(ResponseBodyTest, ClassifiesAnswersByStatusAndBody)
{
    const BodyCase &c = GetParam();
    CannedReply reply;
    reply.status = c.status;
    reply.contentType = c.contentType;
    reply.body = c.body;
    server.route("GET", "/v1/answer", reply);

    const auto outcome = finishCall(client->send(Request::get("/answer")));

    // A success carries no error to look at, so these cases end here and the checks below apply to
    // failures only.
    if (!c.expectedKind) {
        ASSERT_TRUE(outcome.succeeded());
        EXPECT_EQ(outcome.response->hasJson, c.expectJson);
        return;
    }
    const auto error = outcome.httpError();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), *c.expectedKind);
    ASSERT_TRUE(error->response().has_value());
    EXPECT_EQ(error->response()->status, c.status);
    // The raw body must survive even when it could not be parsed, so that the caller can still
    // look at it.
    EXPECT_EQ(error->response()->body, QByteArray::fromStdString(c.body));
    EXPECT_EQ(error->response()->hasJson, c.expectJson);
}

// An error status decides first: a 500 with the broken body "{" is HttpStatus without JSON, not
// BadResponse. BadResponse is for a 200 or 201 that claims to be JSON and cannot be parsed. The
// "+json" type counts as JSON too, while the HTML of the 502 is not parsed at all.
// "deep_error_body" is well-formed, with 100000 brackets opened and closed, yet it must be left
// unparsed because of its depth.
INSTANTIATE_TEST_SUITE_P(
    Http,
    ResponseBodyTest,
    ::testing::Values(
        BodyCase{"ok_json", 200, "application/json; charset=utf-8", R"({"a":1})", {}, true},
        BodyCase{"ok_problem_json", 200, "application/problem+json", "[]", {}, true},
        BodyCase{"ok_broken_json",
                 200,
                 "application/json",
                 "{not json",
                 HttpErrorKind::BadResponse,
                 false},
        BodyCase{"created_broken_json",
                 201,
                 "application/json",
                 "<html>",
                 HttpErrorKind::BadResponse,
                 false},
        BodyCase{"not_found_json",
                 404,
                 "application/json",
                 R"({"error":{}})",
                 HttpErrorKind::HttpStatus,
                 true},
        BodyCase{"unauthorized",
                 401,
                 "application/json",
                 R"({"error":{"code":"X"}})",
                 HttpErrorKind::HttpStatus,
                 true},
        BodyCase{"bad_gateway_html", 502, "text/html", "<html>", HttpErrorKind::HttpStatus, false},
        BodyCase{"server_error_broken_json",
                 500,
                 "application/json",
                 "{",
                 HttpErrorKind::HttpStatus,
                 false},
        // Qt reports these two outside its ranges of status errors.
        BodyCase{"bad_request",
                 400,
                 "application/json",
                 R"({"error":{"code":"VALIDATION"}})",
                 HttpErrorKind::HttpStatus,
                 true},
        BodyCase{"proxy_authentication_required",
                 407,
                 "application/json",
                 R"({"error":{"code":"X"}})",
                 HttpErrorKind::HttpStatus,
                 true},
        BodyCase{"teapot", 418, "text/plain", "short and stout", HttpErrorKind::HttpStatus, false},
        // Nesting deep enough to exhaust the stack when parsed, copied or freed.
        BodyCase{"deep_error_body",
                 400,
                 "application/json",
                 std::string(100000, '[') + std::string(100000, ']'),
                 HttpErrorKind::HttpStatus,
                 false},
        BodyCase{"deep_ok_body",
                 200,
                 "application/json",
                 std::string(100000, '['),
                 HttpErrorKind::BadResponse,
                 false},
        // Long enough to be parsed away from the calling thread.
        BodyCase{"large_ok_body",
                 200,
                 "application/json",
                 "[" + std::string(400000, ' ') + "1]",
                 {},
                 true},
        BodyCase{"large_deep_body",
                 200,
                 "application/json",
                 std::string(400000, '{'),
                 HttpErrorKind::BadResponse,
                 false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(HttpClientTest, ABodySinkTakesTheAnswerAsItArrivesAndTheResponseKeepsNone)
{
    CannedReply package;
    package.contentType = "application/octet-stream";
    package.body = std::string(2 * 1024 * 1024, 'p');
    // The second half waits until the test saw the first one arrive.
    package.delayMidBody = std::chrono::seconds(3);
    // The route is registered only after the delay is set, so the reply given to the server is
    // complete.
    server.route("GET", "/v1/package", package);
    QByteArray received;
    Request request = Request::get("/package");
    // The sink writes into a local variable, so "received" has to live until the call has ended.
    request.options.bodySink = [&received](QByteArrayView piece) {
        received.append(piece);
    };

    // A QCoro task starts running as soon as it is created, so the request is already under way
    // while the test waits below without awaiting it.
    auto call = client->send(request);
    // The body is 2 MiB, so 1 MiB is the half sent before the pause. A client that held the answer
    // back until it was complete would jump from 0 to 2 MiB and fail the size check that follows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() >= 1024 * 1024; },
                                navira::testing::kHangLimitMs))
        << "the first half reaches the sink while the rest is still on its way";
    EXPECT_LT(received.size(), qsizetype(package.body.size()));
    const auto outcome = finishCall(std::move(call));

    ASSERT_TRUE(outcome.succeeded());
    // The bytes went to the sink, so the response must not hold a second copy of them.
    EXPECT_TRUE(outcome.response->body.isEmpty());
    EXPECT_EQ(received, QByteArray::fromStdString(package.body));
}

TEST_F(HttpClientTest, AFailingBodySinkEndsTheCallWithItsFailure)
{
    CannedReply package;
    package.contentType = "application/octet-stream";
    package.body = std::string(512 * 1024, 'p');
    server.route("GET", "/v1/package", package);
    Request request = Request::get("/package");
    // The exception thrown inside the sink has to come out of the call with its own type and text,
    // not wrapped in an HttpError.
    request.options.bodySink = [](QByteArrayView) {
        throw std::runtime_error("disk full");
    };

    const auto outcome = finishCall(client->send(request));

    const auto failure = navira::testing::failureAs<std::runtime_error>(outcome.failure);
    ASSERT_TRUE(failure.has_value());
    EXPECT_STREQ(failure->what(), "disk full");
}

// Five secrets are planted: in a default header, the request body, the query, and the code and
// message of the server's error. The text must still name the status and the path, which make a
// failure traceable in a log.
TEST_F(HttpClientTest, ErrorTextNamesNoSecrets)
{
    server.route(
        "POST", "/v1/auth/refresh", CannedReply::apiError(403, "SECRET_CODE", "secret message"));
    client->setDefaultHeader("Authorization", "Bearer top-secret-token");
    Request request = Request::post("/auth/refresh", {{"refresh_token", "refresh-secret"}});
    request.withQuery("signature", "query-secret");

    const auto error = finishCall(client->send(request)).httpError();

    ASSERT_TRUE(error.has_value());
    const std::string text = error->what();
    EXPECT_THAT(text, ::testing::HasSubstr("403"));
    EXPECT_THAT(text, ::testing::HasSubstr("/v1/auth/refresh"));
    for (const char *secret :
         {"top-secret-token", "refresh-secret", "query-secret", "SECRET_CODE", "secret message"}) {
        SCOPED_TRACE(secret);
        EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr(secret)));
    }
}

// One change that turns a sendable request into one the client must refuse.
struct UnsendableCase
{
    const char *name;
    // Alters the request in place. Each case spoils one thing only, so a refusal can be traced to
    // that change.
    std::function<void(Request &)> spoil;
};

// GoogleTest finds this function through the type of its argument, so it has to stay in the same
// namespace as UnsendableCase. It makes messages show the case's name where GoogleTest would
// otherwise print the bytes of the struct.
void PrintTo(const UnsendableCase &c, std::ostream *out)
{
    *out << c.name;
}

class UnsendableRequestTest :
    public ClinicServerTest,
    public ::testing::WithParamInterface<UnsendableCase>
{};

// Text that would end a header line or the request line early, and a body that cannot be
// written as JSON, are refused before anything is sent.
TEST_P(UnsendableRequestTest, IsRefusedBeforeSending)
{
    // Without the change made by spoil, this is an ordinary JSON post that could be sent.
    Request request = Request::post("/health", {{"a", 1}});
    GetParam().spoil(request);

    const auto outcome = finishCall(client->send(request));

    ASSERT_TRUE(outcome.failure);
    EXPECT_THROW(std::rethrow_exception(outcome.failure), std::invalid_argument);
    // The exception alone does not show when the check ran. An empty log shows that no request
    // reached the server.
    EXPECT_EQ(server.requestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Http,
    UnsendableRequestTest,
    ::testing::Values(UnsendableCase{"header_value",
                                     [](Request &r) {
                                         // The line break would end the Authorization line, and
                                         // "X-Injected: 1" would become a header of its own.
                                         r.headers.set("Authorization",
                                                       "Bearer a\r\nX-Injected: 1");
                                     }},
                      UnsendableCase{"header_name",
                                     [](Request &r) {
                                         // Neither a space nor a colon may be part of a header
                                         // name, as the colon ends the name.
                                         r.headers.set("X Bad:", "1");
                                     }},
                      UnsendableCase{"method_with_header",
                                     [](Request &r) {
                                         r.method = "GET\r\nX-Injected: 1\r\nX-Other:";
                                     }},
                      UnsendableCase{"method_with_space",
                                     [](Request &r) {
                                         // The spaces would make "/other" the target of the
                                         // request line and push the real path out of its place.
                                         r.method = "GET /other HTTP/1.1";
                                     }},
                      UnsendableCase{"empty_method",
                                     [](Request &r) {
                                         r.method.clear();
                                     }},
                      UnsendableCase{"raw_content_type",
                                     [](Request &r) {
                                         // The type that comes with a raw body ends up in a header
                                         // line too, so it needs the same check as the headers.
                                         r.body = RawBody{"x", "text/plain\r\nX-Injected: 1"};
                                     }},
                      UnsendableCase{"json_body_not_utf8",
                                     [](Request &r) {
                                         // The byte 0xFF never occurs in valid UTF-8, so this
                                         // string cannot be written as JSON text.
                                         r.body = Json{{"name", std::string("a\xff")}};
                                     }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(HttpClientTest, CallOutlivesTheClientObject)
{
    CannedReply slow = CannedReply::data({{"late", true}});
    // The delay makes it likely that the call is still waiting for its answer when the client is
    // destroyed below.
    slow.delayBeforeHeaders = std::chrono::milliseconds(100);
    server.route("GET", "/v1/slow", slow);

    auto call = client->send(Request::get("/slow"));
    // From here on the running call must not depend on the client object. TearDown resets the
    // pointer again, which does nothing once it is empty.
    client.reset();
    const auto outcome = finishCall(std::move(call));

    ASSERT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.response->json["data"]["late"], true);
}

TEST_F(HttpClientTest, ClientsCanShareOneTransport)
{
    client->setDefaultHeader("X-App-Version", "2.0.0+8");
    HttpClient::Config config;
    config.baseUrl = client->baseUrl();
    config.timeouts = client->timeouts();
    config.defaultHeaders = {{"X-Client-Type", "desktop_windows"}};
    // The second client takes over the transport but has its own configuration. Default headers
    // belong to a client and not to the transport, so the X-App-Version set on the first one must
    // not appear in this request.
    HttpClient second(config, client->transport());

    ASSERT_TRUE(finishCall(second.send(Request::get("/health"))).succeeded());

    EXPECT_EQ(second.transport(), client->transport());
    const auto seen = onlyRequest();
    EXPECT_EQ(seen.header("X-Client-Type").value_or(""), "desktop_windows");
    EXPECT_FALSE(seen.header("X-App-Version").has_value());
}

// Needs no server, as resolveUrl only builds the URL. The query value "c 1+2" becomes "c%201%2B2":
// the space and the plus are both escaped, so a server that reads a plus as a space still gets the
// right value.
TEST(HttpClientUrlTest, ResolvesWithoutSending)
{
    HttpClient::Config config;
    config.baseUrl = QUrl("https://api.example.test/v1");
    HttpClient client(config);
    Request request = Request::get("/desktop/offline/actions/a-1");
    request.withQuery("clinic_id", "c 1+2");
    EXPECT_EQ(
        client.resolveUrl(request).toEncoded(),
        QByteArray("https://api.example.test/v1/desktop/offline/actions/a-1?clinic_id=c%201%2B2"));
}

}  // namespace
}  // namespace navira::http
