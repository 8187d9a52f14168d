#pragma once

#include "foundation/platform/platform_error.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <type_traits>
#include <variant>

namespace navira::platform::testing {

// The end of a task: its value, or the PlatformError it failed with.
template<typename T>
struct TaskOutcome
{
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    std::optional<Value> value;
    std::optional<PlatformError> error;
};

template<typename T>
QCoro::Task<TaskOutcome<T>> captureOutcome(QCoro::Task<T> task)
{
    TaskOutcome<T> outcome;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome.value = std::monostate{};
        } else {
            outcome.value = co_await task;
        }
    } catch (const PlatformError &error) {
        outcome.error = error;
    }
    co_return outcome;
}

// Runs a task to its end in a nested event loop. QCoro::waitFor alone never returns when the
// task throws, so the error is caught inside first.
template<typename T>
TaskOutcome<T> runToEnd(QCoro::Task<T> task)
{
    return QCoro::waitFor(captureOutcome(std::move(task)));
}

}  // namespace navira::platform::testing
