#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace navira::state {

namespace detail {

// The work of one runGuarded call behind virtual calls, so that one coroutine (in the .cpp)
// waits for every kind of work: each result type and handler pair then adds a few small
// functions to the units that call it, not a coroutine of its own with its frame and promise.
class GuardedWork
{
public:
    virtual ~GuardedWork();
    // The co_await of the work's task, step by step.
    virtual bool ready() = 0;
    virtual void suspend(std::coroutine_handle<> awaiting) = 0;
    // Takes the finished task's result; rethrows its failure.
    virtual void take() = 0;
    virtual void apply() = 0;
    virtual void fail(std::exception_ptr failure) = 0;
};

template<typename F>
struct IsStdFunction : std::false_type
{};
template<typename Signature>
struct IsStdFunction<std::function<Signature>> : std::true_type
{};

// Whether a handler was given: nullptr (or an empty std::function) stands for none.
template<typename F>
bool handlerGiven([[maybe_unused]] const F &handler)
{
    if constexpr (std::is_same_v<F, std::nullptr_t>)
        return false;
    else if constexpr (IsStdFunction<F>::value || std::is_pointer_v<F>)
        return static_cast<bool>(handler);
    else
        return true;
}

template<typename T, typename Apply, typename Fail>
class GuardedWorkOf final : public GuardedWork
{
public:
    GuardedWorkOf(QCoro::Task<T> task, Apply apply, Fail fail)
        : m_task(std::move(task)), m_apply(std::move(apply)), m_fail(std::move(fail))
    {}

    bool ready() override { return m_task.operator co_await().await_ready(); }
    void suspend(std::coroutine_handle<> awaiting) override
    {
        m_task.operator co_await().await_suspend(awaiting);
    }
    void take() override
    {
        if constexpr (std::is_void_v<T>)
            m_task.operator co_await().await_resume();
        else
            m_result.emplace(m_task.operator co_await().await_resume());
    }
    void apply() override
    {
        if (!handlerGiven(m_apply))
            return;
        if constexpr (std::is_void_v<T>)
            m_apply();
        else
            m_apply(std::move(*m_result));
    }
    void fail([[maybe_unused]] std::exception_ptr failure) override
    {
        if constexpr (!std::is_same_v<Fail, std::nullptr_t>) {
            if (handlerGiven(m_fail))
                m_fail(std::move(failure));
        }
    }

private:
    QCoro::Task<T> m_task;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> m_result;
    Apply m_apply;
    Fail m_fail;
};

// Awaits the work, then hands its outcome to its handlers while the owner exists.
QCoro::Task<> runGuardedWork(QPointer<QObject> owner, std::unique_ptr<GuardedWork> work);

}  // namespace detail

// Runs `work` and hands its result to `apply`, or its failure to `fail`, only while `owner`
// still exists. The work itself must not touch the owner: it carries what it needs (services by
// shared pointer, arguments by value), so everything that touches the owner sits in the two
// handlers and the owner's death needs no check after each await. Neither handler runs after the
// owner is gone, and a failure then is dropped. Handlers must not throw. Without `fail` (or with
// an empty one) a failure is dropped.
//
//   runGuarded(this, m_repository->loadDay(date), [this](DayView day) { show(day); },
//              [this](std::exception_ptr e) { toast(e); });
template<typename T, typename Apply, typename Fail = std::nullptr_t>
void runGuarded(QObject *owner, QCoro::Task<T> work, Apply apply, Fail fail = nullptr)
{
    detail::runGuardedWork(QPointer<QObject>(owner),
                           std::make_unique<detail::GuardedWorkOf<T, Apply, Fail>>(
                               std::move(work), std::move(apply), std::move(fail)));
}

}  // namespace navira::state
