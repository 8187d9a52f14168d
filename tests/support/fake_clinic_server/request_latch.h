#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace navira::test {

// Lets a scripted route hold its answer until other requests have reached the server, so a test
// can make requests overlap on purpose instead of hoping that they do. Handlers run on the
// server's threads; everything here is thread-safe.
//
//   RequestLatch refused;
//   server.route("GET", "/v1/probe", [&](const RecordedRequest &) {
//       refused.arrive();
//       return CannedReply::apiError(401, "UNAUTHORIZED", "expired");
//   });
//   server.route("POST", "/v1/auth/refresh", [&](const RecordedRequest &) {
//       refused.waitFor(2);  // both probes were refused before the refresh answers
//       return CannedReply::data(...);
//   });
class RequestLatch
{
public:
    // Counts one arrival and wakes every waiter.
    void arrive()
    {
        {
            const std::lock_guard lock(m_mutex);
            ++m_arrivals;
        }
        m_changed.notify_all();
    }

    // Blocks until `count` arrivals were counted or `limit` passed (a broken client must not
    // hang the server); true when the count was reached.
    bool waitFor(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_arrivals >= count; });
    }

    std::size_t arrivals() const
    {
        const std::lock_guard lock(m_mutex);
        return m_arrivals;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_arrivals = 0;
};

}  // namespace navira::test
