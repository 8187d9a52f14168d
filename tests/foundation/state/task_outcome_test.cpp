// The test helper that runs a task to its end: every test that awaits a task relies on it
// turning a throw and a task that never ends into failures instead of a hang.

#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>

#include <QCoroFuture>
#include <QCoroTask>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace navira::testing {
namespace {

struct TaskFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

QCoro::Task<int> valueOf(QFuture<int> future, std::shared_ptr<bool> ended)
{
    const int value = co_await future;
    *ended = true;
    co_return value;
}

QCoro::Task<> failAfter(QFuture<int> future)
{
    co_await future;
    throw TaskFailure("failed");
}

TEST(TaskOutcome, ATaskThatEndsGivesItsValueOrItsFailure)
{
    QPromise<int> promise;
    promise.start();
    auto pending = valueOf(promise.future(), std::make_shared<bool>(false));
    auto failing = failAfter(promise.future());
    promise.addResult(7);
    promise.finish();
    EXPECT_EQ(waitForTask(std::move(pending)), 7);

    const TaskOutcome<void> failed = runToEnd(std::move(failing));
    EXPECT_FALSE(failed.value.has_value());
    ASSERT_TRUE(failed.error<TaskFailure>().has_value());
    EXPECT_STREQ(failed.error<TaskFailure>()->what(), "failed");
    EXPECT_FALSE(failed.error<std::logic_error>().has_value());

    EXPECT_THROW(waitForTask(failAfter(promise.future())), TaskFailure);
}

TEST(TaskOutcome, ATaskThatDoesNotEndWithinItsLimitFailsTheWait)
{
    QPromise<int> promise;
    promise.start();
    const auto ended = std::make_shared<bool>(false);
    EXPECT_THROW(runToEnd(valueOf(promise.future(), ended), std::chrono::milliseconds(1)),
                 TaskTimeLimitExceeded);
    EXPECT_FALSE(*ended);

    // The task left behind can still end; it writes only into memory the helper shares with it.
    promise.addResult(7);
    promise.finish();
    while (!*ended)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace
}  // namespace navira::testing
