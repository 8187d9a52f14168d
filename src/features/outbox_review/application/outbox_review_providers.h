#pragma once

// The outbox review's providers: its repository and action service, the snapshot of the outbox
// that the review screen and the front desk's status chip read, and the two requests the review
// makes of sync (a run, and a recount after its own writes).

#include "features/outbox_review/application/outbox_action_service.h"
#include "features/outbox_review/data/outbox_review_repository.h"
#include "features/outbox_review/domain/outbox_review_model.h"
#include "foundation/state/async_notifier.h"
#include "foundation/state/provider.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace navira {

using OutboxSnapshotNotifier = state::AsyncNotifier<OutboxSnapshot>;

extern const state::Provider<std::shared_ptr<OutboxReviewRepository>>
    outboxReviewRepositoryProvider;
extern const state::Provider<std::shared_ptr<OutboxActionService>> outboxActionServiceProvider;
// Follows the outbox, the conflicts, the acting person and every sync refresh by watching their
// tables; nothing polls.
extern const state::NotifierProvider<OutboxSnapshotNotifier> outboxSnapshotProvider;

using OutboxSyncRequest = std::function<QCoro::Task<>()>;
// Recounts pending actions and open conflicts in the sync state after a review operation.
extern const state::Provider<OutboxSyncRequest> outboxCountsRefreshProvider;

}  // namespace navira
