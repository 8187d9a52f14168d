/*
 * Turns a feature's action into one database transaction and, after the commit, an undo offer and
 * a sync request. run passes the work to writeWithin on the database's connection and waits for
 * the identifier; an exception from there leaves run at the await, so neither the offer nor the
 * request is reached.
 */
#include "core/actions/desk_action_pipeline.h"

#include "core/db/local_database_providers.h"
#include "core/sync/desktop_action_contract.h"
#include "core/sync/outbox_providers.h"
#include "core/undo/desk_undo_providers.h"

namespace navira {

DeskRevertCapture operator+(DeskRevertCapture first, DeskRevertCapture second)
{
    return [first = std::move(first), second = std::move(second)](sql::Connection &c) {
        // A statement of its own fixes the order: in a single expression the two captures could
        // run in either order.
        DeskRevert head = first(c);
        return head + second(c);
    };
}

DeskActionPipeline::DeskActionPipeline(std::shared_ptr<db::LocalDatabase> database,
                                       std::shared_ptr<OutboxRepository> outbox,
                                       DeskUndoOffers offers,
                                       SyncRequest syncRequest)
    : m_database(std::move(database))
    , m_outbox(std::move(outbox))
    , m_offers(std::move(offers))
    , m_syncRequest(std::move(syncRequest))
{}

QCoro::Task<QString> DeskActionPipeline::run(DeskAction action)
{
    // The label and the guards are copied out here because the action is moved into the job below.
    const QString label = action.undoTitle.isEmpty() ? action.draft.localSummary : action.undoTitle;
    const QStringList guards = action.guardEntityIds;
    // The job owns the action and a reference to the outbox, so it touches no member of the
    // pipeline while it runs.
    auto transaction = m_database->transaction(
        [outbox = m_outbox, action = std::move(action)](sql::Connection &c) {
            return writeWithin(c, *outbox, action);
        });
    const QString clientActionId = co_await std::move(transaction);
    // The commit has been announced by now: the database posts its change notice before the
    // job's caller resumes.
    m_offers.offer(clientActionId, label, guards);
    requestDeskSyncInBackground(m_syncRequest);
    co_return clientActionId;
}

QString DeskActionPipeline::writeWithin(sql::Connection &c,
                                        OutboxRepository &outbox,
                                        const DeskAction &action)
{
    OutboxDraft draft = action.draft;
    // Checked before anything is read or written, so a refused draft costs nothing.
    DesktopActionContract::validate(draft.actionType, draft.entityType, draft.payload);
    if (action.dependenciesWithin) {
        for (const QString &id : action.dependenciesWithin(c)) {
            // Each identifier is added once: a draft naming A and B, with B and C found here, ends
            // up with A, B, C.
            if (!draft.dependsOnActionIds.contains(id))
                draft.dependsOnActionIds << id;
        }
    }
    EnqueueOptions options;
    options.undoWindow = DeskUndoOffers::enqueueWindow();
    // Must stay ahead of the write: afterwards the capture would read the new values, and undo
    // would put those back. An action without a capture queues a default DeskRevert.
    options.revert = action.revert ? action.revert(c) : DeskRevert();
    if (action.write)
        action.write(c);
    return outbox.enqueueWithin(c, draft, options);
}

const state::Provider<std::shared_ptr<DeskActionPipeline>> deskActionPipelineProvider{
    "deskActionPipelineProvider", [](state::Ref &ref) {
        return std::make_shared<DeskActionPipeline>(ref.watch(db::localDatabaseProvider),
                                                    ref.watch(outboxRepositoryProvider),
                                                    deskUndoOffers(ref),
                                                    ref.watch(deskSyncRequestProvider));
    }};

}  // namespace navira
