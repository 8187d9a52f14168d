#pragma once

#include "foundation/http/http_client.h"
#include "support/fake_clinic_server/fake_clinic_server.h"

#include <gtest/gtest.h>

#include <QString>
#include <QUrl>

#include <memory>

namespace navira::http::testing {

// A fake clinic server on a free port and a client whose base URL is its "/v1".
class ClinicServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        client = std::make_unique<HttpClient>(HttpClient::Config{apiBase(), {}, {}});
    }

    void TearDown() override
    {
        // The client goes first so its kept-alive connections close before the server waits
        // for its threads.
        client.reset();
        server.stop();
    }

    QUrl apiBase() const { return QUrl(QString::fromStdString(server.baseUrl() + "/v1")); }

    navira::test::RecordedRequest onlyRequest() const
    {
        const auto seen = server.requests();
        EXPECT_EQ(seen.size(), 1u);
        return seen.empty() ? navira::test::RecordedRequest{} : seen.front();
    }

    navira::test::FakeClinicServer server;
    std::unique_ptr<HttpClient> client;
};

}  // namespace navira::http::testing
