#include "foundation/http/http_client.h"

#include "foundation/json/answer_budget.h"
#include "foundation/json/json.h"
#include "foundation/time/qt_timer_source.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace navira::http {

struct HttpClient::State
{
    QUrl baseUrl;
    Timeouts timeouts;
    qint64 maxResponseBytes = 0;
    Headers defaultHeaders;
    QList<std::shared_ptr<Interceptor>> interceptors;
    std::shared_ptr<QNetworkAccessManager> transport;
    std::shared_ptr<TimerSource> timers;

    // Made at the first use: making one loads Qt's network back-ends, which a client that has
    // sent nothing yet (the desk's while it starts locked) does not need.
    const std::shared_ptr<QNetworkAccessManager> &network()
    {
        if (!transport)
            transport = std::make_shared<QNetworkAccessManager>();
        return transport;
    }
};

namespace {

bool isHeaderTokenChar(char c)
{
    static constexpr std::string_view kSpecials = "!#$%&'*+-.^_`|~";
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
           || kSpecials.find(c) != std::string_view::npos;
}

bool isHttpToken(const QByteArray &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isHeaderTokenChar);
}

bool isSendableHeaderValue(const QByteArray &value)
{
    return std::none_of(
        value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// Header text that could end the field early would let a value smuggle in other headers; a
// method is written into the request line, so it must be a plain token too.
void checkSendableRequest(const Request &request)
{
    if (!isHttpToken(request.method))
        throw std::invalid_argument("HTTP method cannot be sent");
    for (const auto &[name, value] : request.headers.fields()) {
        if (!isHttpToken(name))
            throw std::invalid_argument("HTTP header name cannot be sent");
        if (!isSendableHeaderValue(value))
            throw std::invalid_argument("HTTP header value cannot be sent: " + name.toStdString());
    }
    if (const auto *raw = std::get_if<RawBody>(&request.body)) {
        if (!isSendableHeaderValue(raw->contentType))
            throw std::invalid_argument("HTTP body content type cannot be sent");
    }
}

bool looksAbsolute(const QString &path)
{
    return path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
           || path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// Sent only to the base URL's origin.
constexpr char kCredentialHeader[] = "Authorization";

int effectivePort(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1);
}

// Scheme, host and port, with a scheme's default port filled in.
bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
           && effectivePort(a) == effectivePort(b);
}

QUrl joinedRequestUrl(const QUrl &baseUrl, const Request &request)
{
    QUrl url;
    if (!request.url.isEmpty()) {
        url = request.url;
    } else if (looksAbsolute(request.path)) {
        url = QUrl(request.path, QUrl::TolerantMode);
    } else {
        QString base = baseUrl.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        QString path = request.path;
        if (!path.isEmpty() && !path.startsWith(QLatin1Char('/')))
            path.prepend(QLatin1Char('/'));
        url = QUrl(base + path, QUrl::TolerantMode);
    }
    if (request.query.isEmpty())
        return url;

    QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    for (const auto &[key, value] : request.query) {
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    QByteArray encoded = url.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment);
    encoded += '?' + query;
    if (url.hasFragment())
        encoded += '#' + url.fragment(QUrl::FullyEncoded).toLatin1();
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QList<std::shared_ptr<Interceptor>> activeInterceptors(
    const QList<std::shared_ptr<Interceptor>> &all, const RequestOptions &options)
{
    QList<std::shared_ptr<Interceptor>> chain;
    if (options.skipAllInterceptors)
        return chain;
    for (const auto &interceptor : all) {
        if (!options.skipInterceptors.contains(interceptor->name()))
            chain.append(interceptor);
    }
    return chain;
}

Timeouts effectiveTimeouts(const Timeouts &defaults, const RequestOptions &options)
{
    Timeouts limits = defaults;
    if (options.connectTimeout)
        limits.connect = *options.connectTimeout;
    if (options.sendTimeout)
        limits.send = *options.sendTimeout;
    if (options.receiveTimeout)
        limits.receive = *options.receiveTimeout;
    if (options.receiveTotalTimeout)
        limits.receiveTotal = *options.receiveTotalTimeout;
    return limits;
}

// What one exchange may take, in time and in bytes.
struct ExchangeLimits
{
    Timeouts timeouts;
    qint64 maxResponseBytes = 0;  // 0: none
};

// Follows one reply through its phases and aborts it when a time-out expires, the answer grows
// past its limit or the cancel token fires. The abort is queued rather than done inside the
// timer's or the caller's own call, so the awaiting coroutine never resumes (and tears this
// object down) from within it.
class ReplyWatch
{
public:
    enum class Phase { Connecting, Sending, Receiving };

    ReplyWatch(QNetworkReply *reply,
               qint64 bodyBytes,
               const ExchangeLimits &limits,
               TimerSource &timers,
               CancelToken token)
        : m_reply(reply)
        , m_bodyBytes(bodyBytes)
        , m_limits(limits)
        , m_timers(timers)
        , m_token(std::move(token))
    {
        m_connections.push_back(
            QObject::connect(reply, &QNetworkReply::socketStartedConnecting, reply, [this] {
                if (m_phase == Phase::Connecting)
                    arm(m_connectTimer, m_limits.timeouts.connect, HttpErrorKind::ConnectTimeout);
            }));
        // Qt 6.4 reports the request as sent once its head is written, while a body may still
        // be going out; only the upload's own progress says when the body is done.
        m_connections.push_back(QObject::connect(reply, &QNetworkReply::requestSent, reply, [this] {
            if (m_bodyBytes == 0)
                enterReceiving();
            else
                enterSending();
        }));
        m_connections.push_back(QObject::connect(
            reply, &QNetworkReply::uploadProgress, reply, [this](qint64 sent, qint64 total) {
                onUploadProgress(sent, total);
            }));
        m_connections.push_back(
            QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] {
                onAnswerActivity();
                checkAnnouncedLength();
            }));
        m_connections.push_back(QObject::connect(
            reply, &QNetworkReply::readyRead, reply, [this] { onAnswerActivity(); }));
        m_connections.push_back(QObject::connect(
            reply, &QNetworkReply::downloadProgress, reply, [this](qint64 received, qint64) {
                onAnswerActivity();
                checkReceivedLength(received);
            }));

        arm(m_connectTimer, m_limits.timeouts.connect, HttpErrorKind::ConnectTimeout);
        m_cancelSubscription = m_token.subscribe([this] { fail(HttpErrorKind::Cancelled); });
    }

    ~ReplyWatch()
    {
        m_token.unsubscribe(m_cancelSubscription);
        for (const auto &connection : m_connections)
            QObject::disconnect(connection);
    }

    ReplyWatch(const ReplyWatch &) = delete;
    ReplyWatch &operator=(const ReplyWatch &) = delete;

    void stop()
    {
        m_connectTimer.cancel();
        m_sendTimer.cancel();
        m_receiveTimer.cancel();
        m_receiveTotalTimer.cancel();
    }

    std::optional<HttpErrorKind> abortReason() const { return m_reason; }
    Phase phase() const { return m_phase; }

private:
    // (Re)starts a limit from now; a zero limit is none.
    void arm(ScopedTimer &timer, std::chrono::milliseconds limit, HttpErrorKind kind)
    {
        if (limit.count() <= 0 || m_reason)
            return;
        timer = ScopedTimer(m_timers, m_timers.singleShot(limit, [this, kind] { fail(kind); }));
    }

    void onUploadProgress(qint64 sent, qint64 total)
    {
        if (sent <= 0 && total <= 0)
            return;
        enterSending();
        if (m_phase == Phase::Sending)
            arm(m_sendTimer, m_limits.timeouts.send, HttpErrorKind::SendTimeout);
        if (total > 0 && sent >= total)
            enterReceiving();
    }

    void enterSending()
    {
        if (m_phase != Phase::Connecting)
            return;
        m_phase = Phase::Sending;
        m_connectTimer.cancel();
        arm(m_sendTimer, m_limits.timeouts.send, HttpErrorKind::SendTimeout);
    }

    void enterReceiving()
    {
        if (m_phase == Phase::Receiving)
            return;
        m_phase = Phase::Receiving;
        m_connectTimer.cancel();
        m_sendTimer.cancel();
        arm(m_receiveTimer, m_limits.timeouts.receive, HttpErrorKind::ReceiveTimeout);
        arm(m_receiveTotalTimer, m_limits.timeouts.receiveTotal, HttpErrorKind::ReceiveTimeout);
    }

    void onAnswerActivity()
    {
        if (m_phase != Phase::Receiving)
            enterReceiving();
        else
            arm(m_receiveTimer, m_limits.timeouts.receive, HttpErrorKind::ReceiveTimeout);
    }

    // A declared length over the limit is refused before its body arrives.
    void checkAnnouncedLength()
    {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            checkReceivedLength(length.toLongLong());
    }

    void checkReceivedLength(qint64 bytes)
    {
        if (m_limits.maxResponseBytes > 0 && bytes > m_limits.maxResponseBytes)
            fail(HttpErrorKind::ResponseTooLarge);
    }

    void fail(HttpErrorKind kind)
    {
        if (m_reason)
            return;
        m_reason = kind;
        stop();
        QPointer<QNetworkReply> reply = m_reply;
        QTimer::singleShot(0, m_reply, [reply] {
            if (reply && reply->isRunning())
                reply->abort();
        });
    }

    QNetworkReply *m_reply;
    qint64 m_bodyBytes;
    ExchangeLimits m_limits;
    TimerSource &m_timers;
    CancelToken m_token;
    int m_cancelSubscription = 0;
    ScopedTimer m_connectTimer;
    ScopedTimer m_sendTimer;
    ScopedTimer m_receiveTimer;
    ScopedTimer m_receiveTotalTimer;
    Phase m_phase = Phase::Connecting;
    std::optional<HttpErrorKind> m_reason;
    std::vector<QMetaObject::Connection> m_connections;
};

