#pragma once

#include <QString>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <optional>

namespace navira {

// The tokens of the stored session, as the token refresh reads and renews them. Expiry times are
// the server's texts, kept unparsed.
struct ApiSessionTokens
{
    QString accessToken;
    QString refreshToken;
    std::optional<QString> accessExpiresAt;
    std::optional<QString> refreshExpiresAt;

    friend bool operator==(const ApiSessionTokens &, const ApiSessionTokens &) = default;
};

// The stored session as the API client needs it. The session record itself (with the active
// clinic, location and time zone) belongs to sign-in; its store implements this interface.
// Every call is awaited; a failing store throws.
class ApiSessionStore
{
public:
    virtual ~ApiSessionStore() = default;

    // The stored tokens, or nothing when no session is stored.
    virtual QCoro::Task<std::optional<ApiSessionTokens>> readTokens() = 0;
    // Replaces the tokens of the stored session, everything else in it staying as stored, only
    // while its refresh token is still `sentRefreshToken` (the one a refresh sent): a sign-out or
    // another sign-in meanwhile wins. Never makes a session. True when the tokens were replaced.
    virtual QCoro::Task<bool> replaceTokensIf(QString sentRefreshToken, ApiSessionTokens tokens)
        = 0;
    // Deletes the stored session.
    virtual QCoro::Task<void> endSession() = 0;

    // Counts sign-ins and sign-outs: every new or deleted session takes the next number, so an
    // answer that belongs to an older session can be told apart and dropped.
    quint64 sessionGeneration() const { return m_generation; }

protected:
    void nextSessionGeneration() { ++m_generation; }

private:
    quint64 m_generation = 0;
};

// A session store in memory, for tests and for a run without a secret store. It can be made to
// fail reads, to check that a failing store never ends a session.
class InMemoryApiSessionStore final : public ApiSessionStore
{
public:
    InMemoryApiSessionStore() = default;
    explicit InMemoryApiSessionStore(std::optional<ApiSessionTokens> tokens)
        : m_tokens(std::move(tokens))
    {}

    QCoro::Task<std::optional<ApiSessionTokens>> readTokens() override;
    QCoro::Task<bool> replaceTokensIf(QString sentRefreshToken, ApiSessionTokens tokens) override;
    QCoro::Task<void> endSession() override;

    const std::optional<ApiSessionTokens> &tokens() const { return m_tokens; }
    // A sign-in (or, with none, a sign-out): a new session generation.
    void setTokens(std::optional<ApiSessionTokens> tokens)
    {
        m_tokens = std::move(tokens);
        nextSessionGeneration();
    }
    void setFailReads(bool fail) { m_failReads = fail; }

    int replaceCount() const { return m_replaceCount; }
    int endCount() const { return m_endCount; }

private:
    std::optional<ApiSessionTokens> m_tokens;
    bool m_failReads = false;
    int m_replaceCount = 0;
    int m_endCount = 0;
};

}  // namespace navira
