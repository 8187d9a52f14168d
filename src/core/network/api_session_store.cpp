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

QCoro::Task<void> InMemoryApiSessionStore::replaceTokens(ApiSessionTokens tokens)
{
    ++m_replaceCount;
    m_tokens = std::move(tokens);
    co_return;
}

QCoro::Task<void> InMemoryApiSessionStore::endSession()
{
    ++m_endCount;
    m_tokens.reset();
    co_return;
}

}  // namespace navira
