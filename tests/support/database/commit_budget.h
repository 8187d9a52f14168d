#pragma once

#include "foundation/sql/sql_error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <initializer_list>

namespace navira::testing {

// A database's commits, allowed up to a budget: once it is spent every later commit is refused,
// as if the process had stopped right after the last one allowed. Installed as the connection's
// commit gate (sql::Connection::setCommitGate), so it is asked on the database worker's thread.
class CommitBudget
{
public:
    void allow(int commits)
    {
        m_left = commits;
        m_spent = false;
    }
    void unlimited()
    {
        m_left = -1;
        m_spent = false;
    }
    bool admit()
    {
        if (m_left.load() == 0) {
            m_spent = true;
            return false;
        }
        if (m_left.load() > 0)
            --m_left;
        ++m_admitted;
        return true;
    }
    // Whether a commit was refused since the budget was set.
    bool spent() const { return m_spent; }
    // Commits made since the last call.
    int takeAdmitted() { return m_admitted.exchange(0); }

    // Runs `steps` in order until one is stopped by a refused commit; returns how many ended.
    // Nothing but the stop may fail a step.
    int runUntilStopped(std::initializer_list<std::function<void()>> steps) const
    {
        int ended = 0;
        for (const std::function<void()> &step : steps) {
            try {
                step();
            } catch (const sql::SqlError &) {
                EXPECT_TRUE(spent()) << "only the stop may fail a step";
                return ended;
            }
            ++ended;
        }
        return ended;
    }

private:
    std::atomic<int> m_left{-1};
    std::atomic<bool> m_spent{false};
    std::atomic<int> m_admitted{0};
};

}  // namespace navira::testing
