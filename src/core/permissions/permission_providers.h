#pragma once

#include "core/permissions/desk_permissions.h"
#include "core/session/active_desk_actor.h"
#include "foundation/state/async_value.h"
#include "foundation/state/provider_container.h"

namespace navira {

// The shell destinations and the local-action check both follow operatorPermissionsProvider,
// which follows the desk actor.

// The destinations the acting person may open: only settings while the actor is unknown, absent
// or without valid grants. Recomputed whenever the desk actor changes.
extern const state::Provider<ShellDestinations> shellPermissionsProvider;

// The acting person's keys and grants-valid flag; loading until the actor is first resolved, the
// empty snapshot when nobody acts.
extern const state::Provider<state::AsyncValue<OperatorPermissionSnapshot>>
    operatorPermissionsProvider;

// The snapshot of the desk actor's state, as operatorPermissionsProvider gives it.
state::AsyncValue<OperatorPermissionSnapshot> operatorPermissionsOf(const ActiveDeskActor &active);

// Whether the acting person may start the local action type; false for an unknown type and while
// the permissions are not known.
extern const state::Family<bool, QString> deskMayProvider;

}  // namespace navira
