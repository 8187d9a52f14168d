#pragma once

#include "core/bootstrap/desktop_bootstrap_repository.h"
#include "foundation/state/provider_container.h"

#include <memory>

namespace navira {

// The services the repository calls out to. On its own, access changes only wipe, uploads are
// paused through the file-transfer seam (core/files), and the wipe deletes the print jobs and
// staged documents folders under the support folder; the sign-in feature overrides it to bind the
// lock controller and the saved accounts.
extern const state::Provider<DesktopBootstrapHooks> desktopBootstrapHooksProvider;

// The hooks every desk has whoever binds the rest: the wipe's print-job and staged-document
// folders under the support folder. An override starts from these.
DesktopBootstrapHooks desktopBootstrapFileHooks(state::Ref &ref);

// The process's one bootstrap repository over the one database (watched).
extern const state::Provider<std::shared_ptr<DesktopBootstrapRepository>>
    desktopBootstrapRepositoryProvider;

}  // namespace navira
