#pragma once

#include <QString>

#include <exception>

namespace navira {

// What a failed sign-in or set-up step shows: the server's own `error.message` when its answer
// carries a non-blank one, else the message of an AuthRepositoryException, else `fallback`.
QString signInFailureMessage(const std::exception_ptr &failure, const QString &fallback);

}  // namespace navira
