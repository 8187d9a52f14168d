#pragma once

#include "core/errors/desk_exception.h"

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>
#include <vector>

namespace navira {

// Failures of the platform's network layer below any request: the socket, the HTTP exchange
// itself (a refused redirect counts) or a time-out.
enum class NetworkFailureKind { socket, httpProtocol, timeout };

// A failure of the network layer raised on its own, outside a request to the clinic server.
class NetworkException : public DeskException
{
public:
    explicit NetworkException(NetworkFailureKind kind, QString detail = QString())
        : DeskException("NetworkException", std::move(detail)), m_kind(kind)
    {}
    NetworkFailureKind kind() const { return m_kind; }

private:
    NetworkFailureKind m_kind;
};

enum class RequestErrorKind {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse,
    cancelled,
    connectionError,
    unknown,
    transformTimeout,
};

// The server's answer to a failed request, when one arrived.
struct RequestErrorResponse
{
    int status = 0;
    // The decoded body (null when the body was empty or not JSON).
    nlohmann::ordered_json body;
    // Header fields as received; names compare case-insensitively.
    std::vector<std::pair<QByteArray, QByteArray>> headers;

    std::optional<QByteArray> header(const QByteArray &name) const;
};

// What the message rules need to know of a failed request to the clinic server.
struct RequestErrorFacts
{
    RequestErrorKind kind = RequestErrorKind::unknown;
    std::optional<RequestErrorResponse> response;
    // For kind unknown: the network-layer failure underneath, when that is what it was.
    std::optional<NetworkFailureKind> cause;
};

// A failed request to the clinic server. what() names the kind and status only: bodies and
// headers can carry tokens.
class RequestError : public DeskException
{
public:
    explicit RequestError(RequestErrorFacts facts);
    const RequestErrorFacts &facts() const { return m_facts; }

private:
    RequestErrorFacts m_facts;
};

}  // namespace navira
