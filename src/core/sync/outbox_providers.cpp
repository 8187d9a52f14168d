/*
 * Wires the outbox repository to its database and clock when the provider is resolved.
 */
#include "core/sync/outbox_providers.h"

#include "core/db/local_database_providers.h"
#include "core/time/clinic_time_providers.h"

namespace navira {

const state::Provider<std::shared_ptr<OutboxRepository>> outboxRepositoryProvider{
    "outboxRepositoryProvider", [](state::Ref &ref) {
        // The clock passed here gives applied push verdicts their updated_at_local time.
        return std::make_shared<OutboxRepository>(ref.watch(db::localDatabaseProvider),
                                                  ref.read(clockProvider));
    }};

}  // namespace navira
