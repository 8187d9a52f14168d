#pragma once

#include "foundation/errors/foundation_error.h"
#include "foundation/http/request.h"
#include "foundation/http/response.h"

#include <QNetworkReply>
#include <QUrl>

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace navira::http {

enum class HttpErrorKind {
    ConnectTimeout,     // no connection in time (see Timeouts)
    SendTimeout,        // the body stopped going out
    ReceiveTimeout,     // the answer did not come, or stopped coming
    Cancelled,          // the request's CancelToken was cancelled
    ConnectionRefused,  // nobody listens at the address
    HostNotFound,       // the name did not resolve
    ConnectionClosed,   // the server dropped the connection before a complete answer
    ConnectionFailed,   // other network-level failures (network down, proxy, socket errors)
    Tls,                // TLS handshake or certificate failure
    Protocol,           // the HTTP exchange itself broke (bad protocol, refused redirect)
    HttpStatus,         // the server answered with a status of 400 or above
    BadResponse,        // an answer of 2xx/3xx whose body does not decode or whose JSON does not
                        // parse (or nests too deep)
    ResponseTooLarge,   // the answer's body is longer than the request's limit
};

const char *httpErrorKindName(HttpErrorKind kind);

// The one failure of the HTTP client. It keeps the request as it was sent (after the request
// interceptors), so an error interceptor can replay it, and the answer when there was one.
// what() names the kind, method, host and path only: never header values, bodies or the query,
// which may carry tokens or signed addresses.
class HttpError : public FoundationError
{
public:
    HttpError(HttpErrorKind kind,
              Request request,
              QUrl url,
              std::optional<Response> response = std::nullopt,
              QNetworkReply::NetworkError networkError = QNetworkReply::NoError);

    HttpErrorKind kind() const { return m_kind; }
    const Request &request() const { return m_request; }
    Request &request() { return m_request; }
    const QUrl &url() const { return m_url; }

    const std::optional<Response> &response() const { return m_response; }
    // The answer's status, or 0 when there was no answer.
    int status() const { return m_response ? m_response->status : 0; }
    QNetworkReply::NetworkError networkError() const { return m_networkError; }

    // What lies beneath this failure, as set by an interceptor (e.g. the end of a session).
    std::exception_ptr cause() const { return m_cause; }
    void setCause(std::exception_ptr cause) { m_cause = std::move(cause); }

    bool isTimeout() const;
    bool isConnectionFailure() const;

private:
    HttpErrorKind m_kind;
    Request m_request;
    QUrl m_url;
    std::optional<Response> m_response;
    QNetworkReply::NetworkError m_networkError;
    std::exception_ptr m_cause;
};

}  // namespace navira::http
