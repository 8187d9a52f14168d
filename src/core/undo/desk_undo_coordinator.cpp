#include "core/undo/desk_undo_coordinator.h"

#include "core/undo/desk_undo_texts.h"

#include <QLoggingCategory>

namespace navira {

namespace {

Q_LOGGING_CATEGORY(lcUndo, "navira.sync.undo")

void logUndoWindowFailure(const char *what, const std::exception *error)
{
    if (error)
        qCWarning(lcUndo) << what << "failed:" << error->what();
    else
        qCWarning(lcUndo) << what << "failed";
}

// The withdrawal and the revert stored with the action, one transaction on the database thread.
QCoro::Task<bool> withdrawAndRevert(db::LocalDatabase &database,
                                    const DeskUndoTicket &ticket,
                                    Instant now)
{
    return database.transaction(
        [id = ticket.clientActionId, guards = ticket.guardEntityIds, now](sql::Connection &c) {
            return OutboxRepository::undoActionIn(c, id, guards, now);
        });
}

// Work started from a toast button or a timer: nobody awaits it, so its failure ends here.
QCoro::Task<> undoWindowInBackground(QCoro::Task<> work, const char *what)
{
    try {
        co_await std::move(work);
    } catch (const std::exception &error) {
        logUndoWindowFailure(what, &error);
    } catch (...) {
        logUndoWindowFailure(what, nullptr);
    }
}

QCoro::Task<> undoDiscardingResult(QCoro::Task<bool> work)
{
    co_await std::move(work);
}

}  // namespace

DeskUndoCoordinator::DeskUndoCoordinator(std::shared_ptr<db::LocalDatabase> database,
                                         std::shared_ptr<const Clock> clock,
                                         std::shared_ptr<TimerSource> timers,
                                         DeskToastController &toasts,
                                         SyncRequest syncRequest,
                                         LockedQuery locked)
    : m_database(std::move(database))
    , m_clock(std::move(clock))
    , m_timerSource(std::move(timers))
    , m_toasts(toasts)
    , m_syncRequest(std::move(syncRequest))
    , m_locked(std::move(locked))
    , m_outbox(m_database, m_clock)
{}

DeskUndoCoordinator::~DeskUndoCoordinator()
{
    dispose();
}

void DeskUndoCoordinator::offer(DeskUndoTicket ticket)
{
    const std::weak_ptr<DeskUndoCoordinator> weak = weak_from_this();
    DeskToastOptions options;
    options.title = ticket.label;
    options.undoOffer = true;
    // Nobody acts on it behind the lock: the lock takes it away.
    options.goesOnLock = true;
    options.duration = std::chrono::duration_cast<std::chrono::milliseconds>(kWindow);
    options.actions.push_back({undo_texts::kUndoAction, [weak, ticket] {
                                   if (const auto self = weak.lock())
                                       undoWindowInBackground(
                                           undoDiscardingResult(self->undo(ticket)), "undo");
                               }});
    options.actions.push_back({undo_texts::kSendNowAction, [weak, ticket] {
                                   if (const auto self = weak.lock())
                                       undoWindowInBackground(self->confirm(ticket), "send now");
                               }});
    // An action that ends after the desk locked (begun just before) offers nothing over the lock
    // screen; its window still runs, and its end asks for the sync that sends it.
    const int toastId
        = locked() ? 0
                   : m_toasts.show(
                       undo_texts::kOfferMessage, DeskToastVariant::success, std::move(options));

    const QString id = ticket.clientActionId;
    cancelTimer(id);
    // The timers die with the coordinator (dispose), so the raw pointer never outlives it.
    const TimerId timer = m_timerSource->singleShot(kWindow, [this, id] {
        const auto it = m_timers.constFind(id);
        if (it == m_timers.constEnd())
            return;
        const int shownToast = it->toastId;
        m_timers.erase(it);
        m_toasts.dismiss(shownToast);
        // The row's hold simply passes; nothing is written here.
        requestSyncInBackground();
    });
    m_timers.insert(id, {timer, toastId});
}

QCoro::Task<> DeskUndoCoordinator::confirm(DeskUndoTicket ticket)
{
    if (locked())
        co_return;
    // Nobody awaits this from the toast's button: each step that resumes it finds out first
    // whether the desk, and this coordinator with it, is still there.
    const std::weak_ptr<DeskUndoCoordinator> alive = weak_from_this();
    cancelTimer(ticket.clientActionId);
    try {
        co_await m_outbox.releaseUndoWindow(ticket.clientActionId);
    } catch (const std::exception &error) {
        // The hold then passes by its own time.
        logUndoWindowFailure("releasing the undo window", &error);
    }
    if (alive.expired() || !m_syncRequest)
        co_return;
    co_await m_syncRequest();
    if (alive.expired())
        co_return;
    // A request made while a run is under way joins it, and that run may have taken its batch
    // before the hold was released: one more run sends what was asked to be sent now.
    bool unsent = false;
    try {
        unsent = co_await m_outbox.isUnsent(ticket.clientActionId);
    } catch (const std::exception &error) {
        logUndoWindowFailure("reading the outbox", &error);
    }
    if (unsent && !alive.expired())
        co_await m_syncRequest();
}

QCoro::Task<bool> DeskUndoCoordinator::undo(DeskUndoTicket ticket)
{
    // Behind the lock nothing is undone: the action keeps its window and is sent as usual.
    if (locked())
        co_return false;
    const std::weak_ptr<DeskUndoCoordinator> alive = weak_from_this();
    cancelTimer(ticket.clientActionId);
    const Instant now = m_clock->now();
    const bool withdrawn = co_await withdrawAndRevert(*m_database, ticket, now);
    // The toasts went with the desk: nothing is left to tell.
    if (alive.expired())
        co_return withdrawn;
    if (withdrawn) {
        DeskToastOptions options;
        options.title = undo_texts::kUndoneTitle;
        m_toasts.show(ticket.label, DeskToastVariant::info, std::move(options));
        requestSyncInBackground();
        co_return true;
    }
    DeskToastOptions options;
    options.title = undo_texts::kRefusedTitle;
    m_toasts.show(undo_texts::kRefusedMessage, DeskToastVariant::warning, std::move(options));
    co_return false;
}

void DeskUndoCoordinator::dispose()
{
    for (const UndoWindowTimer &entry : std::as_const(m_timers))
        m_timerSource->cancel(entry.timer);
    m_timers.clear();
}

void DeskUndoCoordinator::cancelTimer(const QString &clientActionId)
{
    const auto it = m_timers.constFind(clientActionId);
    if (it == m_timers.constEnd())
        return;
    m_timerSource->cancel(it->timer);
    m_timers.erase(it);
}

void DeskUndoCoordinator::requestSyncInBackground()
{
    requestDeskSyncInBackground(m_syncRequest);
}

void requestDeskSyncInBackground(const DeskUndoCoordinator::SyncRequest &request)
{
    if (request)
        undoWindowInBackground(request(), "sync request");
}

void DeskUndoOffers::offer(QString clientActionId, QString label, QStringList guardEntityIds) const
{
    if (m_offer)
        m_offer(
            DeskUndoTicket{std::move(clientActionId), std::move(label), std::move(guardEntityIds)});
}

}  // namespace navira
