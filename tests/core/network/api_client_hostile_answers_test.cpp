// The shared client against hostile answers over real HTTP: its bearer reaches the API's own
// origin, never an absolute address on another port, host or scheme, whichever way the header
// got onto the request; a large answer of tiny values is refused before it is built.

#include "support/network/api_client_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace navira {
namespace {

using test::CannedReply;
using testing::ApiClientTest;
using testing::carriesBearer;
using testing::runToEnd;

class ApiClientHostileAnswersTest : public ApiClientTest
{
protected:
    void SetUp() override
    {
        ApiClientTest::SetUp();
        ASSERT_TRUE(foreign.start());
        server.route("GET", "/v1/desk/own", CannedReply::data({{"ok", true}}));
        foreign.route("GET", "/elsewhere", CannedReply::data({{"ok", true}}));
    }

    void TearDown() override
    {
        foreign.stop();
        ApiClientTest::TearDown();
    }

    test::FakeClinicServer foreign;
};

TEST_F(ApiClientHostileAnswersTest, TheBearerGoesOnlyToTheApisOrigin)
{
    ASSERT_TRUE(call(http::Request::get("/desk/own")).value.has_value());
    ASSERT_EQ(countRequests("/v1/desk/own"), 1u);
    EXPECT_TRUE(carriesBearer(lastRequestTo("/v1/desk/own"), "access-1"));
    // The same origin written out in full still gets it.
    const QString full = QString::fromStdString(server.baseUrl() + "/v1/desk/own");
    ASSERT_TRUE(call(http::Request::get(full)).value.has_value());
    EXPECT_TRUE(carriesBearer(lastRequestTo("/v1/desk/own"), "access-1"));

    // Another port on the same host: as a path, as a URL and with the header set on the request.
    const QString elsewhere = QString::fromStdString(foreign.baseUrl() + "/elsewhere");
    http::Request byPath = http::Request::get(elsewhere);
    http::Request byUrl;
    byUrl.method = "GET";
    byUrl.url = QUrl(elsewhere);
    http::Request withOwnHeader = http::Request::get(elsewhere).withHeader(
        QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer access-1"));
    for (http::Request *request : {&byPath, &byUrl, &withOwnHeader})
        ASSERT_TRUE(call(std::move(*request)).value.has_value());
    const auto seen = foreign.requests();
    ASSERT_EQ(seen.size(), 3u);
    for (const test::RecordedRequest &request : seen)
        EXPECT_FALSE(request.header("Authorization")) << "a bearer left the API's origin";
    // The ordinary headers still go.
    EXPECT_EQ(seen.front().header("X-Client-Type"), wire::kDesktopClientType);
}

// A large answer made of the cheapest values would take some twenty times its text once parsed:
// it is refused unread, while records of the same size are taken.
TEST_F(ApiClientHostileAnswersTest, ALargeAnswerOfTinyValuesIsRefusedUnread)
{
    std::string flood = R"({"data":{"changes":[{})";
    while (flood.size() < std::size_t(1024 * 1024))
        flood += ",{}";
    flood += "]}}";
    CannedReply hostile;
    hostile.body = flood;
    server.route("GET", "/v1/desk/flood", hostile);
    std::string records = R"({"data":{"changes":[)";
    for (int i = 0; records.size() < std::size_t(1024 * 1024); ++i) {
        records
            += (i ? "," : "")
               + json::dump(Json{{"id", "0190a1b2-c3d4-7e5f-8a9b-" + std::to_string(100000 + i)},
                                 {"status", "SCHEDULED"},
                                 {"start_at", "2026-03-01T10:00:00.000Z"},
                                 {"is_paid", false},
                                 {"amount", 120000},
                                 {"notes", nullptr}});
    }
    records += "]}}";
    CannedReply honest;
    honest.body = records;
    server.route("GET", "/v1/desk/records", honest);

    http::Request large = http::Request::get("/desk/flood");
    allowLargeAnswer(large);
    const auto refused = runToEnd(client->send(std::move(large)));
    const auto error = refused.error<http::HttpError>();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), http::HttpErrorKind::BadResponse);

    http::Request taken = http::Request::get("/desk/records");
    allowLargeAnswer(taken);
    const auto answer = runToEnd(client->send(std::move(taken)));
    ASSERT_TRUE(answer.value.has_value());
    EXPECT_GT(answer.value->json["data"]["changes"].size(), 5'000u);
}

}  // namespace
}  // namespace navira
