/*
 * Wires the sync engine, its transport, connectivity, facts store and controller together as
 * providers. The controller's provider pulls in the engine's, which pulls in the transport's, and
 * both of these build on the outbox and bootstrap repositories. Control flows back through
 * callbacks: a revocation or a required sign-in goes to the lock hooks, and a finished sync raises
 * the refresh and starts the file transfers. These callbacks keep a plain pointer to the
 * container, which must therefore outlive the engine and the controller.
 */
#include "core/sync_engine/sync_engine_providers.h"

#include "core/bootstrap/desktop_bootstrap_providers.h"
#include "core/config/secret_store.h"
#include "core/db/local_database_providers.h"
#include "core/files/staged_file_providers.h"
#include "core/network/api_client_providers.h"
#include "core/state/sync_refresh_counter.h"
#include "core/sync/outbox_providers.h"
#include "core/sync_engine/sync_mirror_adapters.h"
#include "core/time/clinic_time_providers.h"
#include "foundation/platform/connectivity.h"

#include <stdexcept>

namespace navira {

namespace {

// Not coroutines: GCC mishandles coroutine frames that hold a lambda.
QCoro::Task<> syncHandDeviceRevoked(state::ProviderContainer &container,
                                    std::shared_ptr<DesktopBootstrapRepository> repository,
                                    bool wipeRequired)
{
    // Looked up when the revocation happens, not when the engine is built. The local copy lives in
    // the coroutine frame, so the hook's callable stays alive while its task is suspended.
    const SyncLockHooks hooks = container.read(syncLockHooksProvider);
    if (hooks.markDeviceRevoked)
        co_await hooks.markDeviceRevoked(wipeRequired);
    // Runs with or without a hook, and only after the hook's task has completed. The repository is
    // passed by value so the frame shares its ownership across both waits.
    co_await repository->markDeviceRevoked(wipeRequired);
}

QCoro::Task<> syncHandSignInRequired(state::ProviderContainer &container)
{
    // With no hook set the task simply completes, and nobody is asked to sign in from here.
    const SyncLockHooks hooks = container.read(syncLockHooksProvider);
    if (hooks.requireSignIn)
        co_await hooks.requireSignIn();
}

}  // namespace

// The default has no hooks, which is why both functions above test a hook before calling it.
const state::Provider<SyncLockHooks> syncLockHooksProvider{"syncLockHooksProvider",
                                                           [](state::Ref &) {
                                                               return SyncLockHooks();
                                                           }};

const state::Provider<std::shared_ptr<DesktopSyncTransport>> desktopSyncTransportProvider{
    "desktopSyncTransportProvider", [](state::Ref &ref) -> std::shared_ptr<DesktopSyncTransport> {
        // The transport gets its own result writer over the outbox repository, as the engine does
        // below, so verdicts from either side end up in the same outbox.
        return std::make_shared<DesktopSyncApiTransport>(
            ref.watch(apiClientProvider),
            ref.watch(db::localDatabaseProvider),
            std::make_shared<BootstrapSyncMirrorWriter>(
                ref.watch(desktopBootstrapRepositoryProvider)),
            std::make_shared<OutboxSyncPushResultWriter>(ref.watch(outboxRepositoryProvider)),
            ref.read(apiClientSettingsProvider).appVersion,
            ref.read(clockProvider));
    }};

const state::Provider<std::shared_ptr<SyncEngine>> syncEngineProvider{
    "syncEngineProvider", [](state::Ref &ref) {
        // The container's address is taken because the Ref is only this call's parameter, while
        // the revocation callback runs much later.
        state::ProviderContainer *container = &ref.container();
        const std::shared_ptr<OutboxRepository> outbox = ref.watch(outboxRepositoryProvider);
        std::shared_ptr<DesktopBootstrapRepository> repository
            = ref.watch(desktopBootstrapRepositoryProvider);
        return std::make_shared<SyncEngine>(outbox,
                                            std::make_shared<OutboxSyncPushResultWriter>(outbox),
                                            ref.watch(desktopSyncTransportProvider),
                                            ref.read(clockProvider),
                                            [container, repository](bool wipeRequired) {
                                                // The lambda only forwards the task of a plain
                                                // function, so nothing captured is used after the
                                                // first suspension: the repository is copied into
                                                // that function's frame.
                                                return syncHandDeviceRevoked(
                                                    *container, repository, wipeRequired);
                                            });
    }};

const state::Provider<std::shared_ptr<SyncConnectivity>> syncConnectivityProvider{
    "syncConnectivityProvider", [](state::Ref &ref) -> std::shared_ptr<SyncConnectivity> {
        platform::PlatformChannels *channels = ref.read(platformChannelsProvider);
        // Fails while the provider is being built, since the plug-in below is made from a
        // dereferenced pointer.
        if (!channels)
            throw std::logic_error("sync connectivity needs the platform channels");
        // The connectivity is built from a reference to the plug-in, so the deleter holds a share
        // of it: the connectivity is deleted first and the plug-in released afterwards.
        auto plugin = std::make_shared<platform::Connectivity>(*channels);
        // The plug-in's handle goes when the last holder lets the connectivity go.
        return std::shared_ptr<SyncConnectivity>(
            new DeviceSyncConnectivity(*plugin),
            [plugin](SyncConnectivity *connectivity) { delete connectivity; });
    }};

const state::Provider<std::shared_ptr<SyncFactsStore>> syncFactsStoreProvider{
    "syncFactsStoreProvider", [](state::Ref &ref) {
        auto store = std::make_shared<SyncFactsStore>(
            ref.read(db::localDatabaseEnvironmentProvider).supportFolder);
        // The weak pointer keeps the callback from extending the store's life; if the store has
        // already gone there is nothing to dispose.
        ref.onDispose([weak = std::weak_ptr<SyncFactsStore>(store)] {
            if (const auto s = weak.lock())
                s->dispose();
        });
        return store;
    }};

const state::NotifierProvider<SyncController> syncControllerProvider{
    "syncControllerProvider", [](state::Ref &ref) {
        state::ProviderContainer *container = &ref.container();
        // The cadence is not set here, so the controller runs with the default
        // AdaptiveSyncCadence.
        SyncControllerDeps deps;
        deps.database = ref.watch(db::localDatabaseProvider);
        deps.engine = ref.watch(syncEngineProvider);
        deps.outbox = ref.watch(outboxRepositoryProvider);
        deps.connectivity = ref.watch(syncConnectivityProvider);
        deps.reachability = ref.read(serverReachabilityProvider);
        deps.facts = ref.watch(syncFactsStoreProvider);
        deps.clock = ref.read(clockProvider);
        deps.timers = ref.read(timerSourceProvider);
        // The refresh is raised before the file transfers are started.
        deps.onSynced = [container] {
            raiseSyncRefresh(*container);
            startDeskFileTransfers(*container);
        };
        deps.onSignInRequired = [container] {
            return syncHandSignInRequired(*container);
        };
        return std::make_unique<SyncController>(std::move(deps));
    }};

}  // namespace navira
