#pragma once

namespace navira::state {
class ProviderContainer;
}

namespace navira::app {

class DeskRootView;

// Joins the root view to the workstation's lock: the state it draws, the events its lock screen
// raises, the lock itself and the start-up sync coordinator's turn on each lock and unlock. The
// one place that names the lock controller.
void bindDeskLock(DeskRootView &root, state::ProviderContainer &container);

}  // namespace navira::app
