#pragma once

#include "core/actions/desk_action_pipeline.h"
#include "core/db/local_database.h"
#include "core/db/tables/sync_tables.h"
#include "core/session/desk_actor_repository.h"
#include "features/waitlist/data/waitlist_store.h"
#include "features/waitlist/domain/waitlist_entry.h"
#include "foundation/state/async_notifier.h"
#include "foundation/state/provider.h"
#include "foundation/time/clock.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace navira {

// The workstation's only writer of waitlist changes and the reader behind every waitlist view.
// Adding and cancelling change the mirror at once; offering a slot, recording a decline, a
// requeue, a conversion and a contact are intents the server carries out, queued without touching
// the waitlist tables (the mirror learns the outcome through sync). Every action resolves the
// action context first (no active connection or no valid grants: it throws and writes nothing)
// and runs through the pipeline: the row, the outbox action and its revert in one transaction,
// the 30-second undo and a sync request.
class WaitlistRepository
{
public:
    using IdSource = std::function<QString()>;

    // Without `ids`, identifiers come from the process's version-7 generator.
    WaitlistRepository(std::shared_ptr<db::LocalDatabase> database,
                       std::shared_ptr<DeskActorRepository> actors,
                       std::shared_ptr<DeskActionPipeline> pipeline,
                       std::shared_ptr<const Clock> clock,
                       IdSource ids = {});

    QCoro::Task<std::vector<WaitlistEntry>> activeEntries() const;
    // Any status, deleted or not; `id` may be one the server has since replaced.
    QCoro::Task<std::optional<WaitlistEntry>> entry(QString id) const;
    QCoro::Task<std::vector<WaitlistContactAttempt>> contacts(QString entryId) const;
    QCoro::Task<std::vector<db::SyncOutboxData>> pendingIntents(QString entryId) const;

    // The new entry's identifier.
    QCoro::Task<QString> addEntry(WaitlistNewEntry entry) const;
    // An entry whose create is still queued goes with that create and everything queued behind
    // it, and nothing is sent; otherwise it is marked cancelled, its waiting intents are taken
    // back and the cancellation is queued.
    QCoro::Task<> cancelEntry(QString entryId, QString reason) const;
    QCoro::Task<> offerSlot(QString entryId, Instant deadline, QString slotId) const;
    QCoro::Task<> declineEntry(QString entryId, QString reason) const;
    QCoro::Task<> requeueEntry(QString entryId, std::optional<QString> reason) const;
    QCoro::Task<> convertEntry(QString entryId) const;
    QCoro::Task<> logContact(QString entryId, WaitlistContactDraft contact) const;

private:
    struct Parts
    {
        std::shared_ptr<db::LocalDatabase> database;
        std::shared_ptr<DeskActorRepository> actors;
        std::shared_ptr<DeskActionPipeline> pipeline;
        std::shared_ptr<const Clock> clock;
        IdSource ids;
    };
    static QCoro::Task<QString> addWith(Parts parts, WaitlistNewEntry entry);
    static QCoro::Task<> cancelWith(Parts parts, QString entryId, QString reason);
    using IntentMaker = std::function<DeskAction(const OutboxDraftScope &, Instant now)>;
    static QCoro::Task<> intentWith(Parts parts, IntentMaker make);

    Parts m_parts;
};

extern const state::Provider<std::shared_ptr<WaitlistRepository>> waitlistRepositoryProvider;

using WaitlistEntriesNotifier = state::AsyncNotifier<std::vector<WaitlistEntry>>;
using WaitlistEntryNotifier = state::AsyncNotifier<std::optional<WaitlistEntry>>;
using WaitlistContactsNotifier = state::AsyncNotifier<std::vector<WaitlistContactAttempt>>;
using WaitlistIntentsNotifier = state::AsyncNotifier<std::vector<db::SyncOutboxData>>;

// The active entries of the active clinic in waitlist order.
extern const state::NotifierProvider<WaitlistEntriesNotifier> waitlistEntriesProvider;
// One entry by the identifier it was opened with; follows the server's identifier after sync.
extern const state::AutoDisposeNotifierFamily<WaitlistEntryNotifier, QString> waitlistEntryProvider;
extern const state::AutoDisposeNotifierFamily<WaitlistContactsNotifier, QString>
    waitlistContactsProvider;
extern const state::AutoDisposeNotifierFamily<WaitlistIntentsNotifier, QString>
    waitlistPendingIntentsProvider;

}  // namespace navira
