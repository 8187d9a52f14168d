#pragma once

// What the outbox review does with the actions it lists: close a rejected or stopped action,
// send one or all stuck actions again, settle a conflict with one of the server's options, and
// book or move a conflicted appointment again at a new time. Refusals are
// OutboxActionException with the Persian sentence the screen shows unchanged. The service keeps
// no state.

#include "core/connection/desktop_connection_api.h"
#include "core/connection/sync_push_result.h"
#include "core/sync/outbox_repository.h"
#include "features/outbox_review/data/outbox_review_repository.h"
#include "features/outbox_review/domain/outbox_rebook.h"
#include "features/outbox_review/domain/outbox_review_model.h"
#include "foundation/time/clock.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace navira {

class AppointmentActions;

// How the review learns whether the server holds a pushed action: its verdict by the action's
// client action id (none when the server never applied it; a throw when it cannot be asked), and
// the writer that stores a verdict found that way as a push's.
struct OutboxServerLookup
{
    std::function<QCoro::Task<std::optional<SyncPushResult>>(db::SyncOutboxData)> verdictOf;
    std::function<QCoro::Task<>(SyncPushResult)> store;
};

class OutboxActionService
{
public:
    OutboxActionService(std::shared_ptr<OutboxReviewRepository> review,
                        std::shared_ptr<OutboxRepository> outbox,
                        std::shared_ptr<DesktopConnectionApi> api,
                        std::shared_ptr<const Clock> clock,
                        OutboxServerLookup lookup = {});

    // Closes a rejected or blocked action; true when its local change was taken back on the
    // desk, false when the desk keeps it (nothing was captured, or another open action stands on
    // the record). A counter payment that may be on the server is looked up first: one the
    // server holds is stored as its verdict and not closed (kPaymentOnServer), and one the
    // server cannot be asked about stays open (kPaymentNotLookedUp), so its money is never both
    // taken and to return.
    QCoro::Task<bool> discardRejectedAction(QString clientActionId, QString reason);
    QCoro::Task<> requeueAction(QString clientActionId);
    QCoro::Task<qint64> requeueStuckActions();
    // Asks the server; a conflict answer is stored like a pushed action's and is no error.
    QCoro::Task<> resolveConflict(QString conflictId,
                                  std::optional<QString> reason,
                                  QString optionKey);
    // What booking the item's appointment again needs; none unless the item is a booking or a
    // move with a conflict over its time.
    QCoro::Task<std::optional<OutboxRebook>> loadRebook(OutboxItemModel item);
    // Books the appointment again at `start` and settles the conflict with the server's version:
    // a booking is made first and taken back when the settlement fails (the conflicted one stays);
    // a move comes after the settlement. Option keys this desk does not know are passed over.
    QCoro::Task<> resolveWithNewTime(std::shared_ptr<AppointmentActions> actions,
                                     QString conflictId,
                                     int minutes,
                                     Instant start,
                                     OutboxRebook rebook,
                                     std::optional<QString> slotVersion,
                                     std::optional<QString> slotId);

    // The idempotency key of a resolution: the same choice on the same conflict sends the same.
    static QString resolutionKey(const QString &clinicId,
                                 const QString &deviceId,
                                 const QString &conflictId,
                                 const QString &optionKey);
    // The strategy the server reads for an option key; none for an unknown key.
    static std::optional<QString> strategyFor(const QString &optionKey);

private:
    QCoro::Task<QString> actingOr(QString authorUserId);

    std::shared_ptr<OutboxReviewRepository> m_review;
    std::shared_ptr<OutboxRepository> m_outbox;
    std::shared_ptr<DesktopConnectionApi> m_api;
    std::shared_ptr<const Clock> m_clock;
    OutboxServerLookup m_lookup;
};

}  // namespace navira
