#pragma once

#include <QString>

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
    // Replaces the tokens of the stored session; everything else in it stays as stored.
    virtual QCoro::Task<void> replaceTokens(ApiSessionTokens tokens) = 0;
    // Deletes the stored session.
    virtual QCoro::Task<void> endSession() = 0;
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
    QCoro::Task<void> replaceTokens(ApiSessionTokens tokens) override;
    QCoro::Task<void> endSession() override;

    const std::optional<ApiSessionTokens> &tokens() const { return m_tokens; }
    void setTokens(std::optional<ApiSessionTokens> tokens) { m_tokens = std::move(tokens); }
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
