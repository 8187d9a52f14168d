/*
 * Connects the waitlist's stored rows and queued actions to the views and commands that use them.
 * Reads run a WaitlistStore query on the local database, and the notifiers at the end repeat them
 * whenever a watched table changes. Commands resolve who is acting and where, take the time from
 * the clock, let WaitlistStore build a DeskAction and hand it to the pipeline. Cancelling is the
 * exception: it first tries to withdraw an entry that was never sent, and builds an action only if
 * that fails.
 */
#include "features/waitlist/application/waitlist_repository.h"

#include "core/db/desk_change_set.h"
#include "core/db/local_database_providers.h"
#include "core/db/tables/desk_tables.h"
#include "core/session/session_providers.h"
#include "core/state/table_watch.h"
#include "core/time/clinic_time_providers.h"
#include "foundation/uuid/uuid_v7_generator.h"

namespace navira {

namespace {

OutboxDraftScope waitlistScopeOf(const DeskActionContext &context)
{
    // The values are matched by position, so this order has to follow the field order of
    // OutboxDraftScope; swapping two identifiers of the same type would still compile.
    return {context.clinicId, context.locationId, context.connectionId, context.actorUserId};
}

// A reader's notifier, loaded again after every write to the tables it reads and after every
// sync refresh; the id maps are among them so that a view follows a mapped identifier.
template<typename Notifier, typename Load>
std::unique_ptr<Notifier> waitlistNotifier(state::Ref &ref, QSet<QString> tables, Load load)
{
    auto notifier = std::make_unique<Notifier>(std::move(load));
    // The store's queries keep only rows of clinics with an active connection, so a change of the
    // active connection alters their result even when no waitlist row changes. That is why the
    // connections table is watched for every view.
    tables.unite(db::tableNames<db::ClinicConnectionsTable, db::SyncIdMapsTable>());
    // The callback holds a plain pointer because ownership leaves with the returned unique_ptr.
    // The watch is tied to ref and must not fire after the notifier is gone.
    watchTables(
        ref, *ref.watch(db::localDatabaseProvider), std::move(tables), [raw = notifier.get()] {
            raw->refresh();
        });
    return notifier;
}

}  // namespace

// An empty IdSource tests false and is replaced here, because calling an empty std::function would
// throw when the first entry is added. Passing a source gives predictable identifiers.
WaitlistRepository::WaitlistRepository(std::shared_ptr<db::LocalDatabase> database,
                                       std::shared_ptr<DeskActorRepository> actors,
                                       std::shared_ptr<DeskActionPipeline> pipeline,
                                       std::shared_ptr<const Clock> clock,
                                       IdSource ids)
    : m_parts{std::move(database),
              std::move(actors),
              std::move(pipeline),
              std::move(clock),
              ids ? std::move(ids) : IdSource([] { return UuidV7Generator::shared().generate(); })}
{}

// This read and the three below only forward to WaitlistStore; the clinic filter, the identifier
// mapping and the order of the rows are decided there.
QCoro::Task<std::vector<WaitlistEntry>> WaitlistRepository::activeEntries() const
{
    return m_parts.database->read(
        [](sql::Connection &c) { return WaitlistStore::activeEntriesIn(c); });
}

QCoro::Task<std::optional<WaitlistEntry>> WaitlistRepository::entry(QString id) const
{
    return m_parts.database->read(
        [id = std::move(id)](sql::Connection &c) { return WaitlistStore::entryIn(c, id); });
}

QCoro::Task<std::vector<WaitlistContactAttempt>> WaitlistRepository::contacts(QString entryId) const
{
    return m_parts.database->read(
        [id = std::move(entryId)](sql::Connection &c) { return WaitlistStore::contactsIn(c, id); });
}

QCoro::Task<std::vector<db::SyncOutboxData>> WaitlistRepository::pendingIntents(
    QString entryId) const
{
    return m_parts.database->read([id = std::move(entryId)](sql::Connection &c) {
        return WaitlistStore::pendingIntentsIn(c, id);
    });
}

// Commands pass m_parts by value into static coroutines. The coroutine frame then owns its shared
// pointers, so a command suspended at a co_await does not depend on this repository still
// existing.
QCoro::Task<QString> WaitlistRepository::addEntry(WaitlistNewEntry entry) const
{
    return addWith(m_parts, std::move(entry));
}

QCoro::Task<> WaitlistRepository::cancelEntry(QString entryId, QString reason) const
{
    return cancelWith(m_parts, std::move(entryId), std::move(reason));
}

QCoro::Task<> WaitlistRepository::offerSlot(QString entryId, Instant deadline, QString slotId) const
{
    // The maker owns copies of its arguments because it runs only after the action context has
    // been resolved. The clock value is left unnamed: an offer carries the caller's deadline
    // instead, and of the intents only logContact uses the current time.
    return intentWith(m_parts,
                      [entryId = std::move(entryId), deadline, slotId = std::move(slotId)](
                          const OutboxDraftScope &scope, Instant) {
                          return WaitlistStore::offer(scope, entryId, slotId, deadline);
                      });
}

QCoro::Task<> WaitlistRepository::declineEntry(QString entryId, QString reason) const
{
    return intentWith(m_parts,
                      [entryId = std::move(entryId), reason = std::move(reason)](
                          const OutboxDraftScope &scope, Instant) {
                          return WaitlistStore::decline(scope, entryId, reason);
                      });
}

QCoro::Task<> WaitlistRepository::requeueEntry(QString entryId, std::optional<QString> reason) const
{
    return intentWith(m_parts,
                      [entryId = std::move(entryId), reason = std::move(reason)](
                          const OutboxDraftScope &scope, Instant) {
                          return WaitlistStore::requeue(scope, entryId, reason);
                      });
}

QCoro::Task<> WaitlistRepository::convertEntry(QString entryId) const
{
    return intentWith(m_parts,
                      [entryId = std::move(entryId)](const OutboxDraftScope &scope, Instant) {
                          return WaitlistStore::convert(scope, entryId);
                      });
}

QCoro::Task<> WaitlistRepository::logContact(QString entryId, WaitlistContactDraft contact) const
{
    return intentWith(m_parts,
                      [entryId = std::move(entryId), contact = std::move(contact)](
                          const OutboxDraftScope &scope, Instant now) {
                          return WaitlistStore::logContact(scope, entryId, contact, now);
                      });
}

QCoro::Task<QString> WaitlistRepository::addWith(Parts parts, WaitlistNewEntry entry)
{
    // Resolving comes first, so a failure here ends the command before an identifier is drawn or
    // anything is queued.
    const DeskActionContext context = co_await parts.actors->resolveActionContext();
    const Instant now = parts.clock->now();
    const QString entryId = parts.ids();
    co_await parts.pipeline->run(WaitlistStore::add(waitlistScopeOf(context), entryId, entry, now));
    // Reached only after the pipeline run has finished without throwing, so a caller never gets
    // the identifier of an entry whose run failed.
    co_return entryId;
}

QCoro::Task<> WaitlistRepository::cancelWith(Parts parts, QString entryId, QString reason)
{
    // Resolved even though the withdrawal below does not use it: without a valid context the
    // command stops here, before any row is deleted.
    const DeskActionContext context = co_await parts.actors->resolveActionContext();
    const Instant now = parts.clock->now();
    // The create, what waits on it and the row go together, or nothing does.
    const bool withdrawn = co_await WaitlistStore::withdrawUnsentEntry(*parts.database, entryId);
    // A withdrawn entry is gone from the mirror along with its queued create, so a cancel action
    // would have no entry to refer to. On false the withdrawal has changed nothing, and the normal
    // cancellation follows.
    if (withdrawn)
        co_return;
    co_await parts.pipeline->run(
        WaitlistStore::cancel(waitlistScopeOf(context), entryId, reason, now));
}

// Shared path of the five intents. The maker supplies only the action; the scope and the time are
// taken after the context is resolved, so the time is that of queuing and not of the call.
QCoro::Task<> WaitlistRepository::intentWith(Parts parts, IntentMaker make)
{
    const DeskActionContext context = co_await parts.actors->resolveActionContext();
    co_await parts.pipeline->run(make(waitlistScopeOf(context), parts.clock->now()));
}

const state::Provider<std::shared_ptr<WaitlistRepository>> waitlistRepositoryProvider{
    "waitlistRepositoryProvider", [](state::Ref &ref) {
        // No IdSource is passed, so the application uses the constructor's version-7 default.
        return std::make_shared<WaitlistRepository>(ref.watch(db::localDatabaseProvider),
                                                    ref.watch(deskActorRepositoryProvider),
                                                    ref.watch(deskActionPipelineProvider),
                                                    ref.watch(clockProvider));
    }};

const state::NotifierProvider<WaitlistEntriesNotifier> waitlistEntriesProvider{
    "waitlistEntriesProvider", [](state::Ref &ref) {
        const std::shared_ptr<WaitlistRepository> repository
            = ref.watch(waitlistRepositoryProvider);
        return waitlistNotifier<WaitlistEntriesNotifier>(
            ref, db::tableNames<db::WaitlistEntriesTable>(), [repository] {
                return repository->activeEntries();
            });
    }};

// One notifier per identifier. The loader keeps the identifier it was opened with and the store
// maps it again on each load, so the view still finds its entry after the server has assigned
// another one.
const state::AutoDisposeNotifierFamily<WaitlistEntryNotifier, QString> waitlistEntryProvider{
    "waitlistEntryProvider", [](state::Ref &ref, const QString &id) {
        const std::shared_ptr<WaitlistRepository> repository
            = ref.watch(waitlistRepositoryProvider);
        return waitlistNotifier<WaitlistEntryNotifier>(
            ref, db::tableNames<db::WaitlistEntriesTable>(), [repository, id] {
                return repository->entry(id);
            });
    }};

// Watches the contact attempts, not the outbox: logging a call does not reload this list, which
// changes when the attempt's row is written to the table.
const state::AutoDisposeNotifierFamily<WaitlistContactsNotifier, QString> waitlistContactsProvider{
    "waitlistContactsProvider", [](state::Ref &ref, const QString &id) {
        const std::shared_ptr<WaitlistRepository> repository
            = ref.watch(waitlistRepositoryProvider);
        return waitlistNotifier<WaitlistContactsNotifier>(
            ref, db::tableNames<db::WaitlistContactAttemptsTable>(), [repository, id] {
                return repository->contacts(id);
            });
    }};

// Watches the outbox, since an intent leaves the waitlist tables untouched; queuing one or
// changing its status is what reloads this list.
const state::AutoDisposeNotifierFamily<WaitlistIntentsNotifier, QString>
    waitlistPendingIntentsProvider{
        "waitlistPendingIntentsProvider", [](state::Ref &ref, const QString &id) {
            const std::shared_ptr<WaitlistRepository> repository
                = ref.watch(waitlistRepositoryProvider);
            return waitlistNotifier<WaitlistIntentsNotifier>(
                ref, db::tableNames<db::SyncOutboxTable>(), [repository, id] {
                    return repository->pendingIntents(id);
                });
        }};

}  // namespace navira
