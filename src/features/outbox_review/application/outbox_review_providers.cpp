/*
 * Wires the review's repository, action service, outbox snapshot and recount request out of the
 * database, sync and clock providers. The action service and the snapshot share the one repository
 * provider. Writes reach the snapshot through table watches, so the service never has to call it.
 */
#include "features/outbox_review/application/outbox_review_providers.h"

#include "core/connection/desktop_connection_providers.h"
#include "core/db/local_database_providers.h"
#include "core/db/tables/all_tables.h"
#include "core/state/table_watch.h"
#include "core/sync/outbox_providers.h"
#include "core/sync_engine/sync_engine_providers.h"
#include "core/sync_engine/sync_mirror_adapters.h"
#include "core/time/clinic_time_providers.h"

namespace navira {

const state::Provider<std::shared_ptr<OutboxReviewRepository>> outboxReviewRepositoryProvider{
    "outboxReviewRepositoryProvider", [](state::Ref &ref) {
        return std::make_shared<OutboxReviewRepository>(ref.watch(db::localDatabaseProvider),
                                                        ref.watch(clockProvider));
    }};

const state::Provider<std::shared_ptr<OutboxActionService>> outboxActionServiceProvider{
    "outboxActionServiceProvider", [](state::Ref &ref) {
        // Both lookup functions capture shared pointers by value, which keeps the transport and
        // the writer alive for as long as the service holds the lookup.
        const std::shared_ptr<DesktopSyncTransport> transport
            = ref.watch(desktopSyncTransportProvider);
        const auto results
            = std::make_shared<OutboxSyncPushResultWriter>(ref.watch(outboxRepositoryProvider));
        OutboxServerLookup lookup;
        lookup.verdictOf = [transport](db::SyncOutboxData row) {
            // The row's own clinic and device are passed, not the active ones, so the question
            // concerns the device that queued the action.
            return transport->recoverActionResult(row.clientActionId, row.clinicId, row.deviceId);
        };
        lookup.store = [results](SyncPushResult verdict) {
            return results->applyPushResult(std::move(verdict));
        };
        return std::make_shared<OutboxActionService>(ref.watch(outboxReviewRepositoryProvider),
                                                     ref.watch(outboxRepositoryProvider),
                                                     ref.watch(desktopConnectionApiProvider),
                                                     ref.watch(clockProvider),
                                                     std::move(lookup));
    }};

const state::NotifierProvider<OutboxSnapshotNotifier> outboxSnapshotProvider{
    "outboxSnapshotProvider", [](state::Ref &ref) {
        std::shared_ptr<db::LocalDatabase> database = ref.watch(db::localDatabaseProvider);
        std::shared_ptr<OutboxReviewRepository> repository
            = ref.watch(outboxReviewRepositoryProvider);
        std::shared_ptr<ServerTime> time = ref.watch(serverTimeProvider);
        // The time is read inside the loader, so each refresh groups by the current server date;
        // read outside, the date would stay that of the first build.
        auto notifier = std::make_unique<OutboxSnapshotNotifier>([repository, time]() {
            const ZonedDateTime now = time->serverNow();
            return repository->loadSnapshot(now.date(), now.zone());
        });
        // Grants supply the author names and connections the active clinic, so a change in either
        // alters the snapshot without any outbox write. The callback holds a bare pointer because
        // ownership leaves with the return; the watch must therefore not outlive the notifier.
        watchTables(ref,
                    *database,
                    db::tableNames<db::SyncOutboxTable,
                                   db::SyncConflictsTable,
                                   db::DeskActorGrantsTable,
                                   db::ClinicConnectionsTable>(),
                    [n = notifier.get()] { n->refresh(); });
        return notifier;
    }};

const state::Provider<OutboxSyncRequest> outboxCountsRefreshProvider{
    "outboxCountsRefreshProvider", [](state::Ref &ref) {
        // The request outlives this builder call, so it keeps the container's address and not the
        // ref; it must not be called once the container is gone.
        state::ProviderContainer *container = &ref.container();
        // Looked up at each request, so a rebuilt controller is the one asked.
        return OutboxSyncRequest(
            [container] { return container->notifier(syncControllerProvider).refreshCounts(); });
    }};

}  // namespace navira
