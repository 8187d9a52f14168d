/*
 * Drives real HTTP calls into failure and checks the HttpErrorKind they end with. Sockets and
 * server delays run in real time, while the client's limits run on the fixture's virtual timers. A
 * time-out test therefore starts the call, waits until the expected limit is armed, advances the
 * timers and only then finishes the call. The mid-request cancellation tests have the same shape
 * but wait for the server's request count, so that the cancel meets a request in flight.
 */
#include "foundation/http/http_client.h"
#include "foundation/http/interceptor.h"

#include "call_outcome.h"
#include "clinic_server_fixture.h"
#include "support/fake_clinic_server/stalled_listener.h"
#include "support/hang_limit.h"

#include <gtest/gtest.h>

#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>

namespace navira::http {
namespace {

using navira::test::CannedReply;
using navira::test::StalledListener;
using testing::ClinicServerTest;
using testing::finishCall;

// Real time the server holds back; the client's limits are virtual and never wait for it.
constexpr std::chrono::milliseconds kServerStall{3000};
constexpr std::chrono::milliseconds kShortLimit{150};
// Limits that no case reaches, so only the limit under test can expire.
constexpr std::chrono::milliseconds kLongLimit{100000};

// The peer decides which phase can stall: the unreachable listener holds up the connect, while the
// silent one takes the connection but neither reads nor answers.
enum class Target { FakeServer, SilentListener, UnreachableListener };

struct TimeoutCase
{
    const char *name;
    Target target;
    CannedReply reply;  // for the fake server
    QByteArray method;
    qsizetype bodyBytes;
    RequestOptions options;
    HttpErrorKind expected;
};

// Test names and failure messages show the case's name.
void PrintTo(const TimeoutCase &c, std::ostream *out)
{
    *out << c.name;
}

CannedReply stalledBeforeHeaders()
{
    CannedReply reply = CannedReply::data({{"late", true}});
    reply.delayBeforeHeaders = kServerStall;
    return reply;
}

CannedReply stalledMidBody()
{
    CannedReply reply = CannedReply::data({{"payload", std::string(4096, 'x')}});
    reply.delayMidBody = kServerStall;
    return reply;
}

// All three parameters have the same type, so a swapped pair compiles and moves the short limit to
// another phase. The overall receive limit keeps its default; a test that needs it sets it on the
// result.
RequestOptions limits(std::chrono::milliseconds connect,
                      std::chrono::milliseconds send,
                      std::chrono::milliseconds receive)
{
    RequestOptions options;
    options.connectTimeout = connect;
    options.sendTimeout = send;
    options.receiveTimeout = receive;
    return options;
}

class HttpTimeoutTest : public ClinicServerTest, public ::testing::WithParamInterface<TimeoutCase>
{};

// Each kind of time-out is reported as its own kind, whatever else is configured. Generous
// limits of the other kinds show that the right phase expired.
TEST_P(HttpTimeoutTest, ReportsTheExpiredPhase)
{
    const TimeoutCase &c = GetParam();
    std::unique_ptr<StalledListener> listener;
    std::string base = server.baseUrl();
    if (c.target != Target::FakeServer) {
        listener = std::make_unique<StalledListener>(c.target == Target::SilentListener
                                                         ? StalledListener::Mode::Silent
                                                         : StalledListener::Mode::Unreachable);
        ASSERT_TRUE(listener->isValid());
        base = listener->baseUrl();
    } else {
        server.route(std::string(c.method.constData()), "/v1/slow", c.reply);
    }
    // The client's own limits are long; the request's options decide.
    client->setBaseUrl(QUrl(QString::fromStdString(base + "/v1")));
    client->setTimeouts(Timeouts{kLongLimit, kLongLimit, kLongLimit});
    Request request;
    request.method = c.method;
    request.path = "/slow";
    if (c.bodyBytes > 0)
        request.body = RawBody{QByteArray(c.bodyBytes, 'b'), "application/octet-stream"};
    request.options = c.options;

    auto call = client->send(request);
    // Arming depends on real network progress. Advancing earlier would move the clock with nothing
    // to expire, and the limit would then count from the later time.
    ASSERT_TRUE(waitForArmedLimit(kShortLimit));
    timers->advance(kShortLimit);
    const auto error = finishCall(std::move(call)).httpError();

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), c.expected) << error->what();
    EXPECT_TRUE(error->isTimeout());
    // Holds for the mid-body case too: an answer that was only partly received is not attached to
    // the error.
    EXPECT_FALSE(error->response().has_value());
}

