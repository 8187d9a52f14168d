/*
 * Keeps the flag and the numbered callbacks in one State that copies of a token share. Subscribing
 * fills the map; cancelling sets the flag, empties the map and runs its callbacks in id order.
 */
#include "foundation/http/cancel_token.h"

#include <map>
#include <vector>

namespace navira::http {

struct CancelToken::State
{
    bool cancelled = false;
    int nextId = 1;
    std::map<int, std::function<void()>> callbacks;
};

CancelToken::CancelToken() : m_state(std::make_shared<State>()) {}

void CancelToken::cancel()
{
    if (m_state->cancelled)
        return;
    // Set before any callback runs, so a nested cancel() returns at once and a nested subscribe()
    // calls its callback directly.
    m_state->cancelled = true;
    // A callback may unsubscribe others or itself; run a detached list so that is safe.
    std::vector<std::function<void()>> pending;
    pending.reserve(m_state->callbacks.size());
    for (auto &[id, callback] : m_state->callbacks)
        pending.push_back(std::move(callback));
    m_state->callbacks.clear();
    for (auto &callback : pending)
        callback();
}

bool CancelToken::isCancelled() const
{
    return m_state->cancelled;
}

int CancelToken::subscribe(std::function<void()> callback)
{
    if (m_state->cancelled) {
        callback();
        // Stored ids start at 1, so unsubscribing 0 removes nothing.
        return 0;
    }
    const int id = m_state->nextId++;
    m_state->callbacks.emplace(id, std::move(callback));
    return id;
}

void CancelToken::unsubscribe(int id)
{
    m_state->callbacks.erase(id);
}

}  // namespace navira::http
