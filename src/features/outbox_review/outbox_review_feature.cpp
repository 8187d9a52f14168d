// What the outbox review brings to the application when it starts.
#include "features/outbox_review/outbox_review_feature.h"

#include "core/navigation/desk_routes.h"
#include "features/outbox_review/presentation/outbox_screen.h"

namespace navira {

void registerDeskFeature_features_outbox_review(DeskFeatureRegistry &registry)
{
    registry.addRoute({QString::fromLatin1(desk_paths::kConflicts),
                       [](const DeskRouteContext &context) -> DeskScreen * {
                           auto *screen = new OutboxScreen(context.container, context.parent);
                           screen->bind();
                           return screen;
                       }});
}

}  // namespace navira
