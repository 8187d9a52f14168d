#pragma once

#include "foundation/http/http_error.h"
#include "foundation/http/request.h"
#include "foundation/http/response.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace navira::http {

// A hook into every request of one client. All three hooks run in registration order: the
// first interceptor added sees the request first, and also sees the answer and the failure
// first. Every hook is optional; the defaults pass things on untouched.
//
// What a hook may do:
//  - onRequest: change the request (headers, path, extras, ...), or fail it by throwing; the
//    exception reaches the caller as it is, without passing through onError.
//  - onResponse: change the answer of a successful request, or fail it by throwing; the
//    exception reaches the caller as it is.
//  - onError: sees every HttpError of the exchange (time-outs, cancellation, connection
//    failures, statuses of 400 and above, bad bodies). It may change the error in place (for
//    example give it a cause, or replace it with the failure of a retry), or resolve the
//    request by returning an answer, e.g. one it got by sending the request again through the
//    client. A returned answer ends the chain and goes to the caller as it is; with none, the
//    (possibly changed) error goes to the next interceptor and finally to the caller. A throw
//    ends the chain and reaches the caller.
//
// Hooks of several requests may run at the same time (interleaved on the one event loop); an
// interceptor that must handle failures one at a time keeps its own queue.
class Interceptor
{
public:
    virtual ~Interceptor();

    // The name that RequestOptions::skipInterceptors refers to.
    virtual QString name() const = 0;

    virtual QCoro::Task<void> onRequest(Request &request);
    virtual QCoro::Task<void> onResponse(const Request &request, Response &response);
    virtual QCoro::Task<std::optional<Response>> onError(HttpError &error);
};

}  // namespace navira::http
