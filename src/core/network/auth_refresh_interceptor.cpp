#include "core/network/auth_refresh_interceptor.h"

#include "core/network/desktop_connection_exceptions.h"
#include "core/network/wire_protocol.h"
#include "foundation/json/json.h"

#include <QTimer>

namespace navira {

namespace {

constexpr int kRefreshRefusedStatuses[] = {400, 401, 403};

bool refreshWasRefused(int status)
{
    for (const int refused : kRefreshRefusedStatuses) {
        if (status == refused)
            return true;
    }
    return false;
}

// The status of a refused refresh; 0 when no answer came (no network, a time-out).
int refusalStatusOf(const http::HttpError &failure)
{
    return failure.kind() == http::HttpErrorKind::HttpStatus ? failure.status() : 0;
}

}  // namespace

bool AuthRefreshInterceptor::SerialGate::Awaiter::await_ready()
{
    if (gate.m_busy)
        return false;
    gate.m_busy = true;
    return true;
}

void AuthRefreshInterceptor::SerialGate::Awaiter::await_suspend(std::coroutine_handle<> waiter)
{
    gate.m_waiters.push_back(waiter);
}

void AuthRefreshInterceptor::SerialGate::release()
{
    if (m_waiters.empty()) {
        m_busy = false;
        return;
    }
    // The gate stays taken and passes to the next waiter. It resumes from the event loop, not
    // from inside the frame that is releasing.
    const auto next = m_waiters.front();
    m_waiters.pop_front();
    QTimer::singleShot(0, [next] { next.resume(); });
}

AuthRefreshInterceptor::AuthRefreshInterceptor(std::weak_ptr<http::HttpClient> client,
                                               std::shared_ptr<ApiSessionStore> store,
                                               SessionEndHook onSessionEnd)
    : m_client(std::move(client))
    , m_store(std::move(store))
    , m_onSessionEnd(std::move(onSessionEnd))
{}

bool AuthRefreshInterceptor::shouldIntercept(const http::HttpError &error)
{
    if (!error.response() || error.response()->status != 401)
        return false;
    if (wire::isDeviceRevokedErrorBody(error.response()->json))
        return false;
    if (error.request().options.extras.value(kRetriedMark).toBool())
        return false;
    return !wire::isAuthPath(error.request().path);
}

QCoro::Task<void> AuthRefreshInterceptor::onRequest(http::Request &request)
{
    QVariantMap extras = request.options.extras;
    extras.insert(kGenerationMark, QVariant::fromValue(m_store->sessionGeneration()));
    request.options.extras = extras;
    co_return;
}

QCoro::Task<std::optional<http::Response>> AuthRefreshInterceptor::onError(http::HttpError &error)
{
    if (!shouldIntercept(error))
        co_return std::nullopt;
    auto client = m_client.lock();
    if (!client)
        co_return std::nullopt;
    co_await m_gate.acquire();
    const SerialGate::Holder holder(m_gate);
    co_return co_await handle(error, std::move(client));
}

QCoro::Task<std::optional<http::Response>> AuthRefreshInterceptor::handle(
    http::HttpError &error, std::shared_ptr<http::HttpClient> client)
{
    const QVariant mark = error.request().options.extras.value(kGenerationMark);
    const quint64 generation
        = mark.isValid() ? mark.value<quint64>() : m_store->sessionGeneration();
    if (m_endedGeneration && generation <= *m_endedGeneration) {
        // Its session already ended while it waited: once is enough.
        error.setCause(std::make_exception_ptr(DesktopSignInRequiredException()));
        co_return std::nullopt;
    }
    if (generation != m_store->sessionGeneration()) {
        // Sent in a session that was signed out or replaced since: the 401 stands, and nothing
        // of that session is renewed or replayed under the new one.
        co_return std::nullopt;
    }

    const auto current = client->defaultHeader(wire::kAuthorizationHeader);
    const auto sent = error.request().headers.value(wire::kAuthorizationHeader);
    QByteArray authorization;
    if (current && current != sent) {
        authorization = *current;
    } else {
        const RefreshOutcome outcome = co_await refreshSession(client, sent, generation);
        switch (outcome.kind) {
            case RefreshOutcome::Kind::SessionEnded:
                error.setCause(std::make_exception_ptr(DesktopSignInRequiredException()));
                co_return std::nullopt;
            case RefreshOutcome::Kind::Nothing:
                if (outcome.cause)
                    error.setCause(outcome.cause);
                co_return std::nullopt;
            case RefreshOutcome::Kind::NewToken:
                authorization = outcome.authorization;
                break;
        }
    }

    http::Request replay = error.request();
    replay.headers.set(wire::kAuthorizationHeader, authorization);
    QVariantMap extras = replay.options.extras;
    extras.insert(kRetriedMark, true);
    replay.options.extras = extras;
    try {
        co_return co_await client->send(std::move(replay));
    } catch (const http::HttpError &replayFailure) {
        error = replayFailure;
    }
    co_return std::nullopt;
}

http::HttpClient &AuthRefreshInterceptor::refreshClient(const http::HttpClient &client)
{
    if (!m_refreshClient) {
        // Only the client type: the refresh must carry neither the app version nor a bearer token.
        http::HttpClient::Config config;
        config.baseUrl = client.baseUrl();
        config.timeouts = client.timeouts();
        config.maxResponseBytes = client.maxResponseBytes();
        config.timers = client.timers();
        config.defaultHeaders.set(wire::kClientTypeHeader, wire::kDesktopClientType);
        m_refreshClient = std::make_unique<http::HttpClient>(config, client.transport());
    }
    return *m_refreshClient;
}

QCoro::Task<AuthRefreshInterceptor::RefreshOutcome> AuthRefreshInterceptor::refreshSession(
    std::shared_ptr<http::HttpClient> client, std::optional<QByteArray> sent, quint64 generation)
{
    std::optional<ApiSessionTokens> stored;
    try {
        stored = co_await m_store->readTokens();
    } catch (...) {
        // An unreadable store is no reason to end the session: the 401 stands.
        co_return RefreshOutcome{};
    }
    // A sign-out or another person's sign-in while this refresh waited makes its outcome
    // meaningless: it neither ends nor renews the session that is current now.
    if (m_store->sessionGeneration() != generation)
        co_return RefreshOutcome{};
    if (!stored || stored->refreshToken.isEmpty())
        co_return co_await endSession(client, generation);

    http::Response answer;
    bool refused = false;
    bool failed = false;
    try {
        json::Json body = json::Json::object();
        body["refresh_token"] = json::utf8(stored->refreshToken);
        answer = co_await refreshClient(*client).send(
            http::Request::post(wire::kAuthRefreshPath, std::move(body)));
    } catch (const http::HttpError &failure) {
        failed = true;
        refused = refreshWasRefused(refusalStatusOf(failure));
    } catch (...) {
        failed = true;
    }
    if (m_store->sessionGeneration() != generation)
        co_return RefreshOutcome{};
    // A refused refresh token ends the session; no network, a time-out or a 5xx leave it for a
    // later attempt.
    if (refused)
        co_return co_await endSession(client, generation);
    if (failed)
        co_return RefreshOutcome{};
    // A success without a JSON body did not come from the clinic server (a proxy page, say):
    // it proves nothing about the refresh token, so the session stays for a later attempt.
    if (!answer.hasJson)
        co_return RefreshOutcome{};

    std::optional<QString> accessToken;
    std::optional<QString> refreshToken;
    std::optional<QString> accessExpiresAt;
    std::optional<QString> refreshExpiresAt;
    try {
        const json::Json tokens = wire::tokenObjectOf(answer.json);
        accessToken = json::optional<QString>(tokens, "access_token");
        refreshToken = json::optional<QString>(tokens, "refresh_token");
        accessExpiresAt = json::optional<QString>(tokens, "access_expires_at");
        refreshExpiresAt = json::optional<QString>(tokens, "refresh_expires_at");
    } catch (const json::JsonError &) {
        // A malformed answer names the key in its error; the session stays as stored.
        co_return RefreshOutcome{RefreshOutcome::Kind::Nothing, {}, std::current_exception()};
    }
    if (!accessToken || accessToken->isEmpty())
        co_return co_await endSession(client, generation);
    for (const auto &[key, token] :
         {std::pair{"access_token", accessToken}, std::pair{"refresh_token", refreshToken}}) {
        if (token && !token->isEmpty() && !wire::isToken68(*token)) {
            co_return RefreshOutcome{
                RefreshOutcome::Kind::Nothing,
                {},
                std::make_exception_ptr(json::JsonError("malformed token", key))};
        }
    }

    const QByteArray authorization = wire::bearer(*accessToken);
    ApiSessionTokens renewed = *stored;
    renewed.accessToken = *accessToken;
    if (refreshToken && !refreshToken->isEmpty())
        renewed.refreshToken = *refreshToken;
    if (accessExpiresAt)
        renewed.accessExpiresAt = accessExpiresAt;
    if (refreshExpiresAt)
        renewed.refreshExpiresAt = refreshExpiresAt;
    try {
        const bool replaced
            = co_await m_store->replaceTokensIf(stored->refreshToken, std::move(renewed));
        if (!replaced)
            co_return RefreshOutcome{};
    } catch (...) {
        // The new token still serves this run; a store that cannot keep it costs a sign-in at
        // the next start, not this request.
    }
    if (m_store->sessionGeneration() != generation)
        co_return RefreshOutcome{};
    // Only over the token the refused request carried: a header set meanwhile (a sign-in) or
    // removed (a sign-out) is not this refresh's to change.
    if (client->defaultHeader(wire::kAuthorizationHeader) == sent)
        client->setDefaultHeader(wire::kAuthorizationHeader, authorization);
    co_return RefreshOutcome{RefreshOutcome::Kind::NewToken, authorization, {}};
}

QCoro::Task<AuthRefreshInterceptor::RefreshOutcome> AuthRefreshInterceptor::endSession(
    std::shared_ptr<http::HttpClient> client, quint64 generation)
{
    m_endedGeneration = generation;
    client->removeDefaultHeader(wire::kAuthorizationHeader);
    try {
        if (m_onSessionEnd)
            co_await m_onSessionEnd();
    } catch (...) {
        // The session ends whatever the hook did.
    }
    try {
        co_await m_store->endSession();
    } catch (...) {
        // Same: the caller learns that a sign-in is required either way.
    }
    co_return RefreshOutcome{RefreshOutcome::Kind::SessionEnded, {}, {}};
}

}  // namespace navira
