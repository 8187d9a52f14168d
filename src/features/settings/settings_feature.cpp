// What the settings page brings to the application when it starts.
#include "features/settings/settings_feature.h"

#include "core/navigation/desk_routes.h"
#include "features/auth/application/lock_controller_providers.h"
#include "features/settings/presentation/settings_screen.h"

namespace navira {

namespace {

// The page's session steps go to the one lock controller, read when each runs.
SettingsSessionEvents settingsLockEvents(state::ProviderContainer &container)
{
    // The callbacks run after this function has returned and hold only this pointer, so the
    // container has to outlive the events built here.
    state::ProviderContainer *owner = &container;
    SettingsSessionEvents events;
    events.lock = [owner] {
        owner->notifier(lockControllerProvider).lock();
    };
    // Hands the controller's task on without co_await, so this lambda is no coroutine and its
    // closure is not needed once the call has returned.
    events.clearStoredAuth = [owner]() -> QCoro::Task<> {
        return owner->notifier(lockControllerProvider).clearStoredAuth();
    };
    events.changePin = [owner](QString currentPin, QString newPin) {
        return owner->notifier(lockControllerProvider)
            .changePin(std::move(currentPin), std::move(newPin));
    };
    return events;
}

}  // namespace

// Registering builds no page. Each call of the factory makes a new screen with its own set of
// session events, which reach the container of that route context.
void registerDeskFeature_features_settings(DeskFeatureRegistry &registry)
{
    registry.addRoute({QString::fromLatin1(desk_paths::kSettings),
                       [](const DeskRouteContext &context) -> DeskScreen * {
                           auto *screen = new SettingsScreen(context.container,
                                                             settingsLockEvents(context.container),
                                                             context.parent);
                           // Runs before the screen is returned, so the caller gets a page that is
                           // already bound.
                           screen->bind();
                           return screen;
                       }});
}

}  // namespace navira