HttpErrorKind kindOfNetworkError(QNetworkReply::NetworkError error, ReplyWatch::Phase phase)
{
    switch (error) {
        case QNetworkReply::OperationCanceledError:
            return HttpErrorKind::Cancelled;
        case QNetworkReply::ConnectionRefusedError:
            return HttpErrorKind::ConnectionRefused;
        case QNetworkReply::HostNotFoundError:
            return HttpErrorKind::HostNotFound;
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::ContentReSendError:
            return HttpErrorKind::ConnectionClosed;
        case QNetworkReply::TimeoutError:
            if (phase == ReplyWatch::Phase::Connecting)
                return HttpErrorKind::ConnectTimeout;
            return phase == ReplyWatch::Phase::Sending ? HttpErrorKind::SendTimeout
                                                       : HttpErrorKind::ReceiveTimeout;
        case QNetworkReply::SslHandshakeFailedError:
            return HttpErrorKind::Tls;
        case QNetworkReply::TooManyRedirectsError:
        case QNetworkReply::InsecureRedirectError:
            return HttpErrorKind::Protocol;
        default:
            break;
    }
    if (error >= QNetworkReply::ProtocolUnknownError && error <= QNetworkReply::ProtocolFailure)
        return HttpErrorKind::Protocol;
    return HttpErrorKind::ConnectionFailed;
}

