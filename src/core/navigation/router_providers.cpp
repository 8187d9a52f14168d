/*
 * Joins the lock state and the permitted destinations to one router. The redirect pulls both
 * values from the container at each navigation, while two listeners push a refresh when either
 * changes, so the page on show is judged again without the router being rebuilt.
 */
#include "core/navigation/router_providers.h"

#include "core/navigation/desk_routes.h"
#include "core/permissions/permission_providers.h"

#include <QPointer>

namespace navira {

const state::Provider<QList<router::Route>> deskRouteListProvider{"deskRouteListProvider",
                                                                  [](state::Ref &) {
                                                                      return deskRoutes();
                                                                  }};

const state::Provider<ShellDestinations> routePermissionsProvider{
    "routePermissionsProvider", [](state::Ref &ref) {
        if (ref.watch(lockStatusProvider, &LockStatus::isLocked))
            return ShellDestinations{ShellDestination::settings};
        return ref.watch(shellPermissionsProvider);
    }};

const state::Provider<std::shared_ptr<router::Router>> routerProvider{
    "routerProvider", [](state::Ref &ref) {
        // The redirect runs long after this builder returns, so it captures the container, which
        // must outlive the router.
        state::ProviderContainer *container = &ref.container();
        auto redirect = [container](const router::RouteMatch &target,
                                    router::NavigationKind) -> std::optional<QString> {
            const LockStatus &status = container->read(lockStatusProvider);
            return deskRedirect(target.location.path(),
                                status.holdsLockPage(),
                                container->read(routePermissionsProvider));
        };
        auto desk = std::make_shared<router::Router>(ref.read(deskRouteListProvider),
                                                     QString::fromLatin1(desk_paths::kLock),
                                                     std::move(redirect));
        // The listeners hold the router weakly: a notification that comes after its destruction
        // does nothing.
        QPointer<router::Router> weak(desk.get());
        const auto refresh = [weak] {
            if (weak)
                weak->refresh();
        };
        // The destinations alone are not enough: moving from awaitingGrants to withGrants frees
        // the lock page while isLocked stays false throughout.
        ref.listen(lockStatusProvider, [refresh](const LockStatus &) { refresh(); });
        ref.listen(routePermissionsProvider, refresh);
        return desk;
    }};

}  // namespace navira
