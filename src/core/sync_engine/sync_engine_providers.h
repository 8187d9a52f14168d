#pragma once

#include "core/sync_engine/desktop_sync_transport.h"
#include "core/sync_engine/sync_connectivity.h"
#include "core/sync_engine/sync_controller.h"
#include "core/sync_engine/sync_engine.h"
#include "core/sync_engine/sync_facts_store.h"
#include "foundation/state/provider_container.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace navira {

// What sync hands over to the lock controller, which binds both by overriding
// syncLockHooksProvider. Until then a revocation is only recorded in the mirror and a required
// sign-in only disables sync.
struct SyncLockHooks
{
    // Locks the workstation behind the revocation notice; runs before the mirror records it.
    std::function<QCoro::Task<>(bool wipeRequired)> markDeviceRevoked;
    // A run found that an online sign-in is required (also after a change of access).
    std::function<QCoro::Task<>()> requireSignIn;
};

extern const state::Provider<SyncLockHooks> syncLockHooksProvider;

// The offline protocol over the shared API client, writing through the bootstrap repository
// and the outbox.
extern const state::Provider<std::shared_ptr<DesktopSyncTransport>> desktopSyncTransportProvider;

// The container's engine; a revocation goes to the lock hooks, then to the bootstrap repository.
extern const state::Provider<std::shared_ptr<SyncEngine>> syncEngineProvider;

// Whether the network is up, from the platform's connectivity plug-in.
extern const state::Provider<std::shared_ptr<SyncConnectivity>> syncConnectivityProvider;

// The facts file in the application support folder.
extern const state::Provider<std::shared_ptr<SyncFactsStore>> syncFactsStoreProvider;

// The one sync controller of the process and its published snapshot. It lives as long as the
// container (it is made again only when one of the services it is built from is); each run that
// reached the server, and each reconcile that removed rows, raises syncRefreshCounterProvider.
extern const state::NotifierProvider<SyncController> syncControllerProvider;
// The same provider under the name the snapshot's readers use.
inline const state::NotifierProvider<SyncController> &syncSnapshotProvider = syncControllerProvider;

}  // namespace navira
