#pragma once

#include "core/desktop/desktop_bootstrap.h"
#include "foundation/state/provider_container.h"

#include <functional>
#include <memory>

namespace navira {

// The one set of desktop services of the process: the window through the window-manager plug-in,
// the Qt tray, the user's autostart entry and the settings store. Start-up runs initialize() on
// it and makes it the settings applier.
extern const state::Provider<std::shared_ptr<DesktopBootstrap>> desktopBootstrapProvider;

// What the desktop services await before they quit (DesktopBootstrap::Services::
// settleBeforeQuit): nothing by default; the composed desk settles its work and its mirror.
extern const state::Provider<std::function<QCoro::Task<>()>> desktopSettleBeforeQuitProvider;

// Makes the container's desktop services take every settings update (before the settings are
// first read): DeskSettingsController::update then waits for DesktopBootstrap::applySettings.
void useDesktopServicesForSettings(state::ProviderContainer &container);

}  // namespace navira
