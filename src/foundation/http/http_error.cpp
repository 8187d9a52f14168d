/*
 * Builds the one exception type the HTTP client throws for a failed exchange and sorts its kinds
 * into groups. The constructor turns kind, method, URL and answer into the message text once, so
 * later changes through the mutable request() leave what() as it was. The two predicates look at
 * the kind alone, not at the status or the Qt error code.
 */
#include "foundation/http/http_error.h"

namespace navira::http {

namespace {

std::string describeHttpFailure(HttpErrorKind kind,
                                const QByteArray &method,
                                const QUrl &url,
                                const std::optional<Response> &response)
{
    std::string text = httpErrorKindName(kind);
    if (response && kind == HttpErrorKind::HttpStatus)
        text += " " + std::to_string(response->status);
    text += " for " + method.toStdString() + " ";
    const QUrl::FormattingOptions bare
        = QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment;
    text += url.toString(bare).toStdString();
    return text;
}

}  // namespace

const char *httpErrorKindName(HttpErrorKind kind)
{
    switch (kind) {
        case HttpErrorKind::ConnectTimeout:
            return "connect time-out";
        case HttpErrorKind::SendTimeout:
            return "send time-out";
        case HttpErrorKind::ReceiveTimeout:
            return "receive time-out";
        case HttpErrorKind::Cancelled:
            return "cancelled";
        case HttpErrorKind::ConnectionRefused:
            return "connection refused";
        case HttpErrorKind::HostNotFound:
            return "host not found";
        case HttpErrorKind::ConnectionClosed:
            return "connection closed";
        case HttpErrorKind::ConnectionFailed:
            return "connection failed";
        case HttpErrorKind::Tls:
            return "TLS failure";
        case HttpErrorKind::Protocol:
            return "protocol error";
        case HttpErrorKind::HttpStatus:
            return "HTTP status";
        case HttpErrorKind::BadResponse:
            return "bad response";
        case HttpErrorKind::ResponseTooLarge:
            return "response too large";
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return "HTTP failure";
}

// The base class is initialised first, so the message reads request, url and response before the
// members below move them away.
HttpError::HttpError(HttpErrorKind kind,
                     Request request,
                     QUrl url,
                     std::optional<Response> response,
                     QNetworkReply::NetworkError networkError)
    : FoundationError(describeHttpFailure(kind, request.method, url, response))
    , m_kind(kind)
    , m_request(std::move(request))
    , m_url(std::move(url))
    , m_response(std::move(response))
    , m_networkError(networkError)
{}

bool HttpError::isTimeout() const
{
    return m_kind == HttpErrorKind::ConnectTimeout || m_kind == HttpErrorKind::SendTimeout
           || m_kind == HttpErrorKind::ReceiveTimeout;
}

// Tls and Protocol do not count as connection failures, nor do time-outs.
bool HttpError::isConnectionFailure() const
{
    return m_kind == HttpErrorKind::ConnectionRefused || m_kind == HttpErrorKind::HostNotFound
           || m_kind == HttpErrorKind::ConnectionClosed
           || m_kind == HttpErrorKind::ConnectionFailed;
}

}  // namespace navira::http
