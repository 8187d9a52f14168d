#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace navira::testing {

// An awaitable that a test opens by hand: coroutines that await it stay suspended until open()
// or fail() resumes them, right there on the test's stack. Lets a test finish loads in any
// order without an event loop or a timer.
template<typename T>
class ManualGate
{
public:
    ManualGate() = default;
    ManualGate(const ManualGate &) = delete;
    ManualGate &operator=(const ManualGate &) = delete;

    struct Awaiter
    {
        ManualGate *gate;
        bool await_ready() const { return gate->m_value || gate->m_error; }
        void await_suspend(std::coroutine_handle<> handle) { gate->m_waiting.push_back(handle); }
        T await_resume()
        {
            if (gate->m_error)
                std::rethrow_exception(gate->m_error);
            return *gate->m_value;
        }
    };
    Awaiter operator co_await() { return Awaiter{this}; }

    void open(T value)
    {
        m_value = std::move(value);
        resumeAll();
    }
    void fail(std::exception_ptr error)
    {
        m_error = std::move(error);
        resumeAll();
    }
    bool hasWaiters() const { return !m_waiting.empty(); }

private:
    void resumeAll()
    {
        for (auto handle : std::exchange(m_waiting, {}))
            handle.resume();
    }

    std::optional<T> m_value;
    std::exception_ptr m_error;
    std::vector<std::coroutine_handle<>> m_waiting;
};

}  // namespace navira::testing