// Errors about what an answer held rather than about the connection: Qt's content and server
// ranges (a resend that was impossible is the connection's).
bool isContentError(QNetworkReply::NetworkError error)
{
    if (error == QNetworkReply::ContentReSendError)
        return false;
    return (error >= QNetworkReply::ContentAccessDenied
            && error <= QNetworkReply::UnknownContentError)
           || (error >= QNetworkReply::InternalServerError
               && error <= QNetworkReply::UnknownServerError);
}

Response readAnswer(QNetworkReply *reply, int status)
{
    Response response;
    response.status = status;
    for (const auto &[name, value] : reply->rawHeaderPairs())
        response.headers.add(name, value);
    response.body = reply->readAll();
    response.url = reply->url();
    return response;
}

// Bodies up to this size parse on the calling (UI) thread; longer ones on a worker thread, so a
// large answer never stalls the screen.
constexpr qsizetype kInlineParseBytes = 256 * 1024;

// Returns false when the body claims to be JSON and is not (or nests too deep, or would take
// far more memory than its text).
QCoro::Task<bool> parseJsonBody(Response &response)
{
    const auto contentType = response.headers.value("Content-Type");
    if (!contentType || !isJsonContentType(*contentType))
        co_return true;
    response.hasJson = true;
    if (response.body.trimmed().isEmpty())
        co_return true;
    std::optional<Json> parsed;
    // An answer whose document would take far more memory than its text (a flood of tiny values)
    // is refused unread, like text that is not JSON.
    if (response.body.size() <= kInlineParseBytes) {
        parsed = json::tryParseAnswer(response.body);
    } else {
        // A named future, not a temporary lambda inside co_await: GCC 12 destroys such
        // temporaries twice. The body is shared with the worker, not copied.
        QFuture<std::optional<Json>> parsing
            = QtConcurrent::run(&json::tryParseAnswer, response.body);
        parsed = co_await parsing;
    }
    if (!parsed) {
        response.json = nullptr;
        response.hasJson = false;
        co_return false;
    }
    response.json = std::move(*parsed);
    co_return true;
}

