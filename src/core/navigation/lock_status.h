#pragma once

#include "foundation/state/provider_container.h"
#include "foundation/state/state_notifier.h"

namespace navira {

// What the router and the root view need of the workstation's lock: whether it is locked. The
// lock controller keeps it current; until it does, the desk stays locked.
struct LockStatus
{
    bool isLocked = true;
    // Unlocked, while the grants of the person who unlocked are still being captured: the router
    // keeps the lock page until they are known, so the first page it shows is one they may open.
    bool awaitingGrants = false;

    bool operator==(const LockStatus &) const = default;
};

using LockStatusController = state::StateController<LockStatus>;

// Locked at first; kept for the life of the container.
extern const state::NotifierProvider<LockStatusController> lockStatusProvider;

}  // namespace navira
