#pragma once

#include "foundation/http/http_error.h"

#include <QString>

#include <exception>

namespace navira {

// What a failed sign-in or set-up step shows: the server's own `error.message` when its answer
// carries a non-blank one, else the message of an AuthRepositoryException, else `fallback`.
// The non-blank text of the answer's `error.message`, or empty text.
QString serverErrorMessageOf(const http::HttpError &failure);

QString signInFailureMessage(const std::exception_ptr &failure, const QString &fallback);

}  // namespace navira
