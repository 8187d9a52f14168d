// What the waitlist brings to the application when it starts: its page.
#include "features/waitlist/waitlist_feature.h"

#include "core/navigation/desk_routes.h"
#include "features/waitlist/presentation/waitlist_screen.h"
#include "foundation/router/route_table.h"

namespace navira {

void registerDeskFeature_features_waitlist(DeskFeatureRegistry &registry)
{
    registry.addRoute({QString::fromLatin1(desk_paths::kWaitlist), [](const DeskRouteContext &c) {
                           auto *screen = new WaitlistScreen(c.container, c.parent);
                           screen->bind();
                           return screen;
                       }});
}

}  // namespace navira
