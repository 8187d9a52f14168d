#pragma once

// Running a task to its end from a test, on the UI thread's event loop. The one way tests wait
// for a QCoro task: QCoro::waitFor alone never returns when the task throws, and a task that
// never ends would hang the whole test run, so both are turned into failures here.

#include "foundation/state/guarded_task.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include "support/hang_limit.h"

#include <type_traits>
#include <utility>
#include <variant>

namespace navira::testing {

// Thrown by runToEnd and waitForTask when the task has not ended within its limit; the test
// fails with it.
class TaskTimeLimitExceeded : public std::runtime_error
{
public:
    explicit TaskTimeLimitExceeded(std::chrono::milliseconds limit)
        : std::runtime_error("the task did not end within " + std::to_string(limit.count()) + " ms")
    {}
};

// What a task threw, as an E; none when nothing was thrown or something else was.
template<typename E>
std::optional<E> failureAs(const std::exception_ptr &failure)
{
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const E &e) {
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

// The end of a task: its value (std::monostate for a task without one), or what it threw.
template<typename T>
struct TaskOutcome
{
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    std::optional<Value> value;
    std::exception_ptr failure;

    // The failure as an E, or none when the task succeeded or threw something else.
    template<typename E>
    std::optional<E> error() const
    {
        return failureAs<E>(failure);
    }
};

namespace detail {

// Shared with the handlers that record the end, so that a task that outlives its limit finds
// memory that is still there (its handlers no longer run once the loop is gone).
template<typename T>
struct TaskRun
{
    TaskOutcome<T> outcome;
    bool done = false;
    QPointer<QEventLoop> loop;

    void finish()
    {
        done = true;
        if (loop)
            loop->quit();
    }
};

}  // namespace detail

// Runs the event loop until the task has ended and returns how it ended; throws
// TaskTimeLimitExceeded when it has not ended within `limit`.
template<typename T>
TaskOutcome<T> runToEnd(QCoro::Task<T> task, std::chrono::milliseconds limit = kTaskTimeLimit)
{
    auto run = std::make_shared<detail::TaskRun<T>>();
    QEventLoop loop;
    run->loop = &loop;
    // Awaited by the one untyped guarded coroutine: each result type adds a small class here,
    // not a coroutine of its own.
    auto failed = [run](std::exception_ptr failure) {
        run->outcome.failure = std::move(failure);
        run->finish();
    };
    if constexpr (std::is_void_v<T>) {
        state::runGuarded(
            &loop,
            std::move(task),
            [run] {
                run->outcome.value.emplace();
                run->finish();
            },
            std::move(failed));
    } else {
        state::runGuarded(
            &loop,
            std::move(task),
            [run](T value) {
                run->outcome.value.emplace(std::move(value));
                run->finish();
            },
            std::move(failed));
    }
    if (!run->done) {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(limit);
        loop.exec();
    }
    if (!run->done)
        throw TaskTimeLimitExceeded(limit);
    return std::move(run->outcome);
}

// Like runToEnd, but returns the task's value and rethrows what the task threw.
template<typename T>
T waitForTask(QCoro::Task<T> task, std::chrono::milliseconds limit = kTaskTimeLimit)
{
    TaskOutcome<T> outcome = runToEnd(std::move(task), limit);
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

}  // namespace navira::testing
