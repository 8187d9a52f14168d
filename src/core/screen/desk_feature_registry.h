#pragma once

#include "core/screen/desk_screen.h"
#include "foundation/router/route_table.h"
#include "foundation/state/provider_container.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace navira {

// What a page factory is given: the container the screen reads, the route match (path and query
// parameters) and the parent widget.
struct DeskRouteContext
{
    state::ProviderContainer &container;
    const router::RouteMatch &match;
    QWidget *parent = nullptr;
};

// A routed page: its path pattern (see router::RouteTable) and how to make its screen.
struct DeskRoute
{
    QString pattern;
    std::function<DeskScreen *(const DeskRouteContext &)> page;
};

// Collects what the features bring: their routes and their provider set-ups (overrides that
// bind a feature's implementation to a seam that core declares, such as the toast sink). Each
// feature module fills it in its own registerDeskFeature_<module>() function; the build lists
// those functions, so adding a feature edits no shared file.
class DeskFeatureRegistry
{
public:
    // Routes match in the order they were added (features in module order).
    void addRoute(DeskRoute route);
    void addProviderSetup(std::function<void(state::ProviderContainer &)> setup);

    // The patterns for the router, in order.
    QList<router::Route> routes() const;
    // The screen of a matched location, or null when the match names no route of this registry.
    DeskScreen *makePage(const DeskRouteContext &context) const;
    // Runs every set-up on the application's container, in registration order.
    void setUpProviders(state::ProviderContainer &container) const;

private:
    std::vector<DeskRoute> m_routes;
    std::vector<std::function<void(state::ProviderContainer &)>> m_setups;
};

// Calls every feature module's registration function. Defined by the application, from the list
// of feature modules the build collected (a module says FEATURE in its navira_module call).
void registerDeskFeatures(DeskFeatureRegistry &registry);

}  // namespace navira
