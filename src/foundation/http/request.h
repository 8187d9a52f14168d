#pragma once

#include "foundation/http/cancel_token.h"
#include "foundation/http/headers.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include "foundation/json/json.h"

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <variant>

namespace navira::http {

// Time limits of one exchange; zero means no limit.
//  - connect: from handing the request to Qt (or from the moment Qt reports that it opens a
//    socket for it) until Qt starts writing the request. It covers waiting for a free
//    connection, name lookup, the TCP handshake and TLS. Qt 6.4 reports no "connected" event per
//    request, so the end is the first of: request sent, upload progress, answer headers, data.
//  - send: while the body is being written, the longest time without upload progress.
//  - receive: once the request is written, the longest time without any sign of the answer
//    (headers or body bytes); it restarts with every chunk, so a slow but moving download
//    does not expire by it.
//  - receiveTotal: once the request is written, the longest time for the whole answer; it
//    never restarts, so a server that drips a byte now and then cannot hold a call forever.
// Every limit runs on the client's TimerSource.
struct Timeouts
{
    std::chrono::milliseconds connect{0};
    std::chrono::milliseconds send{0};
    std::chrono::milliseconds receive{0};
    std::chrono::milliseconds receiveTotal{0};

    friend bool operator==(const Timeouts &, const Timeouts &) = default;
};

// Bytes sent as they are, with their content type (which must be fit for a header value).
struct RawBody
{
    QByteArray data;
    QByteArray contentType;
};

// No body, a JSON document (sent as application/json, UTF-8) or raw bytes.
using RequestBody = std::variant<std::monostate, Json, RawBody>;

// Settings of one request that are not sent as such.
struct RequestOptions
{
    // A set value replaces the client's time-out of that kind for this request (zero: none).
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> sendTimeout;
    std::optional<std::chrono::milliseconds> receiveTimeout;
    std::optional<std::chrono::milliseconds> receiveTotalTimeout;

    // A set value replaces the client's largest accepted answer body for this request, in
    // bytes (zero: no limit). A longer answer is cut off as soon as it is seen to be too long.
    std::optional<qint64> maxResponseBytes;

    CancelToken cancelToken;

    // Interceptors named here (or all of them) take no part in this request, in any hook.
    QSet<QString> skipInterceptors;
    bool skipAllInterceptors = false;

    // Free values for interceptors to read and write (e.g. a "replayed once" mark); never sent.
    QVariantMap extras;

    // When set, the body of a 2xx answer is handed here piece by piece as it arrives and is not
    // kept in the Response (its body stays empty): a large download never sits in memory
    // whole. A throw from it aborts the call, and the call throws that exception.
    std::function<void(QByteArrayView)> bodySink;
};

struct Request
{
    // An HTTP token ("GET", "PATCH", ...); anything else is refused before sending.
    QByteArray method = "GET";
    // Relative to the client's base URL ("/auth/refresh" under "https://host/v1"); interceptors
    // read it to decide by path. Ignored when `url` is set.
    QString path;
    // An absolute URL (e.g. a presigned upload address), used as it is, without the base URL.
    QUrl url;
    // Appended to the URL's own query, in order, each key and value percent-encoded whole.
    QList<std::pair<QString, QString>> query;
    // Merged over the client's default headers; a header given here wins.
    Headers headers;
    RequestBody body;
    RequestOptions options;

    static Request get(QString path);
    static Request post(QString path, Json body);
    static Request put(QString path, Json body);
    static Request patch(QString path, Json body);
    static Request del(QString path);

    Request &withQuery(const QString &key, const QString &value);
    Request &withHeader(const QByteArray &name, const QByteArray &value);
};

}  // namespace navira::http
