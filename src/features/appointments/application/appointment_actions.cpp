/*
 * Carries out the front desk's commands on appointments: status changes, check-in, moves,
 * therapist swaps, time blocks, bulk shifts and payments. Commands that go through the pipeline
 * resolve who is acting and in which clinic, then let AppointmentActionStore build an action from
 * a payload and a set of column changes. Credit payments take another path: they call the payment
 * API directly and write the local row only after it has answered. CreditPaymentAttempts stores
 * one idempotency key per appointment and owner around that call, so a repeated attempt reuses the
 * key. The providers near the end assemble the service from its collaborators.
 */
#include "features/appointments/application/appointment_actions.h"

#include "core/db/local_database_providers.h"
#include "core/db/utc_iso_text.h"
#include "core/errors/desk_exception.h"
#include "core/network/api_client_providers.h"
#include "core/session/desk_actor_repository.h"
#include "core/time/clinic_time_providers.h"
#include "core/undo/desk_undo_providers.h"
#include "features/appointments/application/front_desk_providers.h"
#include "features/appointments/domain/appointments_texts.h"

#include <chrono>

namespace navira {

namespace {

using Appointments = db::AppointmentsTable;

// The caller passes the wording, so check-in, its undo and the therapist swap share one status
// test while each gives the desk its own refusal. The row is a parameter because the test runs
// both on a freshly loaded row and inside a change's check.
void refuseDecided(const db::Appointment &row, const QString &refusal)
{
    if (isDecidedAppointmentStatus(row.status))
        throw DeskStateException(refusal);
}

}  // namespace

namespace {

// A missing key, a value that is not a string and an empty string all count as no key, so callers
// have one case to handle. The string test comes before the read because get<std::string> throws
// on another type.
std::optional<QString> attemptKeyOf(const json::Json &stored)
{
    const auto key = stored.find("idempotency_key");
    if (key == stored.end() || !key->is_string() || key->get<std::string>().empty())
        return std::nullopt;
    return json::toQString(*key);
}

}  // namespace

// Holds no attempts in memory: each method goes to the stored requests, always under the
// creditPayment kind with the same appointment and owner. A key is found again only when both
// match those it was stored under.
CreditPaymentAttempts::CreditPaymentAttempts(std::shared_ptr<db::LocalDatabase> database)
    : m_requests(std::move(database))
{}

// Gives the key to send with a payment, storing it first so that it outlasts a failed call. The
// parameters are taken by value because a coroutine may suspend, and references to a caller's
// temporaries could dangle by the time it resumes.
QCoro::Task<QString> CreditPaymentAttempts::keyFor(QString appointmentId,
                                                   db::PendingMoneyOwner owner,
                                                   std::function<QString()> newKey,
                                                   Instant now)
{
    json::Json fresh = json::Json::object();
    // A new key is made on every call, even if an attempt is already stored. For example, the
    // first call stores and returns K1; a retry makes K2, but findOrKeep hands back K1 and K2 is
    // discarded.
    fresh["idempotency_key"] = json::utf8(newKey());
    const json::Json kept = co_await m_requests.findOrKeep(
        db::PendingMoneyKind::creditPayment, appointmentId, owner, fresh, now);
    if (std::optional<QString> key = attemptKeyOf(kept))
        co_return *key;
    // A kept attempt without a readable key: this one takes its place.
    co_await m_requests.keep(db::PendingMoneyKind::creditPayment, appointmentId, owner, fresh, now);
    // Dereferenced without a test, so newKey must return non-empty text: attemptKeyOf treats an
    // empty key as none.
    co_return *attemptKeyOf(fresh);
}

// Ends the attempt by dropping its stored request, so the next keyFor for this appointment and
// owner starts with a new key. Call it only once the outcome is known; dropping the key earlier
// would let a retry reach the server as a different payment.
QCoro::Task<> CreditPaymentAttempts::settle(QString appointmentId, db::PendingMoneyOwner owner)
{
    co_await m_requests.drop(
        db::PendingMoneyKind::creditPayment, std::move(appointmentId), std::move(owner));
}

// Only looks: unlike keyFor it never stores anything. An empty answer means either that no attempt
// is open or that the stored one has no usable key.
QCoro::Task<std::optional<QString>> CreditPaymentAttempts::openKey(QString appointmentId,
                                                                   db::PendingMoneyOwner owner)
{
    const std::optional<json::Json> kept
        = co_await m_requests.find(db::PendingMoneyKind::creditPayment, appointmentId, owner);
    co_return kept ? attemptKeyOf(*kept) : std::nullopt;
}

// The store is built from m_with.database rather than from the parameter, which has been moved
// from by then. This relies on m_with being declared before m_store in the class, since members
// are initialised in declaration order.
AppointmentActions::AppointmentActions(Collaborators collaborators)
    : m_with(std::move(collaborators)), m_store(m_with.database)
{
    // Both fallbacks let a caller leave these collaborators out. The provider below passes its own
    // attempts object but no newId, so ids made there come from the shared UUID generator.
    if (!m_with.creditAttempts)
        m_with.creditAttempts = std::make_shared<CreditPaymentAttempts>(m_with.database);
    if (!m_with.newId)
        m_with.newId = [] {
            return UuidV7Generator::shared().generate();
        };
}

// Times written by these commands come from the synced server clock, not from m_with.clock, which
// is used only to resolve the actor. serverTime is dereferenced without a test, so it must be set.
Instant AppointmentActions::now() const
{
    return m_with.serverTime->syncedServerNow().instant();
}

// Run this before building an action: it yields the clinic, location, connection and actor the
// action is drafted under. Only DeskStateException is turned into the desk's wording; other
// exceptions, such as a database failure, pass through unchanged.
QCoro::Task<OutboxDraftScope> AppointmentActions::resolveScope()
{
    DeskActorRepository actors(m_with.database, m_with.clock);
    std::optional<DeskActionContext> context;
    try {
        context = co_await actors.resolveActionContext();
    } catch (const DeskStateException &) {
        // The repository's own wording is for logs; the desk reads this one.
    }
    // One throw serves both ways of having no context: an empty answer and the exception swallowed
    // above.
    if (!context)
        throw DeskStateException(appointments_texts::kNoActiveConnection);
    co_return draftScopeOf(
        context->clinicId, context->locationId, context->connectionId, context->actorUserId);
}

// Turns a missing row into a refusal, so callers can use the result without testing it.
QCoro::Task<db::Appointment> AppointmentActions::loadAppointment(QString appointmentId)
{
    const std::optional<db::Appointment> row = co_await m_store.appointment(appointmentId);
    if (!row)
        throw DeskStateException(appointments_texts::kAppointmentNotFound);
    co_return *row;
}

// The common path of the simple commands: scope first, then the row, then the change's own check,
// then the pipeline. A check that throws stops the command before any action is built. Without an
// active connection the row is not even read.
QCoro::Task<QString> AppointmentActions::changeAppointment(QString appointmentId,
                                                           AppointmentChange change)
{
    const OutboxDraftScope scope = co_await resolveScope();
    const db::Appointment row = co_await loadAppointment(appointmentId);
    if (change.check)
        change.check(row);
    co_return co_await m_with.pipeline->run(
        AppointmentActionStore::change(scope, row, std::move(change), now()));
}

// The id is made here, not by the server, so the new appointment can be named at once. The result
// carries two ids: the action's, from the pipeline, and the appointment's own.
QCoro::Task<CreatedAppointment> AppointmentActions::createAppointment(AppointmentBooking booking)
{
    const OutboxDraftScope scope = co_await resolveScope();
    const QString id = m_with.newId();
    QString therapist
        = m_with.therapistName ? m_with.therapistName(booking.therapistId) : QString();
    // The name is empty when there is no lookup function or when the lookup does not know the
    // therapist. A name of only spaces counts as empty too, so the booking never carries a blank
    // name.
    if (therapist.trimmed().isEmpty())
        therapist = appointments_texts::kTherapistPlaceholder;
    DeskAction action = AppointmentActionStore::create(scope, id, booking, therapist, now());
    if (m_with.serverTime) {
        const ZonedDateTime at = m_with.serverTime->inServerZone(booking.startAt);
        action.undoTitle = bookingUndoTitle(booking.patientDisplayName, at.date(), at.time());
    }
    const QString actionId = co_await m_with.pipeline->run(std::move(action));
    co_return CreatedAppointment{actionId, id};
}

// A plain function that returns the task of changeAppointment, so the time is taken when the
// command is called, not when the row has been loaded. The column function captures it by value
// because the change outlives this method.
QCoro::Task<QString> AppointmentActions::markConfirmed(QString appointmentId)
{
    const Instant at = now();
    AppointmentChange change;
    change.actionType = "ConfirmAppointment";
    change.label = appointments_texts::kConfirmAppointment;
    change.columns = [at](const db::Appointment &) {
        db::AppointmentsCompanion c;
        c.status = QStringLiteral("CONFIRMED");
        c.confirmedAt = at;
        return c;
    };
    return changeAppointment(std::move(appointmentId), std::move(change));
}

QCoro::Task<QString> AppointmentActions::markDone(QString appointmentId)
{
    const Instant at = now();
    AppointmentChange change;
    change.actionType = "CompleteAppointment";
    change.label = appointments_texts::kCompleteAppointment;
    change.columns = [at](const db::Appointment &) {
        db::AppointmentsCompanion c;
        c.status = QStringLiteral("COMPLETED");
        c.completedAt = at;
        return c;
    };
    return changeAppointment(std::move(appointmentId), std::move(change));
}

// A blank reason is left out of both the payload and the row, so the two agree. With "  late  ",
// both should hold the trimmed text; with only spaces, neither gets a reason.
QCoro::Task<QString> AppointmentActions::markNoShow(QString appointmentId, QString reason)
{
    const std::optional<QString> why = trimmedOrNone(reason);
    AppointmentChange change;
    change.actionType = "NoShowAppointment";
    change.label = appointments_texts::kNoShow;
    if (why)
        change.payload["reason"] = json::utf8(*why);
    change.payload["notification_options"] = silentNotificationOptions();
    change.columns = [why](const db::Appointment &) {
        db::AppointmentsCompanion c;
        c.status = QStringLiteral("NO_SHOW");
        if (why)
            c.noShowReason = *why;
        return c;
    };
    return changeAppointment(std::move(appointmentId), std::move(change));
}

// The actor is used twice: as a code in the payload and as the cancelled status on the row. Unlike
// the no-show, the trimmed reason is written even when it is empty.
QCoro::Task<QString> AppointmentActions::cancel(CancelActor actor,
                                                QString appointmentId,
                                                QString reason)
{
    const Instant at = now();
    const QString why = reason.trimmed();
    AppointmentChange change;
    change.actionType = "CancelAppointment";
    change.label = appointments_texts::kCancelAppointment;
    change.payload["actor"] = json::utf8(cancelActorCode(actor));
    change.payload["reason"] = json::utf8(why);
    change.payload["notification_options"] = silentNotificationOptions();
    change.columns = [at, why, status = cancelledStatusOf(actor)](const db::Appointment &) {
        db::AppointmentsCompanion c;
        c.status = status;
        c.cancelledAt = at;
        c.cancellationReason = why;
        return c;
    };
    return changeAppointment(std::move(appointmentId), std::move(change));
}

QCoro::Task<std::optional<QString>> AppointmentActions::markArrived(QString appointmentId)
{
    return setCheckIn(std::move(appointmentId), true);
}

QCoro::Task<std::optional<QString>> AppointmentActions::undoArrival(QString appointmentId)
{
    return setCheckIn(std::move(appointmentId), false);
}

// Serves both directions of check-in. It does not use changeAppointment because it must look at
// the row first and may end without any action; an empty result tells the caller that nothing was
// sent.
QCoro::Task<std::optional<QString>> AppointmentActions::setCheckIn(QString appointmentId,
                                                                   bool arrived)
{
    const OutboxDraftScope scope = co_await resolveScope();
    const db::Appointment row = co_await loadAppointment(appointmentId);
    // Already as asked: a second click of the same command changes nothing.
    if (row.checkedInAt.has_value() == arrived)
        co_return std::nullopt;
    const QString refusal
        = arrived ? appointments_texts::kCheckInRefused : appointments_texts::kUndoCheckInRefused;
    // Comes after the test for a repeated command, so asking again for the state an appointment
    // already has returns quietly even if the appointment has since been decided. Only a real
    // change is refused.
    refuseDecided(row, refusal);
    const Instant at = now();
    AppointmentChange change;
    change.actionType = arrived ? "CheckInAppointment" : "UndoCheckInAppointment";
    change.label = arrived ? appointments_texts::kCheckIn : appointments_texts::kUndoCheckIn;
    if (arrived)
        change.payload["checked_in_at"] = json::utf8(db::utcIsoText(at));
    // The same refusal also travels with the change, which is handed straight to the store here
    // instead of passing through changeAppointment.
    change.check = [refusal](const db::Appointment &current) {
        refuseDecided(current, refusal);
    };
    change.columns = [arrived, at](const db::Appointment &) {
        db::AppointmentsCompanion c;
        // Undo writes an explicit null to clear the stored time. The time of a check-in is the
        // same instant as in the payload, so the row and the request cannot differ.
        c.checkedInAt = arrived ? db::Value<Instant>(at) : db::Value<Instant>::null();
        return c;
    };
    co_return co_await m_with.pipeline->run(
        AppointmentActionStore::change(scope, row, std::move(change), at));
}

// Moves the appointment to a new start and therapist; the end is worked out from the duration. A
// start of 10:00 with 45 minutes gives an end of 10:45, and those same two instants go into both
// the payload and the row.
QCoro::Task<QString> AppointmentActions::reschedule(QString appointmentId,
                                                    int durationMinutes,
                                                    Instant newStart,
                                                    QString therapistId,
                                                    bool clientGeneratedSlot,
                                                    std::optional<QString> reason)
{
    const Instant newEnd = newStart + std::chrono::minutes(durationMinutes);
    // A move that lands exactly on a published slot takes it, as a booking there would: the
    // appointment is then on the therapist's schedule, and the slot is no longer offered.
    const std::optional<QString> slotId
        = co_await m_store.slotLandedOn(appointmentId, therapistId, newStart, durationMinutes);
    AppointmentChange change;
    change.actionType = "RescheduleAppointment";
    change.label = appointments_texts::kReschedule;
    // A published slot wins over the caller's flag: when one was found, client_generated_slot is
    // not sent even if clientGeneratedSlot is true. With neither, the payload mentions no slot at
    // all.
    if (slotId)
        change.payload["new_slot_id"] = json::utf8(*slotId);
    else if (clientGeneratedSlot)
        change.payload["client_generated_slot"] = true;
    change.payload["start_at"] = json::utf8(db::utcIsoText(newStart));
    change.payload["end_at"] = json::utf8(db::utcIsoText(newEnd));
    change.payload["therapist_profile_id"] = json::utf8(therapistId);
    if (const auto why = trimmedOrNone(reason))
        change.payload["reason"] = json::utf8(*why);
    change.payload["notification_options"] = silentNotificationOptions();
    change.columns = [therapistId, newStart, newEnd, slotId](const db::Appointment &current) {
        db::AppointmentsCompanion c;
        c.therapistProfileId = therapistId;
        c.startAt = newStart;
        c.endAt = newEnd;
        // Null when the move hits no published slot, so the row does not go on pointing at the
        // slot of its former time.
        c.timeSlotId = slotId ? db::Value<QString>(*slotId) : db::Value<QString>::null();
        // Counted from the row handed to the function, not from a value captured earlier: a row at
        // 2 becomes 3.
        c.rescheduleCount = current.rescheduleCount + 1;
        return c;
    };
    co_return co_await changeAppointment(std::move(appointmentId), std::move(change));
}

// Choosing the therapist the appointment already has returns empty before the status test, so it
// is no error even on a decided appointment. A real swap is refused once the appointment is
// decided.
QCoro::Task<std::optional<QString>> AppointmentActions::swapTherapist(QString appointmentId,
                                                                      QString therapistId)
{
    const OutboxDraftScope scope = co_await resolveScope();
    const db::Appointment row = co_await loadAppointment(appointmentId);
    if (row.therapistProfileId == therapistId)
        co_return std::nullopt;
    refuseDecided(row, appointments_texts::kSwapRefused);
    QString name = m_with.therapistName ? m_with.therapistName(therapistId) : QString();
    if (name.trimmed().isEmpty())
        name = appointments_texts::kTherapistPlaceholder;
    AppointmentChange change;
    change.actionType = "SwapAppointmentTherapist";
    change.label = appointments_texts::kSwapTherapist;
    change.payload["new_therapist_id"] = json::utf8(therapistId);
    change.check = [](const db::Appointment &current) {
        refuseDecided(current, appointments_texts::kSwapRefused);
    };
    change.columns = [therapistId, name](const db::Appointment &) {
        db::AppointmentsCompanion c;
        c.therapistProfileId = therapistId;
        c.therapistDisplayName = name;
        return c;
    };
    co_return co_await m_with.pipeline->run(
        AppointmentActionStore::change(scope, row, std::move(change), now()));
}

// Returns the id of the new block, whereas most commands here return what the pipeline gives back.
// The input is checked before an id is made, so a bad date or time sends nothing.
QCoro::Task<QString> AppointmentActions::blockTime(QString therapistId,
                                                   QString dateText,
                                                   bool fullDay,
                                                   std::optional<QString> startTime,
                                                   std::optional<QString> endTime,
                                                   std::optional<QString> reason)
{
    const OutboxDraftScope scope = co_await resolveScope();
    const TimeBlock block
        = checkedTimeBlock(therapistId, dateText, fullDay, startTime, endTime, reason);
    const QString id = m_with.newId();
    // The block's day is anchored to midnight as the server's time zone sees it, not as the desk
    // computer's does, since the two may disagree on when a date begins.
    const Instant midnight = m_with.serverTime->serverMidnight(block.date).instant();
    co_await m_with.pipeline->run(
        AppointmentActionStore::blockTime(scope, id, block, midnight, now()));
    co_return id;
}

// The ids are checked before the scope is resolved, so a faulty request is refused on its own
// account even when there is no active connection. The whole list goes to the pipeline as one
// action.
QCoro::Task<QString> AppointmentActions::bulkShift(BulkShiftRequest request)
{
    const QStringList ids = checkedBulkShiftIds(request);
    const OutboxDraftScope scope = co_await resolveScope();
    co_return co_await m_with.pipeline->run(
        AppointmentActionStore::bulkShift(scope, ids, request, now()));
}

namespace {

// The refusals a payment shares, checked on the row as it stands.
void refuseUnpayable(const db::Appointment &row)
{
    if (const auto reason = appointmentUnpayableReason(row))
        throw DeskStateException(*reason);
}

}  // namespace

// Takes a payment at the counter, for the full amount due only. It is a plain function, not a
// coroutine, so an unsuitable method throws at the call itself, before there is a task to await;
// the other refusals arrive through the task.
QCoro::Task<QString> AppointmentActions::recordPayment(qint64 amount,
                                                       QString appointmentId,
                                                       QString method,
                                                       std::optional<QString> note)
{
    const QString code = normalizedPaymentMethod(method);
    if (!isCounterPaymentMethod(code))
        throw DeskStateException(appointments_texts::kOfflineMethodOnly);
    const Instant at = now();
    AppointmentChange change;
    change.actionType = "RecordAppointmentCounterPayment";
    change.label = appointments_texts::kCounterPayment;
    change.payload["amount"] = amount;
    change.payload["method"] = json::utf8(code);
    if (const auto text = trimmedOrNone(note))
        change.payload["note"] = json::utf8(*text);
    change.check = [amount](const db::Appointment &row) {
        refuseUnpayable(row);
        // Exact equality: if 300 is due, both 299 and 301 are refused. The amount is compared with
        // the loaded row, so a figure that went stale on the screen is caught here.
        if (amount != appointmentAmountDue(row))
            throw DeskStateException(appointments_texts::kAmountNotDue);
    };
    change.columns = [code, at](const db::Appointment &row) {
        db::AppointmentsCompanion c;
        // The row takes the final amount, not the amount just received: the check has established
        // that this payment covers all that was due, so the total paid equals the full price.
        c.amountPaid = row.finalAmount;
        c.isPaid = true;
        c.paymentMethod = code;
        c.paidAt = at;
        return c;
    };
    return changeAppointment(std::move(appointmentId), std::move(change));
}

// Settles a payment with a credit part online. The order matters: local refusals first, then the
// stored key, then the API call, and the local row last. The result is the reference the API
// returned, if it gave one.
QCoro::Task<std::optional<QString>> AppointmentActions::recordCreditPayment(
    qint64 amount,
    QString appointmentId,
    qint64 creditAmount,
    QString method,
    std::optional<QString> note)
{
    if (!m_with.creditApi)
        throw CreditPaymentRefused(appointments_texts::kCreditOnlineOnly, false);
    const QString code = normalizedPaymentMethod(method);
    const bool wallet = code == QLatin1String(kWalletMethod);
    if (!wallet && !isCounterPaymentMethod(code))
        throw CreditPaymentRefused(appointments_texts::kCreditMethod, false);
    // These refusals all come before keyFor, so a request turned down here never stores a key.
    if (creditAmount < 1)
        throw CreditPaymentRefused(appointments_texts::kCreditAmountPositive, false);
    const OutboxDraftScope scope = co_await resolveScope();
    const db::Appointment row = co_await loadAppointment(appointmentId);
    if (const auto reason = appointmentUnpayableReason(row))
        throw CreditPaymentRefused(*reason, false);
    const qint64 due = appointmentAmountDue(row);
    // The two parts must add up exactly to what is due: with 500 due, 200 and 300 pass, while 200
    // and 250 are refused.
    if (amount + creditAmount != due)
        throw CreditPaymentRefused(appointments_texts::kCreditSumNotDue, false);

    CreditPaymentRequest request;
    request.appointmentId = appointmentId;
    request.clinicId = scope.clinicId;
    request.amount = amount;
    // For the wallet method the credit sent is the whole amount due, read from the row; for the
    // counter methods it is the figure the caller gave.
    request.creditAmount = wallet ? due : creditAmount;
    request.method = code;
    request.note = trimmedOrNone(note);
    // One key per attempt: a retry after a lost answer is the same attempt.
    const db::PendingMoneyOwner owner{scope.clinicId, scope.actorUserId};
    request.idempotencyKey
        = co_await m_with.creditAttempts->keyFor(appointmentId, owner, m_with.newId, now());
    std::optional<QString> reference;
    bool refused = false;
    bool keepKey = false;
    QString refusal;
    // The refusal is copied into locals because C++ does not allow co_await inside a catch
    // handler, and dropping the key must be awaited. Any other exception leaves this method with
    // the key still stored, so the next attempt sends the same one.
    try {
        reference = co_await m_with.creditApi->settle(request);
    } catch (const CreditPaymentRefused &error) {
        refused = true;
        keepKey = error.keepIdempotencyKey();
        refusal = error.message();
    }
    if (refused) {
        // A final refusal ends the attempt, and the next try gets a new key. When the error asks
        // to keep the key, it stays stored and the flag is passed on to the caller.
        if (!keepKey)
            co_await m_with.creditAttempts->settle(appointmentId, owner);
        throw CreditPaymentRefused(refusal, keepKey);
    }
    co_await m_with.creditAttempts->settle(appointmentId, owner);
    // Written through the store and not the pipeline, because the API has already settled the
    // payment and no action remains to be sent. The sync is then requested without being awaited,
    // so the caller gets the reference without waiting for it.
    co_await m_store.writeSettledPayment(appointmentId, code, now());
    requestDeskSyncInBackground(m_with.syncRequest);
    co_return reference;
}

const state::Provider<std::shared_ptr<AppointmentCreditPaymentApi>>
    appointmentCreditPaymentApiProvider{
        "appointmentCreditPaymentApiProvider", [](state::Ref &ref) {
            return std::make_shared<AppointmentCreditPaymentApi>(ref.watch(apiClientProvider));
        }};

const state::Provider<std::shared_ptr<CreditPaymentAttempts>> creditPaymentAttemptsProvider{
    "creditPaymentAttemptsProvider", [](state::Ref &ref) {
        return std::make_shared<CreditPaymentAttempts>(ref.watch(db::localDatabaseProvider));
    }};

namespace {

using TherapistNames = std::map<QString, QString>;

// Gives an empty map while today's snapshot has no value or holds a null pointer. Names then come
// back empty, and the commands fall back to the placeholder.
TherapistNames therapistNamesOf(const state::AsyncValue<FrontDeskSnapshotPtr> &today)
{
    TherapistNames names;
    if (const FrontDeskSnapshotPtr *snapshot = today.value(); snapshot && *snapshot) {
        for (const TherapistDemo &therapist : (*snapshot)->therapists)
            names[therapist.id] = therapist.name;
    }
    return names;
}

}  // namespace

const state::Provider<std::shared_ptr<AppointmentActions>> appointmentActionsProvider{
    "appointmentActionsProvider", [](state::Ref &ref) {
        AppointmentActions::Collaborators with;
        with.database = ref.watch(db::localDatabaseProvider);
        with.pipeline = ref.watch(deskActionPipelineProvider);
        with.clock = ref.watch(clockProvider);
        with.serverTime = ref.watch(serverTimeProvider);
        with.creditApi = ref.watch(appointmentCreditPaymentApiProvider);
        with.creditAttempts = ref.watch(creditPaymentAttemptsProvider);
        // A new service only when the names change, not on every reload of today.
        const TherapistNames names = ref.watch(frontDeskSnapshotProvider, &therapistNamesOf);
        // The map is captured by value, so the service keeps its own copy and needs no access to
        // the snapshot later. An unknown id gives an empty string, which callers replace with the
        // placeholder.
        with.therapistName = [names](const QString &id) {
            const auto found = names.find(id);
            return found == names.end() ? QString() : found->second;
        };
        with.syncRequest = ref.watch(deskSyncRequestProvider);
        return std::make_shared<AppointmentActions>(std::move(with));
    }};

// Keeps the appointment's length at the new start: 10:00 to 10:30 moved to 14:00 is tested as
// 14:00 to 14:30. If either time is missing, or the end is not after the start, the default
// session length is used. It only asks the store and changes nothing.
QCoro::Task<bool> AppointmentActions::moveOverlaps(AppointmentDemo appointment, Instant newStart)
{
    const std::optional<Instant> start = appointment.startInstant();
    const std::optional<Instant> end = appointment.endInstant();
    const Duration length = start && end && *end > *start
                                ? Duration(*end - *start)
                                : Duration(std::chrono::minutes(kDefaultSessionMinutes));
    co_return co_await m_store.overlapsAnother(
        appointment.id, appointment.therapistId, newStart, newStart + length);
}

QCoro::Task<std::vector<std::pair<Instant, Instant>>> appointmentBusyTimes(
    std::shared_ptr<db::LocalDatabase> database, QString therapistId, Instant from)
{
    // The temporary store lives until the awaited expression is finished, even across a
    // suspension, so busyTimes can use it throughout.
    co_return co_await AppointmentActionStore(std::move(database))
        .busyTimes(std::move(therapistId), from);
}

}  // namespace navira
