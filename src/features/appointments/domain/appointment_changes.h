#pragma once

// The values the appointment actions speak in and the rules they check before anything is
// written: who cancels, what a booking carries, which appointments may be paid, checked in or
// given another therapist, a valid time block and the cleaned list of a bulk shift.

#include "core/db/tables/appointment_tables.h"
#include "foundation/json/json.h"
#include "foundation/time/instant.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

namespace navira {

enum class CancelActor { patient, therapist, clinic };

// "PATIENT", "THERAPIST" or "CLINIC": the actor of a cancel action.
QString cancelActorCode(CancelActor actor);
// "CANCELLED_BY_PATIENT", ...: the status a cancellation by that actor gives.
QString cancelledStatusOf(CancelActor actor);

// "حضوری", "آنلاین", ...; any other code as it stands.
QString appointmentTypeLabelFa(const QString &type);

// What the booking flows hand over to create one appointment.
struct AppointmentBooking
{
    QString patientId;
    QString patientDisplayName;
    QString patientFileNumber;
    bool patientIsMinor = false;
    QString therapistId;
    Instant startAt;
    int durationMinutes = 45;
    QString type = QStringLiteral("IN_PERSON");
    // The server slot the start comes from; none (or empty) for a free time.
    std::optional<QString> slotId;
    // The slot's version as the server published it; its number is the base revision.
    QString slotVersion;
    // The start is a generated bookable time, not a server slot.
    bool clientGeneratedSlot = false;
    qint64 basePrice = 0;
    // The server prices the appointment when it arrives: nothing is charged locally meanwhile.
    bool priceLeftToServer = false;
    bool isEvaluation = false;
    std::optional<QString> notes;
    std::optional<QString> sessionGoal;
    // Actions that must be accepted first (the registration of a walk-in patient).
    QStringList dependsOnActionIds;
};

struct CreatedAppointment
{
    QString actionId;
    QString appointmentId;
    bool operator==(const CreatedAppointment &) const = default;
};

// The base revision of a booking on a server slot: the slot version as a number, none without a
// slot or when the version is not a number.
std::optional<qint64> slotBaseRevision(const std::optional<QString> &slotId,
                                       const QString &slotVersion);

// The text trimmed; none when nothing is left.
std::optional<QString> trimmedOrNone(const std::optional<QString> &text);

// The title of a new booking's undo toast, the one toast of the booking: the patient, the clinic
// day and the time, "نوبت مریم احمدی ثبت شد: سه شنبه ۱ دی ۱۴۰۵، ساعت ۱۰:۱۵" (without the name when
// it is blank).
QString bookingUndoTitle(const QString &patientName, QDate day, QTime time);

// Status rules over a stored status code.
bool isCancelledOrMoved(const QString &status);
// Scheduled or confirmed: an appointment that still lies ahead of its session.
bool isActiveAppointmentStatus(const QString &status);
// A known code other than scheduled or confirmed: check-in and its undo are refused. An unknown
// code does not block.
bool isDecidedAppointmentStatus(const QString &status);

// Why the appointment cannot be paid at the desk, in Persian; none when it can.
std::optional<QString> appointmentUnpayableReason(const db::Appointment &row);
// What is still due: the final amount less what was paid.
qint64 appointmentAmountDue(const db::Appointment &row);

// The method trimmed and upper-cased.
QString normalizedPaymentMethod(const QString &method);
bool isCounterPaymentMethod(const QString &normalizedMethod);
inline constexpr const char *kWalletMethod = "WALLET";

// A checked time block: the date as given and parsed, and the times only when not all day.
struct TimeBlock
{
    QString therapistId;
    QString dateText;
    QDate date;
    bool fullDay = false;
    std::optional<QString> startTime;
    std::optional<QString> endTime;
    std::optional<QString> reason;
    bool operator==(const TimeBlock &) const = default;
};

// Checks and trims a time block; throws DeskStateException with the Persian refusal.
TimeBlock checkedTimeBlock(const QString &therapistId,
                           const QString &dateText,
                           bool fullDay,
                           const std::optional<QString> &startTime,
                           const std::optional<QString> &endTime,
                           const std::optional<QString> &reason);

struct BulkShiftRequest
{
    QStringList appointmentIds;
    int shiftMinutes = 0;
    QString reason;
    bool notifyPatients = false;
    bool notifyTherapists = false;
    std::optional<QString> overrideConflictId;
    std::optional<QString> overrideReason;
};

// The identifiers trimmed, without blanks and repeats, in their first order; throws
// DeskStateException when none is left, the shift is zero or the reason blank.
QStringList checkedBulkShiftIds(const BulkShiftRequest &request);

// The body of a bulk shift, as the server preview and the queued action both send it.
json::Json bulkShiftBody(const QStringList &appointmentIds,
                         bool notifyPatients,
                         bool notifyTherapists,
                         const QString &reason,
                         int shiftMinutes,
                         const std::optional<QString> &overrideConflictId = std::nullopt,
                         const std::optional<QString> &overrideReason = std::nullopt);

// {"notify_patients": false, "notify_therapists": false}: the desk notifies nobody by itself.
json::Json silentNotificationOptions();

}  // namespace navira
