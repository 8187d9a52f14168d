#pragma once

#include "foundation/http/http_error.h"
#include "foundation/http/response.h"
#include "support/task_outcome.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <optional>

namespace navira::http::testing {

// The end of one client call: the answer, or the failure it threw.
struct CallOutcome
{
    std::optional<Response> response;
    std::exception_ptr failure;

    bool succeeded() const { return response.has_value(); }

    // The HttpError the call failed with, or none when it succeeded or threw something else.
    std::optional<HttpError> httpError() const
    {
        return navira::testing::failureAs<HttpError>(failure);
    }
};

// Runs the event loop until the call ends (see navira::testing::runToEnd); a call that does not
// end within `limit` fails the test.
inline CallOutcome finishCall(QCoro::Task<Response> task,
                              std::chrono::milliseconds limit = navira::testing::kTaskTimeLimit)
{
    auto outcome = navira::testing::runToEnd(std::move(task), limit);
    return CallOutcome{std::move(outcome.value), outcome.failure};
}

}  // namespace navira::http::testing
