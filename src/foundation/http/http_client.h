#pragma once

#include "foundation/http/headers.h"
#include "foundation/http/http_error.h"
#include "foundation/http/interceptor.h"
#include "foundation/http/request.h"
#include "foundation/http/response.h"
#include "foundation/time/timer_source.h"

#include <QList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace navira::http {

// An HTTP client over QNetworkAccessManager with a base URL, default headers, time-outs,
// cancellation and an interceptor chain. Everything runs on the thread that owns the client
// (the UI thread).
//
// One call, in order: the default headers are merged under the request's own; the request
// hooks run; the exchange runs with its time-outs and cancel token; a failure (any HttpError)
// goes through the error hooks, a success through the response hooks. Statuses of 400 and
// above are failures of kind HttpStatus with the answer kept; redirects stay in their origin and
// Authorization goes to the base URL's origin (scheme, host, port) alone: no token leaves it.
//
// Answer bodies are limited in size (Config::maxResponseBytes, RequestOptions::
// maxResponseBytes) and JSON bodies go through the depth-limited parser; long ones are parsed
// on a worker thread.
//
// A call in flight keeps the client's state, transport and timer source alive, so destroying
// the client object does not cut short calls that are still running.
// Large enough for a clinic's whole start-up package, small enough that a runaway answer
// cannot exhaust memory.
inline constexpr qint64 kDefaultMaxResponseBytes = 64LL * 1024 * 1024;

struct HttpClientConfig
{
    QUrl baseUrl;
    Timeouts timeouts;
    Headers defaultHeaders;
    // Bytes of the longest answer body accepted (0: no limit).
    qint64 maxResponseBytes = kDefaultMaxResponseBytes;
    // Runs every time-out; without one the client uses Qt timers on its own thread.
    std::shared_ptr<TimerSource> timers;
};

class HttpClient
{
public:
    using Config = HttpClientConfig;

    // `transport` lets clients share one connection pool; without one the client makes its own.
    explicit HttpClient(Config config = {},
                        std::shared_ptr<QNetworkAccessManager> transport = nullptr);
    ~HttpClient();

    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    QUrl baseUrl() const;
    void setBaseUrl(const QUrl &baseUrl);

    Timeouts timeouts() const;
    void setTimeouts(const Timeouts &timeouts);

    qint64 maxResponseBytes() const;
    void setMaxResponseBytes(qint64 bytes);

    // Defaults apply to calls that start after the change.
    const Headers &defaultHeaders() const;
    std::optional<QByteArray> defaultHeader(const QByteArray &name) const;
    void setDefaultHeader(const QByteArray &name, const QByteArray &value);
    void removeDefaultHeader(const QByteArray &name);

    void addInterceptor(std::shared_ptr<Interceptor> interceptor);
    QList<std::shared_ptr<Interceptor>> interceptors() const;

    std::shared_ptr<QNetworkAccessManager> transport() const;
    std::shared_ptr<TimerSource> timers() const;

    // The address a request goes to: its own absolute `url`, else the base URL joined with its
    // `path` (one slash between them), with the request's query appended.
    QUrl resolveUrl(const Request &request) const;

    // Throws HttpError for every failure of the exchange (after the error hooks), whatever a
    // hook throws, and std::invalid_argument for a method, header or body that cannot be sent
    // (nothing goes out then).
    QCoro::Task<Response> send(Request request);

private:
    struct State;
    static QCoro::Task<Response> run(std::shared_ptr<State> state, Request request);

    std::shared_ptr<State> m_state;
};

}  // namespace navira::http
