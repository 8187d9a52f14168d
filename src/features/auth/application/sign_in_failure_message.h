#pragma once

#include "foundation/http/http_error.h"

#include <QString>

#include <exception>

namespace navira {

// The non-blank text of the answer's `error.message`, or empty text.
QString serverErrorMessageOf(const http::HttpError &failure);

// No answer (time-out, no connection, a broken exchange) or a server failing with a 5xx status.
bool isServerUnreachable(const http::HttpError &failure);

// What a failed sign-in or set-up step shows: the server's own `error.message` when its answer
// carries a non-blank one; for an unreachable server the desk's message for it ("the internet
// is down", "the service is not available", ...); else the message of an
// AuthRepositoryException, else `fallback`.
QString signInFailureMessage(const std::exception_ptr &failure, const QString &fallback);

}  // namespace navira
