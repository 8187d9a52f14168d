#pragma once

#include "core/updates/desktop_update_service.h"
#include "core/updates/update_controller.h"
#include "core/updates/update_process_launcher.h"
#include "foundation/state/provider_container.h"

#include <memory>

namespace navira {

// Starts the installer hand-off: the Windows shell on Windows, a refusal on other systems.
extern const state::Provider<std::shared_ptr<UpdateProcessLauncher>> updateProcessLauncherProvider;

// Built from the shared API client, rebuilt with it; downloads into the "updates" folder of the
// application support folder.
extern const state::Provider<std::shared_ptr<DesktopUpdateService>> desktopUpdateServiceProvider;

// Kept for the life of the process; back to idle only when the service is built again.
extern const state::NotifierProvider<UpdateController> updateControllerProvider;

}  // namespace navira
