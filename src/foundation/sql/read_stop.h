#pragma once

#include "foundation/sql/connection.h"
#include "foundation/sql/sql_error.h"

#include <atomic>
#include <type_traits>
#include <utility>

namespace navira::sql {

// The failure of a read let go by its ReadStop: SQLite's "interrupted" (SQLITE_INTERRUPT).
class ReadStopped : public SqlError
{
public:
    ReadStopped();
};

// A read whose answer the side that asked for it may stop wanting (a screen that moved on to a
// newer question): that side calls stop() from its own thread, and the read, on the database
// worker, is let go. A read that has not started yet does not start; one that is stepping a
// statement stops at SQLite's next look at the stop, a few hundred instructions later, instead of
// reading on to the end. Either way it fails with ReadStopped, which nobody is waiting to show.
class ReadStop
{
public:
    void stop() noexcept { m_stopped.store(true, std::memory_order_relaxed); }
    bool stopped() const noexcept { return m_stopped.load(std::memory_order_relaxed); }

    // fn(connection), or ReadStopped without calling fn when stop() came first. A statement
    // that fails because stop() came while it stepped fails with ReadStopped too; a read that
    // ended before stop() keeps its answer.
    template<typename Fn>
    std::invoke_result_t<Fn &, Connection &> run(Connection &connection, Fn &&fn) const;

private:
    // While watched, a statement of the connection that is stepping fails with SQLite's
    // "interrupted" soon after stop(); the connection's next job steps unwatched.
    class Watch
    {
    public:
        Watch(const ReadStop &stop, Connection &connection);
        ~Watch();
        Watch(const Watch &) = delete;
        Watch &operator=(const Watch &) = delete;

    private:
        Connection &m_connection;
    };

    std::atomic<bool> m_stopped{false};
};

template<typename Fn>
std::invoke_result_t<Fn &, Connection &> ReadStop::run(Connection &connection, Fn &&fn) const
{
    if (stopped())
        throw ReadStopped();
    const Watch watch(*this, connection);
    try {
        return fn(connection);
    } catch (const SqlError &) {
        if (stopped())
            throw ReadStopped();
        throw;
    }
}

}  // namespace navira::sql
