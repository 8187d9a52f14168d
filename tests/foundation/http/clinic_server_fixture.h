#pragma once

#include "foundation/http/http_client.h"
#include "foundation/time/manual_timer_source.h"
#include "support/fake_clinic_server/fake_clinic_server.h"
#include "support/hang_limit.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTest>
#include <QUrl>

#include <chrono>
#include <memory>

namespace navira::http::testing {

// A fake clinic server on a free port and a client whose base URL is its "/v1". The client's
// time-outs run on virtual time: nothing expires until the test advances `timers`.
class ClinicServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        HttpClient::Config config;
        config.baseUrl = apiBase();
        config.timers = timers;
        client = std::make_unique<HttpClient>(std::move(config));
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

    // True once the earliest armed limit falls `limit` after now: the call has reached the
    // phase whose limit that is (give the other limits longer values).
    bool waitForArmedLimit(std::chrono::milliseconds limit)
    {
        return QTest::qWaitFor([&] { return timers->nextDue() == clock.now() + limit; },
                               navira::testing::kHangLimitMs);
    }

    ManualClock clock;
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>(clock);
    navira::test::FakeClinicServer server;
    std::unique_ptr<HttpClient> client;
};

}  // namespace navira::http::testing
