#pragma once

#include "foundation/state/provider_container.h"
#include "foundation/state/state_notifier.h"

namespace navira {

// How far the desk is open to the person at it.
enum class DeskAccess {
    // Only the lock page.
    locked,
    // Unlocked, while the grants of the person who unlocked are not yet in force: the router
    // keeps the lock page, so the first page it shows is one they may open.
    awaitingGrants,
    // Unlocked; the unlock's run ended without bringing the person's grants: the pages the grants
    // in force open (settings at least), until a later download brings them.
    withoutGrants,
    // Unlocked, with the person's grants in force.
    withGrants,
};

// What the router and the root view need of the workstation's lock. The session side publishes
// it from the lock controller's states and each unlock's run; until it does, the desk stays
// locked.
struct LockStatus
{
    DeskAccess access = DeskAccess::locked;

    bool isLocked() const { return access == DeskAccess::locked; }
    // The router shows the lock page and nothing else.
    bool holdsLockPage() const
    {
        return access == DeskAccess::locked || access == DeskAccess::awaitingGrants;
    }

    bool operator==(const LockStatus &) const = default;
};

using LockStatusController = state::StateController<LockStatus>;

// Locked at first; kept for the life of the container.
extern const state::NotifierProvider<LockStatusController> lockStatusProvider;

}  // namespace navira
