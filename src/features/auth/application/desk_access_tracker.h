#pragma once

#include "core/navigation/lock_status.h"
#include "core/session/desk_actor.h"
#include "features/auth/domain/lock_state.h"
#include "foundation/state/subscription.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace navira::state {
class ProviderContainer;
}

namespace navira {

// The session side of the desk's access (lockStatusProvider). Told of every lock and every unlock,
// it runs the start-up sync coordinator's turn for it and publishes how far the desk is open:
// a lock closes it at once; an unlock holds the lock page until the grants of the person it let
// in are in force, then opens the pages they allow. Those are the grants the mirror already
// holds valid for that person (a PIN unlock), or the ones the unlock's download writes (an
// online sign-in, whose grants it emptied), once the acting person the desk resolves is that
// person; neither the first sync run nor the warm-up is waited for. An unlock whose run ends
// without them opens what the grants in force open, and a later download of the same unlock
// that brings them opens the rest.
class DeskAccessTracker : public QObject
{
public:
    // The container gives the coordinator, the sync controller, the acting person and the
    // access published; it must outlive the tracker.
    DeskAccessTracker(state::ProviderContainer &container, QObject *parent);

    // Every change to a locked state, and every change from a locked state (or none) to an
    // unlocked one.
    void lockStateChanged(const LockState &state);

private:
    // Reads from the mirror who acts now, for the unlock of that turn.
    void lookUp(std::uint64_t turn);
    void runEnded(std::uint64_t turn);
    void grantsMayBeInForce();
    void publish(DeskAccess access);

    state::ProviderContainer &m_container;
    // Raised by every lock and unlock: what an earlier one started answers to nothing.
    std::uint64_t m_turn = 0;
    // The person the unlock let in; none when it names nobody.
    std::optional<QString> m_person;
    // The acting person the last look-up of this unlock found in the mirror; unset until one
    // answered.
    std::optional<std::optional<DeskActor>> m_found;
    bool m_runEnded = false;
    state::Subscription m_actorSubscription;
};

}  // namespace navira