struct EncodedBody
{
    QByteArray data;
    QByteArray contentType;
    bool present = false;
};

EncodedBody encodeBody(const RequestBody &body)
{
    EncodedBody encoded;
    if (const auto *document = std::get_if<Json>(&body)) {
        try {
            encoded.data = QByteArray::fromStdString(document->dump());
        } catch (const nlohmann::json::exception &) {
            // Strings that are not UTF-8 cannot be JSON; sending them replaced would alter data.
            throw std::invalid_argument("JSON body holds text that is not UTF-8");
        }
        encoded.contentType = "application/json";
        encoded.present = true;
    } else if (const auto *raw = std::get_if<RawBody>(&body)) {
        encoded.data = raw->data;
        encoded.contentType = raw->contentType;
        encoded.present = true;
    }
    return encoded;
}

QNetworkReply *issueRequest(QNetworkAccessManager &manager,
                            const QNetworkRequest &request,
                            const QByteArray &method,
                            const EncodedBody &body)
{
    if (method == "GET" && !body.present)
        return manager.get(request);
    if (method == "HEAD" && !body.present)
        return manager.head(request);
    if (method == "DELETE" && !body.present)
        return manager.deleteResource(request);
    if (method == "POST")
        return manager.post(request, body.data);
    if (method == "PUT")
        return manager.put(request, body.data);
    return manager.sendCustomRequest(request, method, body.data);
}

// Hands a 2xx answer's body to the request's sink as it arrives, so Qt keeps only what came
// since the last piece. A failing sink aborts the reply (queued, as ReplyWatch does).
class BodySink
{
public:
    BodySink(QNetworkReply *reply, const std::function<void(QByteArrayView)> &sink)
        : m_reply(reply), m_sink(sink)
    {
        if (m_sink)
            m_connection
                = QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { drain(); });
    }
    ~BodySink() { QObject::disconnect(m_connection); }

    BodySink(const BodySink &) = delete;
    BodySink &operator=(const BodySink &) = delete;

    void drain()
    {
        if (!m_sink || m_failure)
            return;
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status >= 300)
            return;
        try {
            while (m_reply->bytesAvailable() > 0)
                m_sink(m_reply->read(kPieceBytes));
        } catch (...) {
            m_failure = std::current_exception();
            QPointer<QNetworkReply> reply = m_reply;
            QTimer::singleShot(0, m_reply, [reply] {
                if (reply && reply->isRunning())
                    reply->abort();
            });
        }
    }

    void rethrowFailure() const
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    static constexpr qint64 kPieceBytes = 256 * 1024;

    QNetworkReply *m_reply;
    const std::function<void(QByteArrayView)> &m_sink;
    QMetaObject::Connection m_connection;
    std::exception_ptr m_failure;
};

struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

// One exchange on the wire, without interceptors. The transport and the timer source stay alive
// while it runs, even if the client goes.
QCoro::Task<Response> exchangeOnce(std::shared_ptr<QNetworkAccessManager> transport,
                                   std::shared_ptr<TimerSource> timers,
                                   QUrl url,
                                   Timeouts timeouts,
                                   qint64 maxResponseBytes,
                                   const Request &request)
{
    const EncodedBody body = encodeBody(request.body);
    if (request.options.cancelToken.isCancelled())
        throw HttpError(HttpErrorKind::Cancelled, request, url);
    const ExchangeLimits limits{timeouts, maxResponseBytes};
    QNetworkRequest wire(url);
    wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                      QNetworkRequest::SameOriginRedirectPolicy);
    // The time-out phases follow HTTP/1.1's per-request signals (request sent, upload
    // progress); a multiplexed HTTP/2 stream does not report them alike.
    wire.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Qt keeps one value per name; repeated fields are joined as HTTP allows.
    for (const auto &[name, value] : request.headers.fields())
        wire.setRawHeader(name, request.headers.values(name).join(", "));
    if (!body.contentType.isEmpty() && !request.headers.contains("Content-Type"))
        wire.setRawHeader("Content-Type", body.contentType);

    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
        issueRequest(*transport, wire, request.method, body));
    ReplyWatch watch(reply.get(), body.data.size(), limits, *timers, request.options.cancelToken);
    BodySink sink(reply.get(), request.options.bodySink);

    co_await qCoro(reply.get()).waitForFinished();
    watch.stop();

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusValue.isValid() ? statusValue.toInt() : 0;
    if (error == QNetworkReply::NoError)
        sink.drain();
    sink.rethrowFailure();

    // Our own abort wins over whatever status had arrived before it; an answer over its size
    // limit is refused even when it was complete before the abort came round.
    if (const auto reason = watch.abortReason();
        reason && (error != QNetworkReply::NoError || *reason == HttpErrorKind::ResponseTooLarge))
        throw HttpError(*reason, request, url, std::nullopt, error);

    // Qt reports some statuses as errors outside its content and server ranges (400 as a
    // protocol error, 407 as a proxy error): any status of 400 or above is the server's answer.
    if (status >= 400) {
        Response response = readAnswer(reply.get(), status);
        co_await parseJsonBody(response);
        throw HttpError(HttpErrorKind::HttpStatus, request, url, std::move(response), error);
    }
    // Below 400 only a reply without an error is an answer: a body Qt could not decode (a
    // damaged compressed stream, one that inflates past Qt's safety ratio) is no success, even
    // though the status said so.
    if (status > 0 && error == QNetworkReply::NoError) {
        Response response = readAnswer(reply.get(), status);
        const bool parsed = co_await parseJsonBody(response);
        if (!parsed)
            throw HttpError(HttpErrorKind::BadResponse, request, url, std::move(response), error);
        co_return response;
    }
    if (status > 0 && isContentError(error))
        throw HttpError(HttpErrorKind::BadResponse, request, url, std::nullopt, error);

    throw HttpError(kindOfNetworkError(error, watch.phase()), request, url, std::nullopt, error);
}

}  // namespace

