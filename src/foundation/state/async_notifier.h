#pragma once

#include "foundation/state/async_value.h"
#include "foundation/state/guarded_task.h"
#include "foundation/state/state_notifier.h"

#include <QCoroTask>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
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
//
// A notifier may also have a preview: a cheaper load of the first part of what the loader reads,
// for a screen that can show that part while the whole is still read. It starts just before the
// loader whenever no data is held (the database runs its jobs in the order given, so it lands
// first) and shows as Loading with its value until the load lands. A preview that fails or lands
// after the load is dropped, and a failed load keeps no preview as its last data. What needs the
// whole tells a preview's value apart by its own type.
template<typename T>
class AsyncNotifier : public StateNotifier<AsyncValue<T>>
{
public:
    using Loader = std::function<QCoro::Task<T>()>;

    explicit AsyncNotifier(Loader loader, QObject *parent = nullptr)
        : AsyncNotifier(std::move(loader), Loader(), parent)
    {}

    AsyncNotifier(Loader loader, Loader preview, QObject *parent = nullptr)
        : StateNotifier<AsyncValue<T>>(AsyncValue<T>::loading(), parent)
        , m_loader(std::move(loader))
        , m_preview(std::move(preview))
    {
        refresh();
    }

    // Loads again (the table-watch and sync-refresh hooks call this).
    void refresh()
    {
        const std::uint64_t generation = ++m_generation;
        const bool previewWanted = m_preview && (!this->state().hasValue() || m_previewShown);
        if (!this->state().isLoading())
            this->setState(AsyncValue<T>::loading(this->state().valueOrNothing()));
        if (previewWanted)
            startPreview(generation);
        QCoro::Task<T> work;
        try {
            work = m_loader();
        } catch (...) {
            fail(std::current_exception());
            return;
        }
        runGuarded(
            this,
            std::move(work),
            [this, generation](T value) {
                if (generation != m_generation)
                    return;
                m_previewShown = false;
                this->setState(AsyncValue<T>::data(std::move(value)));
            },
            [this, generation](std::exception_ptr failure) {
                if (generation == m_generation)
                    fail(std::move(failure));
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
        m_previewShown = false;
        this->setState(AsyncValue<T>::data(std::move(value)));
    }

private:
    void startPreview(std::uint64_t generation)
    {
        QCoro::Task<T> work;
        try {
            work = m_preview();
        } catch (...) {
            return;
        }
        runGuarded(
            this,
            std::move(work),
            [this, generation](T value) {
                if (generation != m_generation || !this->state().isLoading())
                    return;
                m_previewShown = true;
                this->setState(AsyncValue<T>::loading(std::move(value)));
            },
            [](std::exception_ptr) {});
    }

    void fail(std::exception_ptr failure)
    {
        std::optional<T> kept;
        if (!m_previewShown)
            kept = this->state().valueOrNothing();
        m_previewShown = false;
        this->setState(AsyncValue<T>::error(std::move(failure), std::move(kept)));
    }

    Loader m_loader;
    Loader m_preview;
    std::uint64_t m_generation = 0;
    // The state's value is the preview's, not a load's.
    bool m_previewShown = false;
};

}  // namespace navira::state
