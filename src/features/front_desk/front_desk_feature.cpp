#include "features/front_desk/front_desk_feature.h"

#include "core/navigation/desk_routes.h"
#include "features/front_desk/presentation/front_desk_screen.h"

namespace navira {

namespace {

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
                return deskPageKeyOf(u"front-desk",
                                     {match.queryParameter(QStringLiteral("action")),
                                      dateOf(match, schedule),
                                      match.queryParameter(QStringLiteral("n"))});
            }};
}

}  // namespace

void registerDeskFeature_features_front_desk(DeskFeatureRegistry &registry)
{
    registry.addRoute(frontDeskRoute(desk_paths::kFrontDesk, false));
    registry.addRoute(frontDeskRoute(desk_paths::kSchedule, true));
}

}  // namespace navira