HttpClient::HttpClient(Config config, std::shared_ptr<QNetworkAccessManager> transport)
    : m_state(std::make_shared<State>())
{
    m_state->baseUrl = std::move(config.baseUrl);
    m_state->timeouts = config.timeouts;
    m_state->maxResponseBytes = config.maxResponseBytes;
    m_state->defaultHeaders = std::move(config.defaultHeaders);
    m_state->transport = std::move(transport);
    m_state->timers = config.timers ? std::move(config.timers) : std::make_shared<QtTimerSource>();
}

HttpClient::~HttpClient() = default;

QUrl HttpClient::baseUrl() const
{
    return m_state->baseUrl;
}

void HttpClient::setBaseUrl(const QUrl &baseUrl)
{
    m_state->baseUrl = baseUrl;
}

Timeouts HttpClient::timeouts() const
{
    return m_state->timeouts;
}

void HttpClient::setTimeouts(const Timeouts &timeouts)
{
    m_state->timeouts = timeouts;
}

qint64 HttpClient::maxResponseBytes() const
{
    return m_state->maxResponseBytes;
}

void HttpClient::setMaxResponseBytes(qint64 bytes)
{
    m_state->maxResponseBytes = bytes;
}

const Headers &HttpClient::defaultHeaders() const
{
    return m_state->defaultHeaders;
}

std::optional<QByteArray> HttpClient::defaultHeader(const QByteArray &name) const
{
    return m_state->defaultHeaders.value(name);
}

void HttpClient::setDefaultHeader(const QByteArray &name, const QByteArray &value)
{
    m_state->defaultHeaders.set(name, value);
}

void HttpClient::removeDefaultHeader(const QByteArray &name)
{
    m_state->defaultHeaders.remove(name);
}

void HttpClient::addInterceptor(std::shared_ptr<Interceptor> interceptor)
{
    m_state->interceptors.append(std::move(interceptor));
}

QList<std::shared_ptr<Interceptor>> HttpClient::interceptors() const
{
    return m_state->interceptors;
}

std::shared_ptr<QNetworkAccessManager> HttpClient::transport() const
{
    return m_state->network();
}

std::shared_ptr<TimerSource> HttpClient::timers() const
{
    return m_state->timers;
}

QUrl HttpClient::resolveUrl(const Request &request) const
{
    return joinedRequestUrl(m_state->baseUrl, request);
}

QCoro::Task<Response> HttpClient::send(Request request)
{
    // The call holds the state itself, not `this`, so it may outlive the client object.
    return run(m_state, std::move(request));
}

QCoro::Task<Response> HttpClient::run(std::shared_ptr<State> state, Request request)
{
    request.headers = Headers::merged(state->defaultHeaders, request.headers);
    const auto chain = activeInterceptors(state->interceptors, request.options);

    for (const auto &interceptor : chain)
        co_await interceptor->onRequest(request);

    checkSendableRequest(request);
    const QUrl url = joinedRequestUrl(state->baseUrl, request);
    // The client's credentials belong to its base address: an absolute address elsewhere (one a
    // server named) goes without them, whoever put them on the request.
    if (!state->baseUrl.isEmpty() && !sameOrigin(url, state->baseUrl))
        request.headers.remove(kCredentialHeader);
    const Timeouts limits = effectiveTimeouts(state->timeouts, request.options);
    const qint64 maxBytes = request.options.maxResponseBytes.value_or(state->maxResponseBytes);

    std::optional<HttpError> failure;
    std::optional<Response> response;
    try {
        response = co_await exchangeOnce(
            state->network(), state->timers, url, limits, maxBytes, request);
    } catch (HttpError &error) {
        failure = std::move(error);
    }

    if (failure) {
        for (const auto &interceptor : chain) {
            std::optional<Response> resolved = co_await interceptor->onError(*failure);
            if (resolved)
                co_return std::move(*resolved);
        }
        throw std::move(*failure);
    }

    for (const auto &interceptor : chain)
        co_await interceptor->onResponse(request, *response);
    co_return std::move(*response);
}

}  // namespace navira::http
