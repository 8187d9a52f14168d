/*
 * Wires the undo window into the state container: one provider builds the coordinator, another
 * supplies the sync request, and action services get a function that passes their tickets to the
 * coordinator. The sync request and the lock check are callbacks that read the container when
 * called, not when built. They hold it by plain pointer, so the container has to outlive them.
 */
#include "core/undo/desk_undo_providers.h"

#include "core/db/local_database_providers.h"
#include "core/navigation/lock_status.h"
#include "core/sync_engine/sync_engine_providers.h"
#include "core/time/clinic_time_providers.h"

namespace navira {

namespace {

QCoro::Task<> requestDeskSync(state::ProviderContainer &container)
{
    const DeskUndoCoordinator::SyncRequest request = container.read(deskSyncRequestProvider);
    // An empty request, which an override may supply, ends the task without a sync.
    if (request)
        co_await request();
}

}  // namespace

const state::Provider<DeskUndoCoordinator::SyncRequest> deskSyncRequestProvider{
    "deskSyncRequestProvider", [](state::Ref &ref) {
        state::ProviderContainer *container = &ref.container();
        // Looked up at each request, so a rebuilt controller is the one asked.
        return DeskUndoCoordinator::SyncRequest(
            [container] { return container->notifier(syncControllerProvider).syncNow(); });
    }};

const state::Provider<std::shared_ptr<DeskUndoCoordinator>> deskUndoCoordinatorProvider{
    "deskUndoCoordinatorProvider", [](state::Ref &ref) {
        state::ProviderContainer *container = &ref.container();
        auto coordinator = std::make_shared<DeskUndoCoordinator>(
            ref.watch(db::localDatabaseProvider),
            ref.watch(clockProvider),
            ref.watch(timerSourceProvider),
            DeskToastController::app(),
            [container] { return requestDeskSync(*container); },
            [container] { return container->read(lockStatusProvider).isLocked(); });
        // Held weakly, so this callback does not itself keep the coordinator alive.
        ref.onDispose([weak = std::weak_ptr<DeskUndoCoordinator>(coordinator)] {
            if (const auto c = weak.lock())
                c->dispose();
        });
        return coordinator;
    }};

DeskUndoOffers deskUndoOffers(state::Ref &ref)
{
    const std::shared_ptr<DeskUndoCoordinator> coordinator = ref.watch(deskUndoCoordinatorProvider);
    // The lambda shares ownership, so the coordinator exists as long as the lambda does.
    return DeskUndoOffers(
        [coordinator](DeskUndoTicket ticket) { coordinator->offer(std::move(ticket)); });
}

}  // namespace navira
