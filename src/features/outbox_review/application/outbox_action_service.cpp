/*
 * Turns each decision made in the outbox review into repository writes, and where the server has a
 * say, into a call to it first. The guards throw before the write or call they protect, so the
 * order of the awaits matters. Settling a conflict runs in a fixed sequence: store the choice, ask
 * the server, apply its answer, then close the conflict. Rebooking builds on that sequence and
 * puts the appointment change before or after it. Nothing is kept between calls, so rows are read
 * afresh each time.
 */
#include "features/outbox_review/application/outbox_action_service.h"

#include "core/db/money_to_return.h"
#include "core/db/utc_iso_text.h"
#include "core/errors/desk_exception.h"
#include "features/appointments/application/appointment_actions.h"
#include "features/outbox_review/outbox_review_texts.h"
#include "foundation/json/json.h"

#include <QLoggingCategory>

#include <exception>
#include <stdexcept>

namespace navira {

namespace t = outbox_texts;
using json::Json;

namespace {

Q_LOGGING_CATEGORY(lcOutboxReview, "navira.outbox_review")

const QString kKeepServer = QStringLiteral("keep_server");
// The option key differs from the strategy sent for it: strategyFor turns this one into
// "keep_incoming", while "keep_server" passes unchanged.
const QString kApplyMine = QStringLiteral("apply_mine_with_override");

// Being noreturn, it can end a switch case without a break. Rows that cannot be found throw
// std::out_of_range instead, so a refusal always carries a sentence meant for the screen.
[[noreturn]] void refuse(const QString &message)
{
    throw OutboxActionException(message);
}

// Called only once resolveConflict has counted the status as accepted, so the default branch
// stands for plain acceptance and not for an unknown status.
const char *serverStatusName(SyncPushStatus status)
{
    switch (status) {
        case SyncPushStatus::adjusted:
            return "adjusted";
        case SyncPushStatus::duplicateReplay:
            return "duplicateReplay";
        default:
            return "accepted";
    }
}

}  // namespace

// With the default, empty lookup the service still works, but a counter payment that may be on the
// server can then not be closed.
OutboxActionService::OutboxActionService(std::shared_ptr<OutboxReviewRepository> review,
                                         std::shared_ptr<OutboxRepository> outbox,
                                         std::shared_ptr<DesktopConnectionApi> api,
                                         std::shared_ptr<const Clock> clock,
                                         OutboxServerLookup lookup)
    : m_review(std::move(review))
    , m_outbox(std::move(outbox))
    , m_api(std::move(api))
    , m_clock(std::move(clock))
    , m_lookup(std::move(lookup))
{}

// For clinic c1, device d1, conflict k7 and keep_server this gives "c1:d1:resolve:k7:keep_server".
// Adding a time or a counter would make a repeated press look like a new request.
QString OutboxActionService::resolutionKey(const QString &clinicId,
                                           const QString &deviceId,
                                           const QString &conflictId,
                                           const QString &optionKey)
{
    return clinicId + u':' + deviceId + QStringLiteral(":resolve:") + conflictId + u':' + optionKey;
}

std::optional<QString> OutboxActionService::strategyFor(const QString &optionKey)
{
    if (optionKey == kKeepServer)
        return kKeepServer;
    if (optionKey == kApplyMine)
        return QStringLiteral("keep_incoming");
    return std::nullopt;
}

// Names the person recorded as closing or resolving; the action's author stands in when nobody is
// resolved as acting.
QCoro::Task<QString> OutboxActionService::actingOr(QString authorUserId)
{
    const std::optional<QString> acting = co_await m_review->actingUserId();
    co_return acting.value_or(authorUserId);
}

QCoro::Task<bool> OutboxActionService::discardRejectedAction(QString clientActionId, QString reason)
{
    const QString trimmed = reason.trimmed();
    if (trimmed.isEmpty())
        refuse(t::kNeedShortNote);
    const std::optional<db::SyncOutboxData> row = co_await m_review->action(clientActionId);
    if (!row)
        throw std::out_of_range("No element: outbox action");
    // The conflict read runs only for other statuses: an action whose open conflict has unreadable
    // options cannot be settled, so closing is its one way out.
    const bool closable = row->status == u"rejected" || row->status == u"blocked"
                          || co_await m_review->hasUnreadableConflict(clientActionId);
    if (!closable)
        refuse(t::kCannotClose);
    db::ServerLookup lookup = db::ServerLookup::notAsked;
    if (db::counterPaymentMayBeOnServer(*row)) {
        if (!m_lookup.verdictOf || !m_lookup.store)
            refuse(t::kPaymentNotLookedUp);
        // The lookup gets a copy because the row's author is still needed further down.
        db::SyncOutboxData sent = *row;
        std::optional<SyncPushResult> verdict;
        // A failed lookup and a server that never applied the action both leave the verdict empty;
        // this flag tells them apart. Only the second may go on to close the payment.
        bool asked = true;
        try {
            verdict = co_await m_lookup.verdictOf(std::move(sent));
        } catch (...) {
            asked = false;
        }
        if (!asked)
            refuse(t::kPaymentNotLookedUp);
        if (verdict) {
            SyncPushResult found = std::move(*verdict);
            // Stored before the refusal is thrown, otherwise the verdict just found would be lost.
            co_await m_lookup.store(std::move(found));
            refuse(t::kPaymentOnServer);
        }
        // The repository checks this value again inside its transaction before it lets the payment
        // become money to return.
        lookup = db::ServerLookup::notHeld;
    }
    const QString user = co_await actingOr(row->actorUserId);
    const OutboxReviewRepository::Discarded done
        = co_await m_review->discardRejectedAction(clientActionId, user, trimmed, lookup);
    // It changed between the reading and the closing: asked about again at the next press.
    if (done.notLookedUp)
        refuse(t::kPaymentNotLookedUp);
    co_return done.reverted;
}

QCoro::Task<> OutboxActionService::requeueAction(QString clientActionId)
{
    // The update matches only blocked or failed rows and resets their attempt count, so zero means
    // an unknown identifier or an action in some other state.
    const qint64 changed = co_await m_review->requeueAction(std::move(clientActionId));
    if (changed == 0)
        refuse(t::kCannotRequeue);
}

QCoro::Task<qint64> OutboxActionService::requeueStuckActions()
{
    return m_outbox->requeueStuckActions();
}

QCoro::Task<> OutboxActionService::resolveConflict(QString conflictId,
                                                   std::optional<QString> reason,
                                                   QString optionKey)
{
    const std::optional<db::SyncConflict> conflict = co_await m_review->conflict(conflictId);
    if (!conflict)
        throw std::out_of_range("No element: conflict");
    const std::optional<db::SyncOutboxData> action
        = co_await m_review->action(conflict->clientActionId);
    if (!action)
        throw std::out_of_range("No element: outbox action");
    const std::optional<OutboxResolutionOption> option
        = OutboxResolutionOption::find(conflict->resolutionOptionsJson, optionKey);
    // Trimmed before the checks, so a reason of blanks alone counts as missing where the option
    // requires one.
    if (reason)
        reason = reason->trimmed();
    if (!option)
        refuse(t::kInvalidOption);
    if (option->requiresReason && (!reason || reason->isEmpty()))
        refuse(t::kNeedShortNote);

    // Written before the server is asked, so the conflict row shows what was chosen even when the
    // call fails. The row stays open at this point; only markConflictResolution closes it.
    Json record = Json::object();
    record["key"] = json::utf8(optionKey);
    record["reason"] = reason ? Json(json::utf8(*reason)) : Json();
    record["replacement_payload"] = nullptr;
    record["submitted_at_local"] = json::utf8(db::utcIsoText(m_clock->now()));
    record["state"] = "submitted";
    co_await m_review->recordConflictResolutionChoice(conflictId,
                                                      json::qstring(json::dump(record)));

    const std::optional<QString> deviceId = co_await m_review->activeDeviceId();
    if (!deviceId)
        refuse(t::kNoActiveClinic);
    // The option can be among those the server offered and still be unknown here; without a
    // strategy there is nothing to send.
    const std::optional<QString> strategy = strategyFor(optionKey);
    if (!strategy)
        refuse(t::kInvalidOption);

    DesktopConflictResolutionRequest request;
    request.clientActionId = conflict->clientActionId;
    request.resolutionKey = optionKey;
    request.strategy = *strategy;
    if (reason && !reason->isEmpty())
        request.reason = *reason;
    // The key is built from the device that queued the action, while the active device goes
    // separately, so the key does not change when the active device does.
    const SyncPushResult result = co_await m_api->resolveConflict(
        action->clinicId,
        conflictId,
        *deviceId,
        resolutionKey(action->clinicId, action->deviceId, conflictId, optionKey),
        request);

    bool accepted = false;
    // The refusing cases throw before applyPushResult, so their answers are not stored. A new
    // conflict is stored but leaves accepted false, which ends the method before the old conflict
    // is closed.
    switch (result.status) {
        case SyncPushStatus::retryLater:
            refuse(t::kChoiceNotRecorded);
        case SyncPushStatus::accepted:
        case SyncPushStatus::adjusted:
        case SyncPushStatus::duplicateReplay:
            accepted = true;
            break;
        case SyncPushStatus::conflict:
            break;
        default:
            refuse(t::kChoiceRefused);
    }
    co_await m_outbox->applyPushResult(result);
    if (!accepted)
        co_return;  // the server answered with a new conflict, now stored; the old one stays

    // This flag makes the repository discard the conflicted action and clean up after it; with the
    // other strategy only the conflict row is closed there.
    const bool keepServer = *strategy == kKeepServer;
    // The same record is extended, so the key, the reason and the submission time survive when it
    // replaces the earlier text.
    record["state"] = "resolved";
    record["server_status"] = serverStatusName(result.status);
    if (keepServer)
        record["outcome"] = "server_state_kept";
    const QString user = co_await actingOr(action->actorUserId);
    co_await m_review->markConflictResolution(
        conflictId, user, json::qstring(json::dump(record)), keepServer);
}

QCoro::Task<std::optional<OutboxRebook>> OutboxActionService::loadRebook(OutboxItemModel item)
{
    if (!item.conflict || !isRebookableConflict(item.conflict->conflictType))
        co_return std::nullopt;
    if (item.actionType != u"CreateAppointment" && item.actionType != u"RescheduleAppointment")
        co_return std::nullopt;
    // A missing identifier and an empty one are treated alike, and neither reaches the database.
    const QString appointmentId = item.entityId.value_or(QString());
    if (appointmentId.isEmpty())
        co_return std::nullopt;
    const std::optional<db::Appointment> row = co_await m_review->appointment(appointmentId);
    if (!row)
        co_return std::nullopt;
    co_return OutboxRebook::from(item.actionType, *row, item.payload);
}

QCoro::Task<> OutboxActionService::resolveWithNewTime(std::shared_ptr<AppointmentActions> actions,
                                                      QString conflictId,
                                                      int minutes,
                                                      Instant start,
                                                      OutboxRebook rebook,
                                                      std::optional<QString> slotVersion,
                                                      std::optional<QString> slotId)
{
    const std::optional<db::SyncConflict> conflict = co_await m_review->conflict(conflictId);
    if (!conflict)
        throw std::out_of_range("No element: conflict");
    // Only the server's own version can make way for a new time; options this desk does not know
    // are passed over like "mine" is.
    std::optional<QString> chosen;
    // An unknown key has no strategy and so never equals keep_server. With the keys "x",
    // "apply_mine_with_override" and "keep_server", the first two are passed over and the third is
    // chosen.
    for (const OutboxResolutionOption &option :
         OutboxResolutionOption::list(conflict->resolutionOptionsJson)) {
        if (strategyFor(option.key) == kKeepServer) {
            chosen = option.key;
            break;
        }
    }
    if (!chosen)
        refuse(t::kInvalidOption);

    // No slot identifier, or an empty one, means a time picked freely; the booking then carries no
    // slot and is marked as having a client-generated one.
    const bool freeTime = !slotId || slotId->isEmpty();
    if (rebook.reschedule) {
        // A move changes the conflicted appointment itself, which keeping the server's version
        // resets, so it comes second; should it fail, the appointment stays as the server has it
        // and nothing is lost.
        co_await resolveConflict(conflictId, t::kRebookReason, *chosen);
        co_await actions->reschedule(rebook.appointmentId.value_or(QString()),
                                     minutes,
                                     start,
                                     rebook.therapistProfileId,
                                     freeTime);
        co_return;
    }
    // Keeping the server's version drops the conflicted booking: the new one is made first, and
    // taken back (still in its undo window) when the resolution does not go through.
    AppointmentBooking booking;
    booking.patientId = rebook.patientId;
    booking.patientDisplayName = rebook.patientDisplayName;
    booking.patientFileNumber = rebook.patientFileNumber;
    booking.patientIsMinor = rebook.patientIsMinor;
    booking.therapistId = rebook.therapistProfileId;
    booking.type = rebook.appointmentType;
    booking.startAt = start;
    booking.durationMinutes = minutes;
    booking.slotId = freeTime ? std::nullopt : slotId;
    booking.slotVersion = slotVersion.value_or(QString());
    booking.clientGeneratedSlot = freeTime;
    booking.basePrice = rebook.basePrice;
    booking.priceLeftToServer = rebook.priceUnknown;
    // The action identifier returned here is what allows the booking to be withdrawn below.
    const CreatedAppointment created = co_await actions->createAppointment(std::move(booking));
    // C++ does not allow co_await inside a catch handler, so the exception is kept and the
    // withdrawal is awaited after the block.
    std::exception_ptr failure;
    try {
        co_await resolveConflict(conflictId, t::kRebookReason, *chosen);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    const bool withdrawn = co_await m_review->withdrawUnsentAction(created.actionId);
    // A failed withdrawal is only logged, since the caller still has to learn why the resolution
    // failed, and that exception is rethrown next.
    if (!withdrawn)
        qCWarning(lcOutboxReview) << "the new booking of a failed rebook could not be taken back"
                                  << created.actionId;
    std::rethrow_exception(failure);
}

}  // namespace navira
