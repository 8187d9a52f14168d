#pragma once

// The two watched queries behind the sidebar and the attention button: each is read again after
// every committed change of its tables and every raise of the sync refresh counter, never on a
// timer. Kept for the life of the container.

#include "features/shell/domain/sidebar_model.h"
#include "foundation/state/async_notifier.h"
#include "foundation/state/provider_container.h"

namespace navira {

using SidebarMetaNotifier = state::AsyncNotifier<SidebarMeta>;
using ClinicLocationNotifier = state::AsyncNotifier<ShellClinicLocation>;

// The acting person, the role label and the open-conflict and rejected-action counts; follows
// clinic_connections, desk_actor_grants, sync_conflicts and sync_outbox.
extern const state::NotifierProvider<SidebarMetaNotifier> sidebarMetaProvider;

// The active connection's clinic and location names, or the unset pair; follows
// clinic_connections.
extern const state::NotifierProvider<ClinicLocationNotifier> activeClinicLocationProvider;

}  // namespace navira
