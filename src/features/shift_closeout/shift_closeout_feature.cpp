// What the shift close-out brings to the application when it starts.
#include "features/shift_closeout/shift_closeout_feature.h"

#include "core/navigation/desk_routes.h"
#include "features/shift_closeout/presentation/shift_closeout_screen.h"

namespace navira {

void registerDeskFeature_features_shift_closeout(DeskFeatureRegistry &registry)
{
    // The builder captures nothing: container and parent arrive with the context at call time, so
    // registering the route constructs no screen.
    registry.addRoute({QString::fromLatin1(desk_paths::kShiftCloseout),
                       [](const DeskRouteContext &context) -> DeskScreen * {
                           auto *screen
                               = new ShiftCloseoutScreen(context.container, context.parent);
                           // Binding follows construction and precedes the return, so whoever
                           // opens the route receives a screen that is already bound.
                           screen->bind();
                           return screen;
                       }});
}

}  // namespace navira
