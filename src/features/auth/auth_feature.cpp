// What sign-in brings to the application when it starts.
#include "features/auth/auth_feature.h"

#include "core/bootstrap/desktop_bootstrap_providers.h"
#include "core/bootstrap/unasked_wipe_notice.h"
#include "core/config/secret_store.h"
#include "core/network/api_client_providers.h"
#include "core/session/offline_credential_store.h"
#include "core/session/session_providers.h"
#include "core/sync_engine/sync_engine_providers.h"
#include "features/auth/application/desktop_startup_sync_coordinator.h"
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
        // The sync engine and the start-up coordinator lock the workstation through the one
        // lock controller; each reads it when it runs, so none of them holds it.
        container.overrideWith(syncLockHooksProvider, [](state::Ref &ref) {
            state::ProviderContainer *owner = &ref.container();
            SyncLockHooks hooks;
            hooks.markDeviceRevoked = [owner](bool) -> QCoro::Task<> {
                co_await owner->notifier(lockControllerProvider).markDeviceRevoked();
            };
            hooks.requireSignIn = [owner]() -> QCoro::Task<> {
                co_await owner->notifier(lockControllerProvider).requireSignIn();
            };
            return hooks;
        });
        container.overrideWith(startupSyncLockHooksProvider, [](state::Ref &ref) {
            state::ProviderContainer *owner = &ref.container();
            StartupSyncLockHooks hooks;
            hooks.requireSignIn = [owner]() -> QCoro::Task<> {
                co_await owner->notifier(lockControllerProvider).requireSignIn();
            };
            hooks.markDeviceRevoked = [owner]() -> QCoro::Task<> {
                co_await owner->notifier(lockControllerProvider).markDeviceRevoked();
            };
            return hooks;
        });
        // A download or a permission snapshot that changes the user's access asks for an online
        // sign-in before the wipe, and a newer token version drops the user's saved offline
        // account, so a password changed elsewhere no longer opens this desk offline.
        container.overrideWith(desktopBootstrapHooksProvider, [](state::Ref &ref) {
            state::ProviderContainer *owner = &ref.container();
            DesktopBootstrapHooks hooks = desktopBootstrapFileHooks(ref);
            hooks.onAccessChanged = [owner]() -> QCoro::Task<> {
                co_await owner->notifier(lockControllerProvider).requireSignIn();
            };
            hooks.pushBeforeAccessWipe = [owner]() -> QCoro::Task<> {
                const std::shared_ptr<SyncEngine> engine = owner->read(syncEngineProvider);
                co_await engine->pushBeforeWipe();
            };
            hooks.invalidateOfflineCredential
                = [storage = createSecretStore(ref)](QString userId,
                                                     qint64 tokenVersion) -> QCoro::Task<> {
                OfflineCredentialStore credentials(storage);
                co_await credentials.invalidate(std::move(userId), tokenVersion);
            };
            // The lock screen after a sign-out tells no pending change the wipe took.
            hooks.wiped = [owner]() -> QCoro::Task<> {
                co_await owner->notifier(syncControllerProvider).refreshCounts();
            };
            // What a wipe nobody pressed took is said on the lock page afterwards.
            hooks.unaskedWipe = [owner](std::optional<db::MirrorWipeLosses> losses) {
                owner->notifier(unaskedWipeNoticeProvider).setState(std::move(losses));
            };
            return hooks;
        });
        // Sign-out waits for the unlock run and then for a running sync before the wipe.
        container.overrideWith(lockSignOutDrainsProvider, [](state::Ref &ref) {
            state::ProviderContainer *owner = &ref.container();
            LockSignOutDrains drains;
            drains.steps.push_back([owner]() -> QCoro::Task<> {
                const auto coordinator = owner->read(desktopStartupSyncCoordinatorProvider);
                co_await coordinator->pauseAndDrain();
            });
            drains.steps.push_back([owner]() -> QCoro::Task<> {
                co_await owner->notifier(syncControllerProvider).pauseAndDrain();
            });
            return drains;
        });
    });
}

}  // namespace navira
