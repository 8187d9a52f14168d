#pragma once

#include "foundation/http/http_client.h"
#include "foundation/json/json.h"

#include <qcoro/qcorotask.h>

namespace navira {

// What an answer body says about this workstation's standing with the server.
enum class DesktopAccessVerdict { allowed, deviceRevoked, accessChanged };

struct DesktopAccessCheck
{
    DesktopAccessVerdict verdict = DesktopAccessVerdict::allowed;
    // Only for a revoked device: the details' `wipe_required` is the boolean true.
    bool wipeRequired = false;
};

// Reads the error code (`error.code`, else the body's own `code`) of a success or error body.
// A code that is present but not text is a malformed answer (JsonError naming "code").
DesktopAccessCheck checkDesktopAccess(const json::Json &body);

// Throws DesktopDeviceRevokedException or DesktopAccessChangedException for those verdicts.
void throwOnDesktopAccessVerdict(const json::Json &body);

// Sends a request and examines its answer, successful or not, for the two verdicts: they
// replace both the answer and the HTTP failure. Other failures reach the caller unchanged.
// A status listed in `answerStatuses` counts as an answer like a 2xx.
QCoro::Task<http::Response> sendWithAccessGuard(http::HttpClient &client,
                                                http::Request request,
                                                QList<int> answerStatuses = {});

}  // namespace navira
