/*
 * Keeps the session tokens in memory. Renewing them leaves the session generation as it is, since
 * the session is the same; ending the session advances it.
 */
#include "core/network/api_session_store.h"

#include <stdexcept>

namespace navira {

QCoro::Task<std::optional<ApiSessionTokens>> InMemoryApiSessionStore::readTokens()
{
    if (m_failReads)
        throw std::runtime_error("session store unavailable");
    std::optional<ApiSessionTokens> copy = m_tokens;
    co_return copy;
}

QCoro::Task<bool> InMemoryApiSessionStore::replaceTokensIf(QString sentRefreshToken,
                                                           ApiSessionTokens tokens)
{
    // With "r2" stored, a refresh that sent "r1" gets false, and neither tokens nor count change.
    if (!m_tokens || m_tokens->refreshToken != sentRefreshToken)
        co_return false;
    ++m_replaceCount;
    m_tokens = std::move(tokens);
    co_return true;
}

QCoro::Task<void> InMemoryApiSessionStore::endSession()
{
    ++m_endCount;
    nextSessionGeneration();
    m_tokens.reset();
    co_return;
}

}  // namespace navira
