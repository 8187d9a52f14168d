/*
 * Assembles the lock controller from its providers and gives it the sign-out sequence: run the
 * drains in order, then clear the local cache. The drain list starts empty and is supplied by an
 * override when the application starts. What only a later call needs is looked up through the
 * container at that moment, the rest while the controller is built.
 */
#include "features/auth/application/lock_controller_providers.h"

#include "core/bootstrap/desktop_bootstrap_providers.h"
#include "core/config/secret_store.h"
#include "core/network/api_client_providers.h"
#include "core/session/session_providers.h"
#include "core/time/clinic_time_providers.h"

namespace navira {

const state::Provider<LockSignOutDrains> lockSignOutDrainsProvider{"lockSignOutDrainsProvider",
                                                                   [](state::Ref &) {
                                                                       return LockSignOutDrains{};
                                                                   }};

const state::NotifierProvider<LockController> lockControllerProvider{
    "lockControllerProvider", [](state::Ref &ref) {
        // The lambdas below run long after this factory has returned, so they capture the
        // container and not ref. The container must outlive the controller.
        state::ProviderContainer &container = ref.container();
        LockControllerServices services;
        services.auth = ref.watch(authRepositoryProvider);
        services.sessions = ref.watch(authSessionStoreProvider);
        services.client = ref.watch(apiClientProvider);
        services.secrets = createSecretStore(ref);
        services.biometrics
            = std::make_shared<LocalBiometricAuthenticator>(*ref.read(platformChannelsProvider));
        services.deskActors = [&container] {
            return container.read(deskActorRepositoryProvider);
        };
        // The drains first, so nothing writes into the mirror while it is wiped.
        services.signOutHook = [&container]() -> QCoro::Task<> {
            // The local copy keeps the steps alive across each suspension. A drain that throws
            // ends the hook here, before the wipe.
            const LockSignOutDrains drains = container.read(lockSignOutDrainsProvider);
            for (const auto &drain : drains.steps)
                co_await drain();
            const std::shared_ptr<DesktopBootstrapRepository> bootstrap
                = container.read(desktopBootstrapRepositoryProvider);
            co_await bootstrap->clearLocalCacheForLogout();
        };
        services.clock = ref.read(clockProvider);
        services.hasher = std::make_shared<SecretHasher>();
        return std::make_unique<LockController>(std::move(services));
    }};

}  // namespace navira
