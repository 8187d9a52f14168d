#pragma once

#include "core/db/local_database.h"
#include "core/sync/outbox_repository.h"
#include "core/widgets/desk_toast.h"
#include "foundation/time/clock.h"
#include "foundation/time/timer_source.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace navira {

// One undo offer. What the undo puts back is not carried here: it is the revert stored with the
// action's outbox row, the one copy the identifier map re-keys when the server names a record
// the action touched.
struct DeskUndoTicket
{
    QString clientActionId;
    // The toast's title, naming the change ("ثبت نوبت").
    QString label;
    // Further records whose newer open actions also block the undo (every appointment of a
    // bulk shift).
    QStringList guardEntityIds;
};

// One toast and one timer per queued desk action, for the window in which the user may take it
// back. Undo withdraws the row and applies the revert stored on it in one transaction while
// nobody has sent or built on the action, so it acts on the records as they are named now; "send
// now" clears the hold; when the window ends the toast goes and a sync is requested. Only the
// person at the unlocked desk acts on an offer: the lock takes its toast away, and while the desk
// is locked no offer is shown, undone or sent now (the action keeps its hold in the outbox and is
// sent as any other once it passes). Made with std::make_shared (the toast's buttons hold it
// weakly); lives on the UI thread; the database, clock, timers and toast controller must outlive
// it.
class DeskUndoCoordinator : public std::enable_shared_from_this<DeskUndoCoordinator>
{
public:
    static constexpr std::chrono::seconds kWindow{30};
    // Asks the sync controller for a run and completes with it.
    using SyncRequest = std::function<QCoro::Task<>()>;
    // Whether the desk is locked, read at each use; none: never locked.
    using LockedQuery = std::function<bool()>;

    DeskUndoCoordinator(std::shared_ptr<db::LocalDatabase> database,
                        std::shared_ptr<const Clock> clock,
                        std::shared_ptr<TimerSource> timers,
                        DeskToastController &toasts,
                        SyncRequest syncRequest,
                        LockedQuery locked = {});
    ~DeskUndoCoordinator();
    DeskUndoCoordinator(const DeskUndoCoordinator &) = delete;
    DeskUndoCoordinator &operator=(const DeskUndoCoordinator &) = delete;

    // Shows the success toast with "برگرداندن" and "باشه، ارسال شود" and arms the window's timer
    // (an earlier timer of the same action is replaced).
    void offer(DeskUndoTicket ticket);
    // Releases the hold so the next sync pushes the action at once, and waits for that sync.
    // Does nothing while the desk is locked.
    QCoro::Task<> confirm(DeskUndoTicket ticket);
    // True when the action was withdrawn and its stored revert applied; false, with a warning
    // toast, when it was already sent, released, past its hold or built upon. A failing revert
    // propagates and changes nothing. While the desk is locked: false, and nothing changes or
    // shows.
    QCoro::Task<bool> undo(DeskUndoTicket ticket);
    // Cancels every timer; visible toasts end by their own life.
    void dispose();

    bool hasTimer(const QString &clientActionId) const { return m_timers.contains(clientActionId); }

private:
    void cancelTimer(const QString &clientActionId);
    void requestSyncInBackground();
    bool locked() const { return m_locked && m_locked(); }

    std::shared_ptr<db::LocalDatabase> m_database;
    std::shared_ptr<const Clock> m_clock;
    std::shared_ptr<TimerSource> m_timerSource;
    DeskToastController &m_toasts;
    SyncRequest m_syncRequest;
    LockedQuery m_locked;
    OutboxRepository m_outbox;
    struct UndoWindowTimer
    {
        TimerId timer = 0;
        int toastId = 0;
    };
    QHash<QString, UndoWindowTimer> m_timers;
};

// Starts a sync request that nobody waits for (after an action, an undo, the end of a window);
// its failure is logged and ends there. An empty request does nothing.
void requestDeskSyncInBackground(const DeskUndoCoordinator::SyncRequest &request);

// What an action service holds to offer undo for the actions it queues.
class DeskUndoOffers
{
public:
    using Offer = std::function<void(DeskUndoTicket)>;

    explicit DeskUndoOffers(Offer offer) : m_offer(std::move(offer)) {}

    // The undo window an action service passes to enqueue.
    static constexpr std::chrono::seconds enqueueWindow() { return DeskUndoCoordinator::kWindow; }
    std::chrono::seconds undoWindow() const { return DeskUndoCoordinator::kWindow; }

    void offer(QString clientActionId, QString label, QStringList guardEntityIds = {}) const;

private:
    Offer m_offer;
};

}  // namespace navira
