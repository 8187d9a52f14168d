#pragma once

#include "foundation/state/subscription.h"

#include <QObject>
#include <QPointer>

#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

namespace navira::state {

// The untyped half of every notifier: Qt cannot put a signal on a template, so the change signal
// lives here and StateNotifier adds the typed state on top.
class NotifierBase : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // Emitted after the state was replaced by a different one.
    void changed();
};

// A controller's state: one immutable record that is replaced as a whole. Callers build the next
// record from a copy of the current one, so a watcher that kept the previous state can compare
// old and new without the notifier keeping history.
template<typename State>
class StateNotifier : public NotifierBase
{
public:
    using StateType = State;

    explicit StateNotifier(State initial, QObject *parent = nullptr)
        : NotifierBase(parent), m_state(std::move(initial))
    {}

    const State &state() const { return m_state; }

    // Called with (previous, next) for every change, or with (next) only when the callback takes
    // one argument. Deliveries stop when the returned subscription ends.
    template<typename Callback>
    [[nodiscard]] Subscription listen(Callback callback) const
    {
        static_assert(
            std::is_invocable_v<Callback &,
                                const State &,
                                const State &> || std::is_invocable_v<Callback &, const State &>,
            "listen() takes a callback of (previous, next) or of (next)");
        auto *self = const_cast<StateNotifier *>(this);
        return Subscription(QObject::connect(
            self, &NotifierBase::changed, self, [self, callback = std::move(callback)]() mutable {
                if constexpr (std::is_invocable_v<Callback &, const State &, const State &>)
                    callback(*self->m_previous, self->m_state);
                else
                    callback(self->m_state);
            }));
    }

protected:
    // Replaces the state and notifies; an equal state (when State has ==) is no change at all.
    void setState(State next)
    {
        if constexpr (std::equality_comparable<State>) {
            if (next == m_state)
                return;
        }
        State previous = std::exchange(m_state, std::move(next));
        // During the emission listeners read the previous state through m_previous; a listener
        // that sets the state again nests a new emission, so the outer pointer is restored.
        const State *outer = std::exchange(m_previous, &previous);
        QPointer<NotifierBase> alive(this);
        emit changed();
        if (alive)
            m_previous = outer;
    }

private:
    State m_state;
    const State *m_previous = nullptr;
};

// A notifier whose state anyone holding it may set: for plain shared values (a counter that views
// watch to re-query) where a dedicated controller class would add nothing.
template<typename State>
class StateController final : public StateNotifier<State>
{
public:
    using StateNotifier<State>::StateNotifier;
    using StateNotifier<State>::setState;
};

}  // namespace navira::state
