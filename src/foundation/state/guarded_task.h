#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace navira::state {

namespace detail {

template<typename T>
struct GuardedApply
{
    using Type = std::function<void(T)>;
};
template<>
struct GuardedApply<void>
{
    using Type = std::function<void()>;
};

template<typename T>
struct GuardedHandlers
{
    typename GuardedApply<T>::Type apply;
    std::function<void(std::exception_ptr)> fail;
};

template<typename T>
QCoro::Task<> runGuardedTask(QPointer<QObject> owner, QCoro::Task<T> work, GuardedHandlers<T> h)
{
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(work);
            result.emplace(true);
        } else {
            result.emplace(co_await std::move(work));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!owner)
        co_return;
    if (failure) {
        if (h.fail)
            h.fail(failure);
    } else if (h.apply) {
        if constexpr (std::is_void_v<T>)
            h.apply();
        else
            h.apply(std::move(*result));
    }
}

}  // namespace detail

// Runs `work` and hands its result to `apply`, or its failure to `fail`, only while `owner`
// still exists. The work itself must not touch the owner: it carries what it needs (services by
// shared pointer, arguments by value), so everything that touches the owner sits in the two
// handlers and the owner's death needs no check after each await. Neither handler runs after the
// owner is gone, and a failure then is dropped. Handlers must not throw.
//
//   runGuarded(this, m_repository->loadDay(date), [this](DayView day) { show(day); },
//              [this](std::exception_ptr e) { toast(e); });
template<typename T, typename Apply>
void runGuarded(QObject *owner,
                QCoro::Task<T> work,
                Apply apply,
                std::function<void(std::exception_ptr)> fail = {})
{
    detail::GuardedHandlers<T> handlers{std::move(apply), std::move(fail)};
    detail::runGuardedTask<T>(QPointer<QObject>(owner), std::move(work), std::move(handlers));
}

}  // namespace navira::state
