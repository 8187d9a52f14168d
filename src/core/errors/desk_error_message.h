#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace navira {

// Turns whatever reached a screen (an exception of ours, a failed request, a text or a JSON
// object that lower code threw) into one short Persian sentence. Never throws, never shows an
// exception's what(), a stack or a request's headers: only the server's own message, a refusal's
// own message, or a fixed sentence.
//
//   try { ... } catch (...) { toast(deskErrorMessage(std::current_exception())); }
QString deskErrorMessage(const std::exception_ptr &error);

// The server's message carried by the error's body: error.message, else data.message, else
// the body's message (each only when a non-blank text, trimmed).
std::optional<QString> apiErrorMessage(const std::exception_ptr &error);

// The HTTP status of a failed request, or of a JSON object's status / statusCode /
// response.status member.
std::optional<int> httpStatusOf(const std::exception_ptr &error);

// The fixed sentence of an HTTP status.
QString httpErrorMessage(int status);

// The server's request identifier, for a failure toast to offer for copying.
std::optional<QString> requestIdOf(const std::exception_ptr &error);

}  // namespace navira
