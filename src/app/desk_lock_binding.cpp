#include "app/desk_lock_binding.h"

#include "app/desk_root_view.h"

namespace navira::app {

void bindDeskLock(DeskRootView &root, state::ProviderContainer &container)
{
    Q_UNUSED(container);
    // The lock controller is not part of the application yet: the desk stays locked on the
    // preparing pane. Its provider's state goes to root.setLockState (now and on every change),
    // its events fill DeskLockEvents, and lockOrUnlock reaches the start-up sync coordinator.
    root.setLockState(LockState{});
}

}  // namespace navira::app
