#pragma once

#include "foundation/state/async_value.h"
#include "foundation/state/guarded_task.h"
#include "foundation/state/state_notifier.h"

#include <QCoroTask>

#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace navira::state {

// A notifier whose state is loaded: it starts Loading, runs the loader at once, and becomes the
// data or the error. refresh() loads again and keeps the last data meanwhile. Every load carries
// a generation: only the newest load may set the state, so a slow earlier load that finishes
// after a later one is dropped instead of overwriting fresher data. A load still running when
// the notifier is disposed touches nothing.
//
// The loader must not capture the notifier: it is a plain function returning a task over what it
// needs (a repository by shared pointer, the arguments by value).
template<typename T>
class AsyncNotifier : public StateNotifier<AsyncValue<T>>
{
public:
    using Loader = std::function<QCoro::Task<T>()>;

    explicit AsyncNotifier(Loader loader, QObject *parent = nullptr)
        : StateNotifier<AsyncValue<T>>(AsyncValue<T>::loading(), parent)
        , m_loader(std::move(loader))
    {
        refresh();
    }

    // Loads again (the table-watch and sync-refresh hooks call this).
    void refresh()
    {
        const std::uint64_t generation = ++m_generation;
        if (!this->state().isLoading())
            this->setState(AsyncValue<T>::loading(this->state().valueOrNothing()));
        QCoro::Task<T> work;
        try {
            work = m_loader();
        } catch (...) {
            this->setState(
                AsyncValue<T>::error(std::current_exception(), this->state().valueOrNothing()));
            return;
        }
        runGuarded(
            this,
            std::move(work),
            [this, generation](T value) {
                if (generation == m_generation)
                    this->setState(AsyncValue<T>::data(std::move(value)));
            },
            [this, generation](std::exception_ptr failure) {
                if (generation == m_generation)
                    this->setState(
                        AsyncValue<T>::error(std::move(failure), this->state().valueOrNothing()));
            });
    }

    // The generation of the newest load: how many loads were started.
    std::uint64_t generation() const { return m_generation; }

protected:
    // For a derived notifier that writes and then shows the written value without a load: a
    // load still running is made stale so it cannot undo the write.
    void setData(T value)
    {
        ++m_generation;
        this->setState(AsyncValue<T>::data(std::move(value)));
    }

private:
    Loader m_loader;
    std::uint64_t m_generation = 0;
};

}  // namespace navira::state
