#pragma once

#include "app/desk_root_view.h"

#include <optional>

namespace navira::state {
class ProviderContainer;
}

namespace navira::app {

// The root view's events, bound to the workstation's one lock controller: the lock screen's
// steps, the lock itself and, on each lock and unlock, the session side's turn (a
// DeskAccessTracker owned by `owner`), which runs the start-up sync coordinator and publishes the
// desk's access. `owner` ends every event still under way when it goes.
DeskLockEvents deskLockEvents(state::ProviderContainer &container, QObject *owner);

// Whether a change of the lock state goes to the start-up sync coordinator (the events'
// `lockOrUnlock`): every change to a locked state, and every change from a locked state, or from
// none (`previousLocked` empty), to an unlocked one.
bool isLockOrUnlock(std::optional<bool> previousLocked, bool locked);

// The shell's hooks beyond navigation and the lock (which the root view fills): sync now through
// the sync controller, and found records opened in the side panels of their features, over
// `context`'s window.
DesktopShellHooks deskShellHooks(state::ProviderContainer &container, QWidget *context);

// Joins the root view to the lock controller's state (now and on every change) and its sync gate
// to the sync controller. The one place, with deskLockEvents, that names the lock controller.
void bindDeskLock(DeskRootView &root, state::ProviderContainer &container);

}  // namespace navira::app
