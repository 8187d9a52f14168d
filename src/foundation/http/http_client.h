#pragma once

#include "foundation/http/headers.h"
#include "foundation/http/http_error.h"
#include "foundation/http/interceptor.h"
#include "foundation/http/request.h"
#include "foundation/http/response.h"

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
// above are failures of kind HttpStatus with the answer kept; redirects are followed only
// within the same origin, so a bearer token never travels to another host.
//
// A call in flight keeps the client's state and transport alive, so destroying the client
// object does not cut short calls that are still running.
class HttpClient
{
public:
    struct Config
    {
        QUrl baseUrl;
        Timeouts timeouts;
        Headers defaultHeaders;
    };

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

    // Defaults apply to calls that start after the change.
    const Headers &defaultHeaders() const;
    std::optional<QByteArray> defaultHeader(const QByteArray &name) const;
    void setDefaultHeader(const QByteArray &name, const QByteArray &value);
    void removeDefaultHeader(const QByteArray &name);

    void addInterceptor(std::shared_ptr<Interceptor> interceptor);
    QList<std::shared_ptr<Interceptor>> interceptors() const;

    std::shared_ptr<QNetworkAccessManager> transport() const;

    // The address a request goes to: its own absolute `url`, else the base URL joined with its
    // `path` (one slash between them), with the request's query appended.
    QUrl resolveUrl(const Request &request) const;

    // Throws HttpError for every failure of the exchange (after the error hooks), whatever a
    // hook throws, and std::invalid_argument for a header that cannot be sent.
    QCoro::Task<Response> send(Request request);

private:
    struct State;
    static QCoro::Task<Response> run(std::shared_ptr<State> state, Request request);

    std::shared_ptr<State> m_state;
};

}  // namespace navira::http
