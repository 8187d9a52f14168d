// The tests' wait for a mirror job: one that gives up while the job still runs lets the worker
// finish it before the failure unwinds the caller, whose frames the job may still read.
#include "support/database/temp_folder.h"
#include "support/database/test_mirror.h"
#include "support/platform/platform_fakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace navira::db {
namespace {

TEST(TestMirrorWaitTest, AWaitThatGivesUpReturnsOnlyOnceTheRunningJobHasEnded)
{
    platform::PlatformChannels channels;
    platform::testing::FakeSecureStorage secrets{channels};
    navira::testing::TempFolder folder;
    const auto database = navira::testing::openTestMirror(
        channels, folder.path(), std::make_shared<ManualClock>(Instant::fromUnixSeconds(1)));
    navira::testing::waitForTask(database->ensureOpen());

    std::atomic<bool> ended = false;
    const auto slow = [&ended](sql::Connection &) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ended = true;
    };
    EXPECT_THROW(navira::testing::waitForTaskThenDrain(
                     database->read(slow), *database, std::chrono::milliseconds(10)),
                 navira::testing::TaskTimeLimitExceeded);
    EXPECT_TRUE(ended) << "the wait gave up while the job could still read the caller's memory";
    navira::testing::waitForTask(database->close());
}

}  // namespace
}  // namespace navira::db
