#pragma once

#include "core/network/api_client.h"
#include "core/network/api_session_store.h"
#include "core/network/wire_protocol.h"
#include "foundation/http/http_client.h"
#include "support/fake_clinic_server/fake_clinic_server.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QString>
#include <QUrl>

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace navira::testing {

// The end of one client call: its answer or what it threw.
using ApiCallOutcome = TaskOutcome<http::Response>;

// Token texts are compared, never printed: a failing check must not show a token.
inline bool carriesBearer(const test::RecordedRequest &request, const std::string &token)
{
    return request.header("Authorization") == "Bearer " + token;
}

// A fake clinic server on a free port and the shared client over it, signed in with a stored
// session whose access token is "access-1" and refresh token "refresh-1".
class ApiClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        store->setTokens(ApiSessionTokens{QStringLiteral("access-1"),
                                          QStringLiteral("refresh-1"),
                                          QStringLiteral("2026-12-14T10:00:00Z"),
                                          QStringLiteral("2027-01-14T10:00:00Z")});
        client = makeApiClient(settings(), store, [this]() -> QCoro::Task<void> {
            ++sessionEndCalls;
            co_return;
        });
        client->setDefaultHeader("Authorization", "Bearer access-1");
    }

    void TearDown() override
    {
        client.reset();
        server.stop();
    }

    ApiClientSettings settings() const
    {
        return ApiClientSettings{QUrl(QString::fromStdString(server.baseUrl() + "/v1")),
                                 QByteArrayLiteral("2.0.0+8"),
                                 QStringLiteral("desk-test")};
    }

    ApiCallOutcome call(http::Request request)
    {
        return runToEnd(client->send(std::move(request)));
    }

    std::size_t countRequests(const std::string &path) const
    {
        std::size_t count = 0;
        for (const auto &request : server.requests())
            count += request.path == path ? 1 : 0;
        return count;
    }

    // The last request the server saw on `path`, or an empty one.
    test::RecordedRequest lastRequestTo(const std::string &path) const
    {
        test::RecordedRequest found;
        for (const auto &request : server.requests()) {
            if (request.path == path)
                found = request;
        }
        return found;
    }

    bool clientBearerIs(const std::string &token) const
    {
        return client->defaultHeader("Authorization")
               == QByteArray::fromStdString("Bearer " + token);
    }

    test::FakeClinicServer server;
    std::shared_ptr<InMemoryApiSessionStore> store = std::make_shared<InMemoryApiSessionStore>();
    std::shared_ptr<http::HttpClient> client;
    int sessionEndCalls = 0;
};

}  // namespace navira::testing
