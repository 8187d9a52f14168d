#include "core/screen/desk_feature_registry.h"

namespace navira {

void DeskFeatureRegistry::addRoute(DeskRoute route)
{
    m_routes.push_back(std::move(route));
}

void DeskFeatureRegistry::addProviderSetup(std::function<void(state::ProviderContainer &)> setup)
{
    m_setups.push_back(std::move(setup));
}

QList<router::Route> DeskFeatureRegistry::routes() const
{
    QList<router::Route> out;
    out.reserve(qsizetype(m_routes.size()));
    for (const DeskRoute &route : m_routes)
        out.append(router::Route{route.pattern});
    return out;
}

DeskScreen *DeskFeatureRegistry::makePage(const DeskRouteContext &context) const
{
    const int index = context.match.routeIndex;
    if (!context.match.isMatched() || index < 0 || std::size_t(index) >= m_routes.size()
        || m_routes[std::size_t(index)].pattern != context.match.pattern)
        return nullptr;
    return m_routes[std::size_t(index)].page(context);
}

void DeskFeatureRegistry::setUpProviders(state::ProviderContainer &container) const
{
    for (const auto &setup : m_setups)
        setup(container);
}

}  // namespace navira
