#pragma once

#include "core/bootstrap/desktop_bootstrap_repository.h"
#include "foundation/state/provider_container.h"

#include <memory>

namespace navira {

// The services the repository calls out to. Until the lock controller and the document uploader
// bind theirs (by overriding this provider), access changes only wipe, uploads need no pause, and
// the wipe deletes the print jobs and staged documents folders under the support folder.
extern const state::Provider<DesktopBootstrapHooks> desktopBootstrapHooksProvider;

// The process's one bootstrap repository over the one database (watched).
extern const state::Provider<std::shared_ptr<DesktopBootstrapRepository>>
    desktopBootstrapRepositoryProvider;

}  // namespace navira
