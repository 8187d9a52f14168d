#pragma once

#include "core/navigation/lock_status.h"
#include "core/permissions/desk_permissions.h"
#include "foundation/router/router.h"
#include "foundation/state/provider_container.h"

#include <memory>

namespace navira {

// The routes the router matches. The desk's pages by default; start-up overrides it with the
// feature registry's routes (DeskFeatureRegistry::routes), whose indexes makePage reads.
extern const state::Provider<QList<router::Route>> deskRouteListProvider;

// The destinations the router lets through: only settings while locked, else the acting
// person's. Follows only whether the desk is locked, not the rest of the lock state.
extern const state::Provider<ShellDestinations> routePermissionsProvider;

// The one router of the desk: starts on the lock screen, runs deskRedirect on every navigation,
// and again on the current location whenever the lock or the permitted destinations change.
// Kept for the life of the container.
extern const state::Provider<std::shared_ptr<router::Router>> routerProvider;

}  // namespace navira
