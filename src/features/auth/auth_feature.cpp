// What sign-in brings to the application when it starts.
#include "features/auth/auth_feature.h"

#include "core/network/api_client_providers.h"
#include "core/session/session_providers.h"
#include "features/auth/application/lock_controller_providers.h"

namespace navira {

void registerDeskFeature_features_auth(DeskFeatureRegistry &registry)
{
    // The token refresh renews the stored session itself, so a renewed token survives a
    // restart with the session's clinic, location and time zone.
    registry.addProviderSetup([](state::ProviderContainer &container) {
        container.overrideWith(apiSessionStoreProvider,
                               [](state::Ref &ref) -> std::shared_ptr<ApiSessionStore> {
                                   return ref.read(authSessionStoreProvider);
                               });
        // A session the server refuses for good asks for an online sign-in at the lock.
        container.overrideWith(apiSessionEndHookProvider, [](state::Ref &ref) -> SessionEndHook {
            state::ProviderContainer *owner = &ref.container();
            return [owner]() -> QCoro::Task<void> {
                co_await owner->notifier(lockControllerProvider).requireSignIn();
            };
        });
    });
}

}  // namespace navira