// Each case gives one limit 150 ms and the other two 100,000 ms, so a mixed-up phase shows as a
// wrong kind or as no time-out. The 16 MiB upload overflows the socket buffers and keeps the call
// in the send phase; the 1 KiB upload fits, so that call goes on to wait for the answer. The
// lambda makes the case name part of the test name, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Http,
    HttpTimeoutTest,
    ::testing::Values(TimeoutCase{"connect_never_completes",
                                  Target::UnreachableListener,
                                  {},
                                  "GET",
                                  0,
                                  limits(kShortLimit, kLongLimit, kLongLimit),
                                  HttpErrorKind::ConnectTimeout},
                      // The kernel takes the first bytes, then the unread socket's buffers fill.
                      TimeoutCase{"send_stalls",
                                  Target::SilentListener,
                                  {},
                                  "PUT",
                                  16 * 1024 * 1024,
                                  limits(kLongLimit, kShortLimit, kLongLimit),
                                  HttpErrorKind::SendTimeout},
                      TimeoutCase{"receive_no_answer_from_listener",
                                  Target::SilentListener,
                                  {},
                                  "GET",
                                  0,
                                  limits(kLongLimit, kLongLimit, kShortLimit),
                                  HttpErrorKind::ReceiveTimeout},
                      TimeoutCase{"receive_before_headers",
                                  Target::FakeServer,
                                  stalledBeforeHeaders(),
                                  "GET",
                                  0,
                                  limits(kLongLimit, kLongLimit, kShortLimit),
                                  HttpErrorKind::ReceiveTimeout},
                      TimeoutCase{"receive_after_small_upload",
                                  Target::FakeServer,
                                  stalledBeforeHeaders(),
                                  "POST",
                                  1024,
                                  limits(kLongLimit, kLongLimit, kShortLimit),
                                  HttpErrorKind::ReceiveTimeout},
                      TimeoutCase{"receive_mid_body",
                                  Target::FakeServer,
                                  stalledMidBody(),
                                  "GET",
                                  0,
                                  limits(kLongLimit, kLongLimit, kShortLimit),
                                  HttpErrorKind::ReceiveTimeout}),
    [](const auto &info) { return std::string(info.param.name); });

using HttpTransferTest = ClinicServerTest;

TEST_F(HttpTransferTest, ClientDefaultTimeoutAppliesWithoutRequestOptions)
{
    server.route("GET", "/v1/slow", stalledBeforeHeaders());
    client->setTimeouts(Timeouts{kLongLimit, kLongLimit, kShortLimit});

    auto call = client->send(Request::get("/slow"));
    ASSERT_TRUE(waitForArmedLimit(kShortLimit));
    timers->advance(kShortLimit);
    const auto error = finishCall(std::move(call)).httpError();

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), HttpErrorKind::ReceiveTimeout);
}

// Zero differs from leaving the option unset: unset falls back to the client's 50 ms, zero
// switches the limit off for this request.
TEST_F(HttpTransferTest, ZeroRequestTimeoutLiftsTheClientLimit)
{
    CannedReply late = CannedReply::data({{"late", true}});
    late.delayBeforeHeaders = std::chrono::milliseconds(300);
    server.route("GET", "/v1/late", late);
    client->setTimeouts(Timeouts{kLongLimit, kLongLimit, std::chrono::milliseconds(50)});
    Request request = Request::get("/late");
    request.options.receiveTimeout = std::chrono::milliseconds(0);

    auto call = client->send(request);
    // There is no short limit whose arming could be awaited, so the request's arrival at the
    // server marks the point from which a wrongly kept receive limit could run out.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return server.requestCount() == 1; }, navira::testing::kHangLimitMs));
    // One virtual second is twenty times the client's 50 ms, yet far below the 100,000 ms for
    // connect and send.
    timers->advance(std::chrono::seconds(1));
    EXPECT_TRUE(finishCall(std::move(call)).succeeded());
}

// A server that sends a few bytes now and then keeps restarting the idle limit; the overall
// limit still ends the call. Limits: idle 4 s, overall 5 s (virtual).
TEST_F(HttpTransferTest, DrippingAnswerHitsTheOverallReceiveLimit)
{
    // The steps below depend on these values. At first idle is due at 4 s and overall at 5 s.
    // After the 3 s advance, new bytes move idle to 3 + 4 = 7 s, so the nearest expiry is the
    // overall one, 5 - 3 = 2 s away.
    constexpr std::chrono::milliseconds kIdle{4000};
    constexpr std::chrono::milliseconds kOverall{5000};
    CannedReply drip = CannedReply::data({{"payload", std::string(4096, 'x')}});
    drip.dripInterval = std::chrono::milliseconds(20);
    server.route("GET", "/v1/drip", drip);
    Request request = Request::get("/drip");
    request.options = limits(kLongLimit, kLongLimit, kIdle);
    // Has to follow the assignment above, which replaces the whole options object.
    request.options.receiveTotalTimeout = kOverall;

    auto call = client->send(request);
    ASSERT_TRUE(waitForArmedLimit(kIdle));
    timers->advance(std::chrono::seconds(3));
    // More bytes arrive: the idle limit moves past the overall one, which stays where it was.
    ASSERT_TRUE(waitForArmedLimit(std::chrono::seconds(2)));
    timers->advance(std::chrono::seconds(2));
    const auto error = finishCall(std::move(call)).httpError();

    ASSERT_TRUE(error.has_value());
    // Both receive limits report the same kind, so it is the timing that shows which one ended the
    // call: the clock stands at 5 s and idle is due at 7 s.
    EXPECT_EQ(error->kind(), HttpErrorKind::ReceiveTimeout) << error->what();
}

