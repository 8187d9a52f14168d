// The shared client's own limits, over real HTTP: a server that drips its answer or sends more
// than a call needs cannot hold the desk or its memory.

#include "core/network/api_client.h"

#include "foundation/time/clock.h"
#include "foundation/time/manual_timer_source.h"
#include "support/hang_limit.h"
#include "support/network/api_client_fixture.h"

#include <gtest/gtest.h>

#include <QTest>

#include <chrono>
#include <string>

namespace navira {
namespace {

using test::CannedReply;
using testing::ApiClientTest;
using testing::runToEnd;
using namespace std::chrono_literals;

// Runs the client's time limits on virtual time while the HTTP exchange stays real, so limits of
// many seconds pass without being waited for.
class ApiClientLimitsTest : public ApiClientTest
{
protected:
    void SetUp() override
    {
        ApiClientTest::SetUp();
        // The base fixture's client is replaced by one on the manual timers; being new, it needs
        // its bearer set again.
        ApiClientSettings withTimers = settings();
        withTimers.timers = timers;
        client = makeApiClient(withTimers, store, []() -> QCoro::Task<void> { co_return; });
        client->setDefaultHeader("Authorization", "Bearer access-1");
    }

    // Runs the event loop until the next timer is due exactly this far ahead. Exactness proves the
    // re-arming: with a 30 s idle limit, a timer not re-armed after a 25 s step would be due in 5
    // s.
    bool waitForNextDueIn(std::chrono::milliseconds delay)
    {
        return QTest::qWaitFor([&] { return timers->nextDue() == clock.now() + delay; },
                               navira::testing::kHangLimitMs);
    }

    // Moves virtual time in steps shorter than the idle limit, each after the dripping answer
    // re-armed it, until `overall` has passed; true when the call failed with a receive
    // time-out just then and not before.
    bool endsAfter(QCoro::Task<http::Response> call, std::chrono::seconds overall)
    {
        constexpr std::chrono::seconds kStep = 25s;
        std::chrono::seconds elapsed{0};
        // The strict comparison leaves a last step of more than zero and at most 25 s. An overall
        // limit of 60 s gives steps of 25, 25 and 10; one of 50 s gives 25 and 25.
        for (; elapsed + kStep < overall; elapsed += kStep) {
            if (!waitForNextDueIn(kApiReceiveTimeout))
                return false;
            timers->advance(kStep);
        }
        // The rest is shorter than the idle limit, so the next timer due must be the overall one.
        if (!waitForNextDueIn(overall - elapsed))
            return false;
        timers->advance(overall - elapsed);
        const auto error = runToEnd(std::move(call)).error<http::HttpError>();
        return error && error->kind() == http::HttpErrorKind::ReceiveTimeout;
    }

    // Declared before the timers, which are built from it.
    ManualClock clock;
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>(clock);
};

CannedReply drippingAnswer()
{
    // One byte every 20 ms makes 64 KiB take over twenty minutes, so the answer cannot finish
    // before a limit ends it.
    CannedReply drip = CannedReply::data({{"payload", std::string(64 * 1024, 'x')}});
    drip.dripInterval = 20ms;
    drip.dripBytes = 1;
    return drip;
}

TEST_F(ApiClientLimitsTest, ADrippingAnswerEndsAtTheOverallLimit)
{
    server.route("GET", "/v1/desk/drip", drippingAnswer());

    EXPECT_TRUE(endsAfter(client->send(http::Request::get("/desk/drip")), kApiReceiveTotalTimeout));
}

TEST_F(ApiClientLimitsTest, ALargeAnswerHasLongerButStillEnds)
{
    server.route("GET", "/v1/desk/drip", drippingAnswer());
    http::Request request = http::Request::get("/desk/drip");
    allowLargeAnswer(request);

    EXPECT_TRUE(endsAfter(client->send(std::move(request)), kApiLargeReceiveTotalTimeout));
}

TEST_F(ApiClientLimitsTest, AnOrdinaryAnswerIsCappedAndALargeOneIsNot)
{
    // The payload alone is as long as the cap, so the JSON around it pushes the body over.
    CannedReply big = CannedReply::data({{"payload", std::string(kApiMaxResponseBytes, 'x')}});
    server.route("GET", "/v1/desk/big", big);

    const auto refused = runToEnd(client->send(http::Request::get("/desk/big")));
    const auto error = refused.error<http::HttpError>();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), http::HttpErrorKind::ResponseTooLarge);

    http::Request large = http::Request::get("/desk/big");
    allowLargeAnswer(large);
    const auto taken = runToEnd(client->send(std::move(large)));
    ASSERT_TRUE(taken.value.has_value());
    EXPECT_EQ(taken.value->json["data"]["payload"].get_ref<const std::string &>().size(),
              std::size_t(kApiMaxResponseBytes));
}

}  // namespace
}  // namespace navira
