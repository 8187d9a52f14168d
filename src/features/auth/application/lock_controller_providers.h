#pragma once

#include "features/auth/application/lock_controller.h"
#include "foundation/state/provider_container.h"

#include <functional>
#include <vector>

#include <QCoroTask>

namespace navira {

// What sign-out waits for before the local wipe, in order: the start-up sync coordinator's
// drain, then the sync controller's. Each waits for the run in flight and keeps new ones from
// starting. Empty until the coordinator binds them (by overriding this provider).
struct LockSignOutDrains
{
    std::vector<std::function<QCoro::Task<>()>> steps;
};
extern const state::Provider<LockSignOutDrains> lockSignOutDrainsProvider;

// The process's one lock controller. It is never disposed while the process runs: every screen
// and service reaches the same one, and its state is the workstation's lock.
extern const state::NotifierProvider<LockController> lockControllerProvider;

}  // namespace navira
