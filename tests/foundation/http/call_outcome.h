#pragma once

#include "foundation/http/http_error.h"
#include "foundation/http/response.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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
        if (!failure)
            return std::nullopt;
        try {
            std::rethrow_exception(failure);
        } catch (const HttpError &error) {
            return error;
        } catch (...) {
            return std::nullopt;
        }
    }
};

// Runs the event loop until the call ends. QCoro::waitFor would hang on a call that throws, so
// this catches instead. A call that never ends is a broken client: the process stops rather
// than leave a coroutine pointing at this frame.
inline CallOutcome finishCall(QCoro::Task<Response> task,
                              std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    CallOutcome outcome;
    bool done = false;
    QEventLoop loop;
    auto awaitCall = [&outcome, &done, &loop](QCoro::Task<Response> call) -> QCoro::Task<void> {
        try {
            outcome.response = co_await call;
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = awaitCall(std::move(task));
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(limit);
    if (!done)
        loop.exec();
    if (!done) {
        std::fprintf(stderr, "an HTTP call did not end within its limit\n");
        std::abort();
    }
    return outcome;
}

}  // namespace navira::http::testing
