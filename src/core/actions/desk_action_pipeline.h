#pragma once

#include "core/db/local_database.h"
#include "core/db/typed/table_operations.h"
#include "core/sync/desk_revert.h"
#include "core/sync/outbox_draft.h"
#include "core/sync/outbox_repository.h"
#include "core/undo/desk_undo_coordinator.h"
#include "foundation/sql/connection.h"
#include "foundation/state/provider_container.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace navira {

// Reads, before the rows change, what undo must put back. Runs on the database thread inside
// the action's transaction.
using DeskRevertCapture = std::function<DeskRevert(sql::Connection &)>;

// One desk action as a feature hands it over: its draft and its rows. Everything else (the
// contract, the outbox row, the hold, the undo offer, the sync request) is the pipeline's.
struct DeskAction
{
    // Built with OutboxDraftBuilder by the feature; its label (localSummary) names the action in
    // the outbox and titles the undo toast unless undoTitle is given.
    OutboxDraft draft;
    // The undo toast's title where the feature words it apart from the outbox label: what was
    // done, for the person who just did it ("ثبت در لیست انتظار", the booked patient and time).
    QString undoTitle;
    // How to put the rows back: revertCreated / revertCaptured below, or several joined with +.
    DeskRevertCapture revert;
    // Writes the feature's rows through the connection it is given, on the database thread,
    // inside the action's transaction; it captures values, never objects of the UI thread.
    std::function<void(sql::Connection &)> write;
    // Further records whose newer open actions also block the undo (every appointment of a bulk
    // shift).
    QStringList guardEntityIds;
    // Actions this one must wait for that only the transaction can name (the unsent bookings of
    // the appointments a bulk shift moves): read on the database thread inside the action's
    // transaction and added to the draft's explicit dependencies, so no undo slips in between.
    std::function<QStringList(sql::Connection &)> dependenciesWithin;
};

// The revert of a row the action inserts: undo deletes it.
template<class D>
DeskRevertCapture revertCreated(QString id)
{
    return [id = std::move(id)](sql::Connection &) {
        return DeskRevert::created<D>(id);
    };
}

// The revert of rows the action changes: undo writes back every column, or just `columns`.
template<class D>
DeskRevertCapture revertCaptured(QStringList ids, std::vector<typename D::Column> columns = {})
{
    return [ids = std::move(ids), columns = std::move(columns)](sql::Connection &c) {
        return DeskRevert::capture<D>(c, ids, columns);
    };
}

// Both reverts, in this order (the second is put back first).
DeskRevertCapture operator+(DeskRevertCapture first, DeskRevertCapture second);

// The one road of every desk action:
//
//   check the action contract -> capture the revert -> write the rows -> queue the outbox row
//   with the revert and the undo window -> commit -> (the database announces the change) ->
//   offer the undo -> request a sync
//
// From the check to the commit it is one transaction: a draft the contract refuses, a failing
// write or a failing enqueue leaves no row and no action, and no offer is made. The revert is
// kept only on the outbox row, where the identifier map re-keys it; the undo the offer runs
// withdraws the action and applies that stored revert in one transaction too (see
// DeskUndoCoordinator). The database, the outbox and the offers' coordinator must outlive it.
class DeskActionPipeline
{
public:
    using SyncRequest = DeskUndoCoordinator::SyncRequest;

    DeskActionPipeline(std::shared_ptr<db::LocalDatabase> database,
                       std::shared_ptr<OutboxRepository> outbox,
                       DeskUndoOffers offers,
                       SyncRequest syncRequest);

    // Runs the action; returns its client action identifier. Throws DesktopActionContractError
    // for a refused draft and rethrows what the revert, the write or the enqueue threw; either
    // way nothing was written.
    QCoro::Task<QString> run(DeskAction action);

    // The body of run's transaction, inside a transaction the caller runs on `connection`: the
    // contract, the dependencies, the revert, the rows and the outbox row; returns the client
    // action identifier. Throws as run does; the caller's rollback then leaves nothing.
    // (Benchmarks time it on a bare connection.)
    static QString writeWithin(sql::Connection &connection,
                               OutboxRepository &outbox,
                               const DeskAction &action);

private:
    std::shared_ptr<db::LocalDatabase> m_database;
    std::shared_ptr<OutboxRepository> m_outbox;
    DeskUndoOffers m_offers;
    SyncRequest m_syncRequest;
};

// The container's pipeline over the process's database and outbox, the undo coordinator's
// offers and the sync controller.
extern const state::Provider<std::shared_ptr<DeskActionPipeline>> deskActionPipelineProvider;

}  // namespace navira
