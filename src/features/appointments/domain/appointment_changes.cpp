/*
 * Holds the conversions and checks behind the appointment actions, as plain functions without
 * database access or shared mutable state. The two checked functions refuse bad input by throwing
 * DeskStateException, while the others report a missing value or a refusal through their return
 * value. Cleaned results are meant to be passed on in place of the raw input: bulkShiftBody sends
 * the ids it is given, so they go through checkedBulkShiftIds first.
 */
#include "features/appointments/domain/appointment_changes.h"

#include "core/domain/appointment_status_ui.h"
#include "core/errors/desk_exception.h"
#include "core/l10n/persian_numerals.h"
#include "core/time/calendar_month.h"
#include "features/appointments/domain/appointments_texts.h"

#include <QRegularExpression>

namespace navira {

QString appointmentTypeLabelFa(const QString &type)
{
    if (type == QLatin1String("IN_PERSON"))
        return QStringLiteral("حضوری");
    if (type == QLatin1String("ONLINE"))
        return QStringLiteral("آنلاین");
    if (type == QLatin1String("PHONE"))
        return QStringLiteral("تلفنی");
    if (type == QLatin1String("HOME_VISIT"))
        return QStringLiteral("در منزل");
    if (type == QLatin1String("GROUP_SESSION"))
        return QStringLiteral("گروهی");
    return type;
}

QString cancelActorCode(CancelActor actor)
{
    // The clinic case leaves the switch for the final return, so the function has a result on
    // every path.
    switch (actor) {
        case CancelActor::patient:
            return QStringLiteral("PATIENT");
        case CancelActor::therapist:
            return QStringLiteral("THERAPIST");
        case CancelActor::clinic:
            break;
    }
    return QStringLiteral("CLINIC");
}

QString cancelledStatusOf(CancelActor actor)
{
    // Built from the actor code, so the two cannot drift apart; isCancelledOrMoved recognises the
    // result by its prefix.
    return QStringLiteral("CANCELLED_BY_") + cancelActorCode(actor);
}

std::optional<qint64> slotBaseRevision(const std::optional<QString> &slotId,
                                       const QString &slotVersion)
{
    if (!slotId || slotId->isEmpty())
        return std::nullopt;
    bool ok = false;
    // A version "7" or " 7 " gives 7, while "v7" or an empty text gives none rather than 0.
    const qint64 revision = slotVersion.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(revision) : std::nullopt;
}

std::optional<QString> trimmedOrNone(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

bool isCancelledOrMoved(const QString &status)
{
    // The prefix covers the plain "CANCELLED" as well as the form for each actor. The comparison
    // is case-sensitive.
    return status.startsWith(u"CANCELLED") || status == u"RESCHEDULED" || status == u"REFUNDED";
}

bool isActiveAppointmentStatus(const QString &status)
{
    // An empty parse result equals neither value, so a code that cannot be parsed is not active.
    const auto parsed = parseAppointmentStatus(status);
    return parsed == AppointmentStatusUi::scheduled || parsed == AppointmentStatusUi::confirmed;
}

bool isDecidedAppointmentStatus(const QString &status)
{
    const auto parsed = parseAppointmentStatus(status);
    // The parse result has to be tested too: an unknown code is not active either, and without
    // this test it would count as decided.
    return parsed && !isActiveAppointmentStatus(status);
}

std::optional<QString> appointmentUnpayableReason(const db::Appointment &row)
{
    // The order picks the reason shown when several apply: a paid appointment that was later
    // cancelled is reported as already paid.
    if (row.isPaid)
        return appointments_texts::kAlreadyPaid;
    if (row.finalAmount < 1)
        return appointments_texts::kNothingToPay;
    if (isCancelledOrMoved(row.status))
        return appointments_texts::kNotPayable;
    return std::nullopt;
}

qint64 appointmentAmountDue(const db::Appointment &row)
{
    // A final amount of 500 with 200 paid leaves 300. The result is not held at zero, so it turns
    // negative when more was paid than the final amount.
    return row.finalAmount - row.amountPaid;
}

QString normalizedPaymentMethod(const QString &method)
{
    return method.trimmed().toUpper();
}

bool isCounterPaymentMethod(const QString &normalizedMethod)
{
    // Matches exact upper-case codes, so the method must first go through normalizedPaymentMethod;
    // "cash" as typed would not match. The wallet is not a counter method.
    return normalizedMethod == u"CASH" || normalizedMethod == u"CARD_TERMINAL"
           || normalizedMethod == u"TRANSFER";
}

namespace {

bool isClockText(const QString &text)
{
    // Two digits are required on both sides of the colon. checkedTimeBlock relies on that fixed
    // width to compare times as text.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{2}):([0-9]{2})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() && match.captured(1).toInt() <= 23 && match.captured(2).toInt() < 60;
}

}  // namespace

TimeBlock checkedTimeBlock(const QString &therapistId,
                           const QString &dateText,
                           bool fullDay,
                           const std::optional<QString> &startTime,
                           const std::optional<QString> &endTime,
                           const std::optional<QString> &reason)
{
    const QDate date = QDate::fromString(dateText, Qt::ISODate);
    // The date text is passed on as given, so the size test holds it to the ten characters of
    // YYYY-MM-DD besides asking for a real date.
    if (dateText.size() != 10 || !date.isValid())
        throw DeskStateException(appointments_texts::kInvalidExceptionDate);
    TimeBlock block;
    block.therapistId = therapistId;
    block.dateText = dateText;
    block.date = date;
    block.fullDay = fullDay;
    block.reason = trimmedOrNone(reason);
    // Times handed in with a full day are dropped here without being checked.
    if (fullDay)
        return block;
    const QString start = startTime.value_or(QString()).trimmed();
    const QString end = endTime.value_or(QString()).trimmed();
    // With a fixed width, text order is time order: "09:30" sorts before "10:00". Equal times are
    // refused, and so is a block over midnight such as "22:00" to "02:00". The latest possible end
    // is "23:59".
    if (!isClockText(start) || !isClockText(end) || start >= end)
        throw DeskStateException(appointments_texts::kInvalidExceptionRange);
    block.startTime = start;
    block.endTime = end;
    return block;
}

QStringList checkedBulkShiftIds(const BulkShiftRequest &request)
{
    QStringList ids;
    for (const QString &id : request.appointmentIds) {
        const QString trimmed = id.trimmed();
        // Repeats are compared after trimming: " a", "b", "a" gives "a", "b".
        if (!trimmed.isEmpty() && !ids.contains(trimmed))
            ids << trimmed;
    }
    if (ids.isEmpty())
        throw DeskStateException(appointments_texts::kBulkShiftNoAppointments);
    // Only zero is refused; a negative shift passes.
    if (request.shiftMinutes == 0)
        throw DeskStateException(appointments_texts::kBulkShiftZero);
    if (request.reason.trimmed().isEmpty())
        throw DeskStateException(appointments_texts::kBulkShiftNoReason);
    return ids;
}

json::Json silentNotificationOptions()
{
    // The same two keys bulkShiftBody writes under notification_options, so a renamed key has to
    // change in both places.
    return json::Json{{"notify_patients", false}, {"notify_therapists", false}};
}

json::Json bulkShiftBody(const QStringList &appointmentIds,
                         bool notifyPatients,
                         bool notifyTherapists,
                         const QString &reason,
                         int shiftMinutes,
                         const std::optional<QString> &overrideConflictId,
                         const std::optional<QString> &overrideReason)
{
    json::Json ids = json::Json::array();
    for (const QString &id : appointmentIds)
        ids.push_back(json::utf8(id));
    json::Json body = json::Json::object();
    body["appointment_ids"] = std::move(ids);
    body["shift_minutes"] = shiftMinutes;
    // Trimmed here because checkedBulkShiftIds only tests that the reason is not blank and does
    // not return a cleaned one.
    body["reason"] = json::utf8(reason.trimmed());
    body["notification_options"]
        = json::Json{{"notify_patients", notifyPatients}, {"notify_therapists", notifyTherapists}};
    // The override exists only with a conflict id. An override reason without an id is left out,
    // and an id without a reason is sent without the reason key.
    if (const auto conflictId = trimmedOrNone(overrideConflictId)) {
        json::Json override
            = json::Json{{"enabled", true}, {"conflict_id", json::utf8(*conflictId)}};
        if (const auto why = trimmedOrNone(overrideReason))
            override["reason"] = json::utf8(*why);
        body["override"] = std::move(override);
    }
    return body;
}

QString bookingUndoTitle(const QString &patientName, QDate day, QTime time)
{
    const QString name = patientName.trimmed();
    // A blank name takes a text of its own, so no gap is left between prefix and suffix.
    const QString booked = name.isEmpty() ? appointments_texts::kBookedUndoNoName
                                          : appointments_texts::kBookedUndoPrefix + name
                                                + appointments_texts::kBookedUndoSuffix;
    // The time is first written as 24-hour text, then its digits are made Persian.
    return booked + jalaliDayLabel(day) + appointments_texts::kBookedUndoAt
           + PersianNumerals::toPersian(time.toString(QStringLiteral("HH:mm")));
}

}  // namespace navira
