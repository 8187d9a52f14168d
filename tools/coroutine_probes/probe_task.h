// A bare eager task, as QCoro's: it runs to its first suspension before the caller goes on, and
// resumes its awaiter from its final suspension. `later` suspends for one turn of the queue that
// main drains, so each form is built both before and after a real suspension.
#pragma once

#include <coroutine>
#include <cstdio>
#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace probe {

inline std::deque<std::coroutine_handle<>> &queue()
{
    static std::deque<std::coroutine_handle<>> pending;
    return pending;
}

inline void drain()
{
    while (!queue().empty()) {
        auto next = queue().front();
        queue().pop_front();
        next.resume();
    }
}

template<typename T>
class Task
{
public:
    struct promise_type
    {
        std::coroutine_handle<> awaiter;
        std::optional<T> value;
        Task get_return_object()
        {
            return Task(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_never initial_suspend() noexcept { return {}; }
        struct Final
        {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> self) noexcept
            {
                auto next = self.promise().awaiter;
                return next ? next : std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        Final final_suspend() noexcept { return {}; }
        void return_value(T result) { value.emplace(std::move(result)); }
        void unhandled_exception() { std::terminate(); }
    };

    Task(Task &&other) noexcept : handle(std::exchange(other.handle, {})) {}
    ~Task()
    {
        if (handle)
            handle.destroy();
    }

    bool await_ready() const noexcept { return handle.done(); }
    void await_suspend(std::coroutine_handle<> caller) noexcept
    {
        handle.promise().awaiter = caller;
    }
    T await_resume() { return std::move(*handle.promise().value); }

    T result()
    {
        drain();
        if (!handle.done()) {
            std::puts("the task never finished");
            std::exit(3);
        }
        return std::move(*handle.promise().value);
    }

private:
    explicit Task(std::coroutine_handle<promise_type> h) : handle(h) {}
    std::coroutine_handle<promise_type> handle;
};

struct Later
{
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { queue().push_back(h); }
    void await_resume() const noexcept {}
};

// The aggregate of every form: its members own heap memory, so a second destruction is a
// double free that AddressSanitizer reports.
struct Owner
{
    std::string clinic;
    std::string actor;
};

inline std::string text(const char *what)
{
    return std::string(what) + ", long enough to live on the heap";
}

inline Task<int> later(int value)
{
    co_await Later{};
    co_return value;
}

inline Task<std::string> laterText(const char *what)
{
    co_await Later{};
    co_return text(what);
}

inline Task<int> take(Owner owner)
{
    co_await Later{};
    co_return static_cast<int>(owner.clinic.size() + owner.actor.size());
}

inline Task<int> takeText(std::string value)
{
    co_await Later{};
    co_return static_cast<int>(value.size());
}

}  // namespace probe
