/*
 * Checks the fake clinic server itself, since the other HTTP tests rely on its answers and its
 * request log. The fixture tests send calls through a real HttpClient to a server in the same
 * process, then compare what the client read with what the server recorded. The program tests run
 * the server as a separate process, learn its port from the line it prints, and check how it
 * exits.
 */
#include "foundation/http/http_client.h"

#include "call_outcome.h"
#include "clinic_server_fixture.h"
#include "support/hang_limit.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include <string>

namespace navira::http {
namespace {

using navira::test::CannedReply;
using navira::test::RecordedRequest;
using testing::ClinicServerTest;
using testing::finishCall;

using FakeClinicServerTest = ClinicServerTest;

TEST_F(FakeClinicServerTest, UnknownRouteAnswersTheApiErrorShape)
{
    // The 404 ends the call with an HttpError, so the answer is read from the response kept inside
    // that error.
    const auto error = finishCall(client->send(Request::get("/no/such/route"))).httpError();

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->status(), 404);
    ASSERT_TRUE(error->response() && error->response()->hasJson);
    const auto &body = error->response()->json["error"];
    EXPECT_EQ(body["code"], "NOT_FOUND");
    EXPECT_TRUE(body["message"].is_string());
    EXPECT_TRUE(body["details"].is_object());
    EXPECT_TRUE(body["request_id"].is_string());
}

TEST_F(FakeClinicServerTest, LaterRouteWinsAndHandlersSeeTheRequest)
{
    // The server has its own answer for this path, with status "ok". Reading "degraded" shows that
    // the route added last is the one used.
    server.route("GET", "/v1/health", CannedReply::data({{"status", "degraded"}}));
    // The path is a regular expression: [^/]+ takes one path segment, here "presign".
    server.route("POST", R"(/v1/documents/files/[^/]+)", [](const RecordedRequest &request) {
        // The request sets X-Clinic-ID, so this lower-case lookup works only while header names
        // match regardless of case.
        return CannedReply::data(
            {{"echo", request.body}, {"clinic", *request.header("x-clinic-id")}});
    });

    const auto health = finishCall(client->send(Request::get("/health")));
    Request upload = Request::post("/documents/files/presign", {{"size_bytes", 12}});
    upload.withHeader("X-Clinic-ID", "c-7").withQuery("patient_id", "p 1");
    const auto echoed = finishCall(client->send(upload));

    ASSERT_TRUE(health.succeeded());
    EXPECT_EQ(health.response->json["data"]["status"], "degraded");
    ASSERT_TRUE(echoed.succeeded());
    EXPECT_EQ(echoed.response->json["data"]["echo"], R"({"size_bytes":12})");
    EXPECT_EQ(echoed.response->json["data"]["clinic"], "c-7");

    const auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].method, "POST");
    EXPECT_EQ(log[1].path, "/v1/documents/files/presign");
    // The log keeps the query as it was sent, with the space as %20, while param() gives the
    // decoded value.
    EXPECT_EQ(log[1].query, "patient_id=p%201");
    EXPECT_EQ(log[1].param("patient_id").value_or(""), "p 1");
    server.clearRequests();
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(FakeClinicServerProgramTest, ServesHealthUntilTerminated)
{
    QProcess program;
    // Port 0 lets the system pick a free port, so the real one is known only from the printed
    // line.
    program.start(QStringLiteral(NAVIRA_FAKE_CLINIC_SERVER_PROGRAM), {"--port", "0"});
    ASSERT_TRUE(program.waitForStarted(navira::testing::kHangLimitMs));
    QByteArray banner;
    // Output may arrive in pieces, so they are gathered until the line is complete. A time-out or
    // an early exit also ends the loop, and the match below then fails and shows what was read.
    while (!banner.contains('\n') && program.waitForReadyRead(navira::testing::kHangLimitMs))
        banner += program.readAllStandardOutput();
    const auto match
        = QRegularExpression(R"(^fake clinic server listening on (http://127\.0\.0\.1:\d+)\n)")
              .match(QString::fromUtf8(banner));
    ASSERT_TRUE(match.hasMatch()) << banner.toStdString();

    HttpClient::Config config;
    config.baseUrl = QUrl(match.captured(1) + "/v1");
    HttpClient client(config);
    const auto health = finishCall(client.send(Request::get("/health")));
    const auto missing = finishCall(client.send(Request::get("/clinic/unknown"))).httpError();

    ASSERT_TRUE(health.succeeded());
    EXPECT_EQ(health.response->body, QByteArray(R"({"data":{"status":"ok"}})"));
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->status(), 404);

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(navira::testing::kHangLimitMs));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

TEST(FakeClinicServerProgramTest, RefusesABadPortArgument)
{
    // 70000 is above 65535, the highest port number, and "abc" is no number. Such an argument must
    // end the program with code 2.
    for (const char *argument : {"70000", "-1", "abc", ""}) {
        SCOPED_TRACE(argument);
        QProcess program;
        program.start(QStringLiteral(NAVIRA_FAKE_CLINIC_SERVER_PROGRAM),
                      {"--port", QString::fromLatin1(argument)});
        ASSERT_TRUE(program.waitForFinished(navira::testing::kHangLimitMs));
        EXPECT_EQ(program.exitCode(), 2);
    }
}

}  // namespace
}  // namespace navira::http
