#pragma once

#include "core/undo/desk_undo_coordinator.h"
#include "foundation/state/provider_container.h"

#include <memory>

namespace navira {

// How the undo window asks for a sync run: the sync controller's `syncNow`. The coordinator
// reads it at the moment of each request, so it always reaches the current controller; tests
// override it.
extern const state::Provider<DeskUndoCoordinator::SyncRequest> deskSyncRequestProvider;

// The one coordinator of the container, over the local database, the clock, the timers and the
// application's toasts; disposing it cancels its timers.
extern const state::Provider<std::shared_ptr<DeskUndoCoordinator>> deskUndoCoordinatorProvider;

// The undo offers an action service holds.
DeskUndoOffers deskUndoOffers(state::Ref &ref);

}  // namespace navira