struct SizeLimitCase
{
    const char *name;
    // Zero means no limit.
    qint64 clientLimit;
    // Empty keeps the client's limit; a value takes its place, whether higher or lower.
    std::optional<qint64> requestLimit;
    bool midBodyStall;  // the server stops after half the body, so only an early abort ends it
    bool refused;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace;
// otherwise failures would print the case as raw bytes.
void PrintTo(const SizeLimitCase &c, std::ostream *out)
{
    *out << c.name;
}

class HttpSizeLimitTest :
    public ClinicServerTest,
    public ::testing::WithParamInterface<SizeLimitCase>
{};

// The answer below is 2 MB; a limit under that refuses it as soon as it is seen to be longer.
TEST_P(HttpSizeLimitTest, RefusesAnswersOverTheLimit)
{
    const SizeLimitCase &c = GetParam();
    CannedReply big = CannedReply::data({{"payload", std::string(2 * 1024 * 1024, 'x')}});
    if (c.midBodyStall)
        big.delayMidBody = std::chrono::seconds(60);
    server.route("GET", "/v1/big", big);
    client->setMaxResponseBytes(c.clientLimit);
    Request request = Request::get("/big");
    request.options.maxResponseBytes = c.requestLimit;

    const auto outcome = finishCall(client->send(request));

    if (!c.refused) {
        ASSERT_TRUE(outcome.succeeded());
        EXPECT_EQ(outcome.response->json["data"]["payload"].get_ref<const std::string &>().size(),
                  2u * 1024 * 1024);
        return;
    }
    const auto error = outcome.httpError();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), HttpErrorKind::ResponseTooLarge) << error->what();
    EXPECT_FALSE(error->response().has_value());
}

// client_limit allows 1,048,576 bytes against a payload of 2,097,152, so the answer is refused;
// request_raises_limit has the same client limit, but its own 8 MiB lets the answer through.
// request_lowers_limit sets 512 KiB on a client without a limit, and the server stalls after about
// 1 MiB, already past it. A size check made only at the end would have to sit out the 60 s stall.
INSTANTIATE_TEST_SUITE_P(
    Http,
    HttpSizeLimitTest,
    ::testing::Values(
        SizeLimitCase{"default_limit_is_generous", kDefaultMaxResponseBytes, {}, false, false},
        SizeLimitCase{"client_limit", 1024 * 1024, {}, false, true},
        SizeLimitCase{"client_limit_mid_body", 1024 * 1024, {}, true, true},
        SizeLimitCase{"request_raises_limit", 1024 * 1024, 8 * 1024 * 1024, false, false},
        SizeLimitCase{"request_lowers_limit", 0, 512 * 1024, true, true},
        SizeLimitCase{"no_limit", 0, {}, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Records the kind of every failure its error hook sees.
class KindRecorder : public Interceptor
{
public:
    QString name() const override { return "kinds"; }
    QCoro::Task<std::optional<Response>> onError(HttpError &error) override
    {
        kinds.push_back(error.kind());
        // No replacement response is offered, so the error goes on to the caller; the cancellation
        // test relies on getting it.
        co_return std::nullopt;
    }
    std::vector<HttpErrorKind> kinds;
};

TEST_F(HttpTransferTest, CancellingMidRequestAbortsTheCall)
{
    server.route("GET", "/v1/slow", stalledBeforeHeaders());
    auto recorder = std::make_shared<KindRecorder>();
    client->addInterceptor(recorder);
    Request request = Request::get("/slow");
    // The copy shares its state with the token inside the request, so cancelling it later reaches
    // the call that was started from that request.
    CancelToken token = request.options.cancelToken;

    auto call = client->send(request);
    // Without this wait the cancel could come before anything is sent, which is the case
    // AlreadyCancelledTokenSendsNothing covers.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return server.requestCount() == 1; }, navira::testing::kHangLimitMs));
    token.cancel();
    const auto error = finishCall(std::move(call)).httpError();

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), HttpErrorKind::Cancelled);
    // Exactly one entry: the error hook runs for a cancellation, and runs once.
    EXPECT_EQ(recorder->kinds, std::vector<HttpErrorKind>{HttpErrorKind::Cancelled});
}

TEST_F(HttpTransferTest, OneTokenCancelsEveryRequestGivenIt)
{
    server.route("GET", "/v1/slow", stalledBeforeHeaders());
    CancelToken token;
    Request request = Request::get("/slow");
    request.options.cancelToken = token;

    auto first = client->send(request);
    auto second = client->send(request);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return server.requestCount() == 2; }, navira::testing::kHangLimitMs));
    token.cancel();

    // The loop goes over pointers because the elements of an initializer list are const and could
    // not be moved into finishCall.
    for (auto *call : {&first, &second}) {
        const auto error = finishCall(std::move(*call)).httpError();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), HttpErrorKind::Cancelled);
    }
}

