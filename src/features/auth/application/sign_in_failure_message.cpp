/*
 * Turns a captured exception into the text a sign-in or set-up step shows. The exception is
 * rethrown to sort it by type; an HTTP error is then tried for the server's own words, next for an
 * unreachable server, and last gets the caller's fallback. The helpers keep no state.
 */
#include "features/auth/application/sign_in_failure_message.h"

#include "core/errors/desk_error_message.h"
#include "features/auth/domain/auth_login_result.h"
#include "foundation/http/http_error.h"

namespace navira {

QString serverErrorMessageOf(const http::HttpError &failure)
{
    if (!failure.response())
        return {};
    const Json &body = failure.response()->json;
    if (!body.is_object())
        return {};
    const auto error = body.find("error");
    if (error == body.end() || !error->is_object())
        return {};
    const auto message = error->find("message");
    if (message == error->end() || !message->is_string())
        return {};
    const QString text = json::toQString(*message);
    // Trimming serves only the blank test: "  " gives empty text, while " Wait " is returned with
    // its spaces.
    return text.trimmed().isEmpty() ? QString() : text;
}

bool isServerUnreachable(const http::HttpError &failure)
{
    return failure.isTimeout() || failure.isConnectionFailure()
           || failure.kind() == http::HttpErrorKind::Protocol || failure.status() >= 500;
}

QString signInFailureMessage(const std::exception_ptr &failure, const QString &fallback)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so this check must come first.
    if (!failure)
        return fallback;
    try {
        std::rethrow_exception(failure);
    } catch (const http::HttpError &error) {
        const QString server = serverErrorMessageOf(error);
        if (!server.isEmpty())
            return server;
        // A server that was not reached, or failed itself, says nothing about what the user
        // typed: the fallback ("check what you entered") would send them looking for a typo.
        if (isServerUnreachable(error))
            return deskErrorMessage(failure);
        return fallback;
    } catch (const AuthRepositoryException &error) {
        return error.message();
    } catch (...) {
        // Foreign exception texts are not shown to the user.
        return fallback;
    }
}

}  // namespace navira
