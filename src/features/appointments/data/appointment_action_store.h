#pragma once

// Every statement of the appointment actions: the read of one appointment of the active clinic,
// and each action as a DeskAction of values (its draft, its revert and its rows) for the action
// pipeline, which runs the contract, the rows and the outbox row in one transaction.

#include "core/actions/desk_action_pipeline.h"
#include "core/db/local_database.h"
#include "core/db/tables/appointment_tables.h"
#include "core/sync/outbox_draft.h"
#include "features/appointments/domain/appointment_changes.h"
#include "foundation/json/json.h"
#include "foundation/sql/connection.h"
#include "foundation/time/instant.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace navira {

// A rule the appointment must meet before it changes; throws DeskStateException otherwise. It
// runs once on the row read before the action and again inside the action's transaction, so a
// change that slipped in between is refused rather than overwritten.
using AppointmentCheck = std::function<void(const db::Appointment &)>;
// The columns a change writes, from the row as it stands inside the transaction (the
// reschedule count grows from the stored value).
using AppointmentColumns = std::function<db::AppointmentsCompanion(const db::Appointment &)>;

// One change of one appointment, as the service describes it.
struct AppointmentChange
{
    const char *actionType = "";
    QString label;
    json::Json payload = json::Json::object();
    AppointmentColumns columns;
    AppointmentCheck check;
};

class AppointmentActionStore
{
public:
    explicit AppointmentActionStore(std::shared_ptr<db::LocalDatabase> database);

    // The appointment of that id in an active clinic; none when there is none.
    QCoro::Task<std::optional<db::Appointment>> appointment(QString id);
    static std::optional<db::Appointment> appointmentIn(sql::Connection &connection,
                                                        const QString &id);

    // The start and end of every appointment of the therapist in an active clinic that still
    // holds its time (not cancelled, moved, refunded, missed or completed) and ends after `from`.
    QCoro::Task<std::vector<std::pair<Instant, Instant>>> busyTimes(QString therapistId,
                                                                    Instant from);
    // Whether another appointment of the therapist that holds its time overlaps [start, end).
    QCoro::Task<bool> overlapsAnother(QString appointmentId,
                                      QString therapistId,
                                      Instant start,
                                      Instant end);

    // The server's published slot a move of the appointment onto [start, start + minutes) with
    // that therapist lands on exactly (same start, length and type), when no other appointment
    // of the therapist holds that time and the server has not held or blocked it; none else.
    QCoro::Task<std::optional<QString>> slotLandedOn(QString appointmentId,
                                                     QString therapistId,
                                                     Instant start,
                                                     int minutes);

    // A new appointment row, its CreateAppointment action and the revert that deletes it.
    static DeskAction create(const OutboxDraftScope &scope,
                             const QString &appointmentId,
                             const AppointmentBooking &booking,
                             const QString &therapistName,
                             Instant now);

    // A change of the loaded appointment: based on its server revision, reverted by its whole
    // row. The row must still exist in an active clinic and meet the check when it is written.
    static DeskAction change(const OutboxDraftScope &scope,
                             const db::Appointment &loaded,
                             AppointmentChange change,
                             Instant now);

    // A therapist's time block: the availability exception row and its action.
    static DeskAction blockTime(const OutboxDraftScope &scope,
                                const QString &exceptionId,
                                const TimeBlock &block,
                                Instant localMidnight,
                                Instant now);

    // Every appointment of `ids` found in an active clinic moves by the shift under one action.
    // The action waits for the unsent bookings of those appointments, and their newer actions
    // block its undo.
    static DeskAction bulkShift(const OutboxDraftScope &scope,
                                const QStringList &ids,
                                const BulkShiftRequest &request,
                                Instant now);

    // Writes what the server confirmed of a credit payment: the appointment is paid. The sync
    // state is left as it stands (a clean row stays clean, so the server's next version of it
    // is taken in; a row with unsent changes keeps them).
    QCoro::Task<> writeSettledPayment(QString appointmentId, QString method, Instant paidAt);

private:
    std::shared_ptr<db::LocalDatabase> m_database;
};

// The scope of the actions of a desk context.
OutboxDraftScope draftScopeOf(const QString &clinicId,
                              const QString &locationId,
                              const QString &connectionId,
                              const QString &actorUserId);

}  // namespace navira