TEST_F(HttpTransferTest, AlreadyCancelledTokenSendsNothing)
{
    Request request = Request::get("/health");
    request.options.cancelToken.cancel();

    const auto error = finishCall(client->send(request)).httpError();

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), HttpErrorKind::Cancelled);
    // A count of zero shows that the token is looked at before the request goes out, not only
    // while waiting for the answer.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(HttpTransferTest, CancellingAfterTheAnswerChangesNothing)
{
    Request request = Request::get("/health");
    CancelToken token = request.options.cancelToken;

    const auto outcome = finishCall(client->send(request));
    token.cancel();

    EXPECT_TRUE(outcome.succeeded());
}

TEST_F(HttpTransferTest, DroppedConnectionIsAConnectionFailure)
{
    // The server takes the connection and closes it without an answer, which separates this kind
    // from ConnectionRefused.
    server.route("POST", "/v1/desktop/offline/push", CannedReply::dropped());

    const auto error
        = finishCall(client->send(Request::post("/desktop/offline/push", {}))).httpError();

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), HttpErrorKind::ConnectionClosed) << error->what();
    EXPECT_TRUE(error->isConnectionFailure());
    EXPECT_FALSE(error->response().has_value());
    // Qt sends a request once more on a fresh connection when one closes unanswered.
    EXPECT_GE(server.requestCount(), 1u);
}

// A 2xx whose body Qt cannot decode is a failure, never a success with an empty body.
TEST_F(HttpTransferTest, AnAnswerQtCannotDecodeIsNoSuccess)
{
    // A zlib stream of 48 MiB of zeros: a few dozen kilobytes on the wire, far past the ratio
    // Qt lets a compressed answer inflate by.
    const QByteArray bomb = qCompress(QByteArray(48 * 1024 * 1024, '\0'), 9).mid(4);
    const struct
    {
        const char *name;
        const char *encoding;
        // Raw bytes that may include NULs. The gzip case gives its four-byte header an explicit
        // length, since the last byte is zero and would end a C string. The deflate case leaves
        // out the four length bytes that qCompress puts in front of the zlib stream.
        std::string body;
    } cases[] = {
        {"damaged_gzip", "gzip", std::string("\x1f\x8b\x08\x00", 4) + "not a gzip stream"},
        {"deflate_bomb", "deflate", bomb.toStdString()},
    };
    for (const auto &c : cases) {
        CannedReply reply = CannedReply::data({{"ok", true}});
        reply.headers.emplace_back("Content-Encoding", c.encoding);
        reply.body = c.body;
        server.route("GET", "/v1/encoded", reply);

        const auto outcome = finishCall(client->send(Request::get("/encoded")));

        ASSERT_FALSE(outcome.succeeded()) << c.name;
        const auto error = outcome.httpError();
        ASSERT_TRUE(error.has_value()) << c.name;
        // The server did answer, so the failure belongs to the response and not to the connection.
        EXPECT_EQ(error->kind(), HttpErrorKind::BadResponse) << c.name << ": " << error->what();
        EXPECT_FALSE(error->isConnectionFailure()) << c.name;
    }
}

// A port that was just bound and closed again on loopback: nobody listens there.
int closedLoopbackPort()
{
    // Port 0, left by the zeroed address, makes the kernel choose a free port, and getsockname
    // reads back its number. Closing the socket leaves that port without a listener, so a connect
    // to it is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    // The port is stored in network byte order; the URL needs it in host order.
    return ntohs(address.sin_port);
}

TEST_F(HttpTransferTest, ClosedPortIsARefusedConnection)
{
    client->setBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(closedLoopbackPort())));

    const auto error = finishCall(client->send(Request::get("/health"))).httpError();

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), HttpErrorKind::ConnectionRefused);
    EXPECT_TRUE(error->isConnectionFailure());
}

}  // namespace
}  // namespace navira::http
