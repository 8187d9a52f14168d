#pragma once

#include <functional>
#include <memory>

namespace navira::http {

// A shared switch that cancels every request that was given a copy of it. Copies share one
// state: cancelling any copy cancels them all, and a cancelled token stays cancelled. Used on
// the UI thread only, like the client itself.
class CancelToken
{
public:
    CancelToken();

    void cancel();
    bool isCancelled() const;

    // Calls `callback` once when the token is cancelled (at once if it already is). The returned
    // id removes the callback again; the client uses this to abort the reply it watches.
    int subscribe(std::function<void()> callback);
    void unsubscribe(int id);

    friend bool operator==(const CancelToken &a, const CancelToken &b)
    {
        return a.m_state == b.m_state;
    }

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace navira::http
