/*
 * Plugs the front desk into the desk shell: two routes that build the same screen, and two
 * provider overrides that serve quick create. For each route a factory reads the action and date
 * from the address, and a second function turns the same parts into the page's key. The overrides
 * hand out callables, not values, so the therapists and the shown day are looked up when a flow
 * asks for them.
 */
#include "features/front_desk/front_desk_feature.h"

#include "core/navigation/desk_routes.h"
#include "core/navigation/router_providers.h"
#include "features/appointments/application/front_desk_providers.h"
#include "features/front_desk/application/workspace_providers.h"
#include "features/front_desk/presentation/front_desk_screen.h"
#include "features/shell/application/quick_create.h"
#include "foundation/state/provider_container.h"

namespace navira {

namespace {

// Shared by the screen factory and the page key, so both see the same date. When an address has
// both, "date" wins over "day".
std::optional<QString> dateOf(const router::RouteMatch &match, bool schedule)
{
    std::optional<QString> date = match.queryParameter(QStringLiteral("date"));
    if (!date && schedule)
        date = match.queryParameter(QStringLiteral("day"));
    return date;
}

DeskRoute frontDeskRoute(const char *path, bool schedule)
{
    return {QString::fromLatin1(path),
            [schedule](const DeskRouteContext &context) -> DeskScreen * {
                auto *screen
                    = new FrontDeskScreen(context.container,
                                          context.match.queryParameter(QStringLiteral("action")),
                                          dateOf(context.match, schedule),
                                          context.parent);
                screen->bind();
                return screen;
            },
            [schedule](const router::RouteMatch &match) {
                // "n" enters the key but is not passed to the screen: going from n=1 to n=2 gives
                // a new page with the same action and date.
                return deskPageKeyOf(schedule ? u"schedule" : u"front-desk",
                                     {match.queryParameter(QStringLiteral("action")),
                                      dateOf(match, schedule),
                                      match.queryParameter(QStringLiteral("n"))});
            }};
}

// Today's therapist columns for the shell's quick create, waited for while today's snapshot is
// still loading: the flows that receive none would tell the receptionist there is no therapist.
QCoro::Task<QuickCreateTherapists> todaysTherapistColumns(state::ProviderContainer &container)
{
    // The container is held by reference across this wait, so it must outlive the task.
    const FrontDeskSnapshotPtr today = co_await loadedTodaySnapshot(container);
    QuickCreateTherapists columns;
    // Without a snapshot the result is an empty list, not an error.
    if (today) {
        columns.reserve(today->therapists.size());
        for (const TherapistDemo &therapist : today->therapists)
            columns.push_back({therapist.id, therapist.name});
    }
    co_return columns;
}

}  // namespace

void registerDeskFeature_features_front_desk(DeskFeatureRegistry &registry)
{
    registry.addRoute(frontDeskRoute(desk_paths::kFrontDesk, false));
    registry.addRoute(frontDeskRoute(desk_paths::kSchedule, true));
    registry.addProviderSetup([](state::ProviderContainer &container) {
        // The callables below keep this pointer after the setup returns, so they must not run once
        // the container is gone.
        state::ProviderContainer *bound = &container;
        container.overrideWith(quickCreateTherapistsProvider, [bound](state::Ref &) {
            return QuickCreateTherapistSource([bound] { return todaysTherapistColumns(*bound); });
        });
        container.overrideWith(quickCreateShownDayProvider, [bound](state::Ref &) {
            return QuickCreateShownDay([bound]() -> std::optional<QDate> {
                const auto router = bound->read(routerProvider);
                // Without a router the path is empty, matches neither route and yields no day.
                const QString path = router ? router->currentLocation().path() : QString();
                if (path != QLatin1String(desk_paths::kFrontDesk)
                    && path != QLatin1String(desk_paths::kSchedule))
                    return std::nullopt;
                return bound->read(frontDeskWorkspaceProvider).anchor;
            });
        });
    });
}

}  // namespace navira
