#pragma once

#include "core/network/api_session_store.h"
#include "foundation/http/http_client.h"
#include "foundation/http/interceptor.h"

#include <QString>

#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace navira {

// Runs when the server refuses the stored refresh token: locks the desk into online sign-in.
using SessionEndHook = std::function<QCoro::Task<void>()>;

// The one interceptor of the shared client. A request refused with 401 outside "/auth" is
// replayed once with a renewed token; a refused refresh token ends the session.
//
// Failures are handled strictly one at a time, in arrival order, so several requests refused at
// once cause one refresh: the first refreshes, the others then find the client's token changed
// and are replayed with it. A replayed request carries a mark and passes straight through, so
// there is never a second refresh or replay for one request.
//
// Nothing here logs, and no failure it passes on carries a token in its text.
class AuthRefreshInterceptor final : public http::Interceptor
{
public:
    static inline const QString kName = QStringLiteral("AuthRefreshInterceptor");
    // The per-request mark (never sent) of a request that was already replayed after a refresh.
    static inline const QString kRetriedMark = QStringLiteral("auth_refresh_retried");

    // `client` is the shared client this interceptor is added to (held weakly: the client owns
    // the interceptor).
    AuthRefreshInterceptor(std::weak_ptr<http::HttpClient> client,
                           std::shared_ptr<ApiSessionStore> store,
                           SessionEndHook onSessionEnd);

    // The per-request mark (never sent) of the session generation a request was sent in.
    static inline const QString kGenerationMark = QStringLiteral("auth_session_generation");

    QString name() const override { return kName; }
    QCoro::Task<void> onRequest(http::Request &request) override;
    QCoro::Task<std::optional<http::Response>> onError(http::HttpError &error) override;

    // Whether a failure is one this interceptor renews a token for.
    static bool shouldIntercept(const http::HttpError &error);

private:
    // A first-in first-out lock for coroutines: waiters resume one at a time, in order.
    class SerialGate
    {
    public:
        struct Awaiter
        {
            SerialGate &gate;
            bool await_ready();
            void await_suspend(std::coroutine_handle<> waiter);
            void await_resume() {}
        };
        // Releases the gate when the handling ends, however it ends.
        class Holder
        {
        public:
            explicit Holder(SerialGate &gate) : m_gate(gate) {}
            ~Holder() { m_gate.release(); }
            Holder(const Holder &) = delete;
            Holder &operator=(const Holder &) = delete;

        private:
            SerialGate &m_gate;
        };

        Awaiter acquire() { return Awaiter{*this}; }
        void release();

    private:
        bool m_busy = false;
        std::deque<std::coroutine_handle<>> m_waiters;
    };

    struct RefreshOutcome
    {
        enum class Kind { NewToken, Nothing, SessionEnded };
        Kind kind = Kind::Nothing;
        QByteArray authorization;
        // Why the refresh gave nothing, when the answer was malformed.
        std::exception_ptr cause;
    };

    QCoro::Task<std::optional<http::Response>> handle(http::HttpError &error,
                                                      std::shared_ptr<http::HttpClient> client);
    QCoro::Task<RefreshOutcome> refreshSession(std::shared_ptr<http::HttpClient> client,
                                               std::optional<QByteArray> sent,
                                               quint64 generation);
    QCoro::Task<RefreshOutcome> endSession(std::shared_ptr<http::HttpClient> client,
                                           quint64 generation);
    http::HttpClient &refreshClient(const http::HttpClient &client);

    std::weak_ptr<http::HttpClient> m_client;
    std::shared_ptr<ApiSessionStore> m_store;
    SessionEndHook m_onSessionEnd;
    std::unique_ptr<http::HttpClient> m_refreshClient;
    SerialGate m_gate;
    // The newest session generation this interceptor ended; the requests of that session that
    // were refused meanwhile learn that a sign-in is required without ending it again.
    std::optional<quint64> m_endedGeneration;
};

}  // namespace navira
