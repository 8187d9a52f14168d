#pragma once

// The one entry through which the desk changes appointments (and a therapist's time blocks).
// Every change checks its rules, then goes through the action pipeline: the contract, the rows,
// the outbox action and its revert in one transaction, the undo offer and a sync request. A
// credit payment is the exception: the server settles it at once and nothing is queued.
//
// Refusals are DeskStateException with the sentence the user reads (deskErrorMessage shows it
// unchanged); the callers decide where to show them. A caller holds the service's shared pointer
// until its call ends: the provider makes a new service when what it follows changes.

#include "core/actions/desk_action_pipeline.h"
#include "core/db/local_database.h"
#include "core/db/pending_money_requests.h"
#include "core/time/server_time.h"
#include "features/appointments/data/appointment_action_store.h"
#include "features/appointments/data/appointment_credit_payment_api.h"
#include "features/appointments/domain/appointment_changes.h"
#include "features/appointments/domain/appointment_demo.h"
#include "foundation/state/provider.h"
#include "foundation/time/clock.h"
#include "foundation/uuid/uuid_v7_generator.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace navira {

// The idempotency keys of credit payments whose outcome is not known yet, by appointment: the
// retry of a payment sends the key of the attempt that may have been charged, and a new key is
// made only after the server's definite answer. Kept in the mirror, so a restart between the lost
// answer and the retry still sends the same key; each key belongs to the clinic and the person of
// its attempt, and the sign-out wipe takes it.
class CreditPaymentAttempts
{
public:
    explicit CreditPaymentAttempts(std::shared_ptr<db::LocalDatabase> database);

    // The key of the appointment's open attempt by `owner`, or a new one (which becomes the open
    // attempt, stored before it is returned).
    QCoro::Task<QString> keyFor(QString appointmentId,
                                db::PendingMoneyOwner owner,
                                std::function<QString()> newKey,
                                Instant now);
    // The attempt got a definite answer: the next payment is a new attempt.
    QCoro::Task<> settle(QString appointmentId, db::PendingMoneyOwner owner);
    QCoro::Task<std::optional<QString>> openKey(QString appointmentId, db::PendingMoneyOwner owner);

private:
    db::PendingMoneyRequests m_requests;
};

class AppointmentActions
{
public:
    struct Collaborators
    {
        std::shared_ptr<db::LocalDatabase> database;
        std::shared_ptr<DeskActionPipeline> pipeline;
        // The workstation clock: whether the actor's grants are still valid.
        std::shared_ptr<const Clock> clock;
        // Stamps of changes are the synced server time: the server compares them with its own.
        std::shared_ptr<const ServerTime> serverTime;
        // None: payments from credit are refused (no server configured).
        std::shared_ptr<AppointmentCreditPaymentApi> creditApi;
        std::shared_ptr<CreditPaymentAttempts> creditAttempts;
        // The therapist's name as the schedule knows it; empty when unknown.
        std::function<QString(const QString &)> therapistName;
        DeskActionPipeline::SyncRequest syncRequest;
        std::function<QString()> newId;
    };

    explicit AppointmentActions(Collaborators collaborators);

    QCoro::Task<CreatedAppointment> createAppointment(AppointmentBooking booking);
    // Each returns the client action identifier of its queued action.
    QCoro::Task<QString> markConfirmed(QString appointmentId);
    QCoro::Task<QString> markDone(QString appointmentId);
    QCoro::Task<QString> markNoShow(QString appointmentId, QString reason);
    QCoro::Task<QString> cancel(CancelActor actor, QString appointmentId, QString reason);
    // None when the appointment was already checked in (or not): nothing is queued then.
    QCoro::Task<std::optional<QString>> markArrived(QString appointmentId);
    QCoro::Task<std::optional<QString>> undoArrival(QString appointmentId);
    QCoro::Task<QString> reschedule(QString appointmentId,
                                    int durationMinutes,
                                    Instant newStart,
                                    QString therapistId,
                                    bool clientGeneratedSlot = false,
                                    std::optional<QString> reason = std::nullopt);
    // Whether the appointment, moved to start at `newStart` with its length, would overlap
    // another appointment of its therapist that holds its time.
    QCoro::Task<bool> moveOverlaps(AppointmentDemo appointment, Instant newStart);
    // Refused for an appointment that is no longer active; none for the same therapist.
    QCoro::Task<std::optional<QString>> swapTherapist(QString appointmentId, QString therapistId);

    // The new exception's identifier.
    QCoro::Task<QString> blockTime(QString therapistId,
                                   QString dateText,
                                   bool fullDay,
                                   std::optional<QString> startTime,
                                   std::optional<QString> endTime,
                                   std::optional<QString> reason);
    QCoro::Task<QString> bulkShift(BulkShiftRequest request);

    // A counter payment of exactly the amount due, queued like every change.
    QCoro::Task<QString> recordPayment(qint64 amount,
                                       QString appointmentId,
                                       QString method,
                                       std::optional<QString> note = std::nullopt);
    // A payment from the patient's credit, settled by the server before the mirror is written;
    // the server's reference, or none. Refusals are CreditPaymentRefused.
    QCoro::Task<std::optional<QString>> recordCreditPayment(qint64 amount,
                                                            QString appointmentId,
                                                            qint64 creditAmount,
                                                            QString method,
                                                            std::optional<QString> note
                                                            = std::nullopt);

    // The desk's clinic and actor for a change, refused in this service's words when the desk has
    // no active connection or no valid grants. A change made beside this service (a walk-in's
    // registration) asks first, so it is refused as the service's own would be.
    QCoro::Task<OutboxDraftScope> resolveScope();
    const Collaborators &collaborators() const { return m_with; }

private:
    QCoro::Task<db::Appointment> loadAppointment(QString appointmentId);
    QCoro::Task<QString> changeAppointment(QString appointmentId, AppointmentChange change);
    QCoro::Task<std::optional<QString>> setCheckIn(QString appointmentId, bool arrived);
    Instant now() const;

    Collaborators m_with;
    AppointmentActionStore m_store;
};

// The start and end of every appointment of the therapist that still holds its time and ends
// after `from` (AppointmentActionStore::busyTimes): what a family visit's members are kept off.
QCoro::Task<std::vector<std::pair<Instant, Instant>>> appointmentBusyTimes(
    std::shared_ptr<db::LocalDatabase> database, QString therapistId, Instant from);

extern const state::Provider<std::shared_ptr<AppointmentCreditPaymentApi>>
    appointmentCreditPaymentApiProvider;
extern const state::Provider<std::shared_ptr<CreditPaymentAttempts>> creditPaymentAttemptsProvider;
// The container's service over its database, pipeline, server time, credit API and the
// therapist names of today's schedule snapshot.
extern const state::Provider<std::shared_ptr<AppointmentActions>> appointmentActionsProvider;

}  // namespace navira
