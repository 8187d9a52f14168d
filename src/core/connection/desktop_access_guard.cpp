/*
 * Turns a server answer that refuses this workstation into an exception. checkDesktopAccess reads
 * the verdict from the body, throwOnDesktopAccessVerdict throws for it, and sendWithAccessGuard
 * applies both to successful and failed answers before its caller sees either.
 */
#include "core/connection/desktop_access_guard.h"

#include "core/network/desktop_connection_exceptions.h"
#include "core/network/wire_protocol.h"

#include <optional>

namespace navira {

DesktopAccessCheck checkDesktopAccess(const json::Json &body)
{
    const auto code = wire::errorCode(body);
    if (code == wire::kDeviceRevokedCode) {
        const json::Json details = wire::errorDetails(body);
        const auto wipe = details.find("wipe_required");
        // Only the boolean true asks for a wipe: a missing entry, the text "true" or the number 1
        // all give false.
        return {DesktopAccessVerdict::deviceRevoked,
                wipe != details.end() && wipe->is_boolean() && wipe->get<bool>()};
    }
    if (code == wire::kAccessChangedCode)
        return {DesktopAccessVerdict::accessChanged, false};
    return {};
}

void throwOnDesktopAccessVerdict(const json::Json &body)
{
    const DesktopAccessCheck check = checkDesktopAccess(body);
    switch (check.verdict) {
        case DesktopAccessVerdict::deviceRevoked:
            throw DesktopDeviceRevokedException(check.wipeRequired);
        case DesktopAccessVerdict::accessChanged:
            throw DesktopAccessChangedException();
        case DesktopAccessVerdict::allowed:
            break;
    }
}

QCoro::Task<http::Response> sendWithAccessGuard(http::HttpClient &client,
                                                http::Request request,
                                                QList<int> answerStatuses)
{
    std::optional<http::HttpError> failure;
    try {
        http::Response response = co_await client.send(std::move(request));
        throwOnDesktopAccessVerdict(response.json);
        co_return response;
    } catch (const http::HttpError &error) {
        failure = error;
    }
    // A failure without a response has no body to examine and is thrown on below. The verdict is
    // tested before the status list, so a listed status still throws when its body says the device
    // is revoked.
    if (failure->response()) {
        throwOnDesktopAccessVerdict(failure->response()->json);
        // With answerStatuses holding 409, a 409 comes back as a response while a 500 is thrown.
        if (failure->kind() == http::HttpErrorKind::HttpStatus
            && answerStatuses.contains(failure->status()))
            co_return *failure->response();
    }
    throw *failure;
}

}  // namespace navira
