/*
 * Builds the inputs of a close-out report by hand, with no database or screen, for tests to pass
 * to ShiftCloseoutReport::of. Small builders make one instant, appointment, payment or note, and
 * two functions combine them into whole days. The troubled day starts as a copy of the quiet one
 * and replaces what differs, so a change to the quiet day's date, zone, clinic name, clock or sync
 * label reaches the troubled day's tests too.
 */
#pragma once

// Close-out reports for the tests: a quiet settled day, and a troubled one with payments still
// unsent, open appointments, a conflict, a rejected action and notes holding markup characters.

#include "features/front_desk/daily_schedule_sample.h"
#include "features/shift_closeout/domain/shift_closeout_report.h"

namespace navira::testing {

// The text must be a valid ISO instant, because the parse result is dereferenced unchecked.
inline Instant closeoutAt(const char *iso)
{
    return *Instant::parseIso(QString::fromLatin1(iso));
}

inline AppointmentDemo closeoutAppointment(const char *start,
                                           const QString &patient,
                                           const char *status,
                                           PaymentStateDemo payment = PaymentStateDemo::unpaid)
{
    AppointmentDemo appointment = sampleAppointment("t-1", start, patient, status);
    appointment.payment = payment;
    return appointment;
}

inline PaymentListItem closeoutPayment(
    const char *id, qint64 amount, const char *method, PaymentSaveKind kind, qint64 credit = 0)
{
    PaymentListItem item;
    item.id = QString::fromLatin1(id);
    item.amount = amount;
    item.creditAmount = credit;
    item.method = QString::fromLatin1(method);
    item.receivedAt = closeoutAt("2026-03-01T06:00:00Z");
    item.saveState.kind = kind;
    return item;
}

// The id comes from the body's first three characters, so notes in one list need different
// beginnings. The body is kept untrimmed.
inline DayNote closeoutNote(const QString &body)
{
    return {QStringLiteral("n-") + body.left(3), body, kDayNoteVisibleToBranch};
}

// Everything done and paid, nothing queued.
inline CloseoutInputs quietCloseoutInputs()
{
    CloseoutInputs inputs;
    inputs.day = QDate(2026, 3, 1);
    inputs.timeZone = QStringLiteral("Asia/Tehran");
    inputs.clinicName = QStringLiteral("کلینیک گفتاردرمانی آوا");
    // 18:00 in Tehran (UTC+3:30). Appointments are past or future against this: 07:00Z has
    // started, 16:00Z has not.
    inputs.now = closeoutAt("2026-03-01T14:30:00Z");
    inputs.lastSyncLabel = QStringLiteral("\u2066۱۴۰۴/۱۲/۱۰ - ۱۷:۵۵\u2069");
    inputs.appointments = {closeoutAppointment("2026-03-01T06:00:00.000Z",
                                               QStringLiteral("مریم احمدی"),
                                               "COMPLETED",
                                               PaymentStateDemo::paid)};
    inputs.payments = {closeoutPayment("p-1", 1'250'000, "CARD_TERMINAL", PaymentSaveKind::synced)};
    return inputs;
}

inline CloseoutInputs troubledCloseoutInputs()
{
    CloseoutInputs inputs = quietCloseoutInputs();
    inputs.locationName = QStringLiteral("شعبهٔ ونک");
    inputs.operatorName = QStringLiteral("سارا <کریمی>");
    inputs.appointments = {
        closeoutAppointment(
            "2026-03-01T05:30:00.000Z", QStringLiteral("علی & <رضایی>"), "CONFIRMED"),
        closeoutAppointment("2026-03-01T07:00:00.000Z", QStringLiteral("نرگس صالحی"), "COMPLETED"),
        closeoutAppointment("2026-03-01T16:00:00.000Z", QStringLiteral("کاوه شریفی"), "SCHEDULED"),
    };
    // The printed total is expected to be 1,750,000: 1,250,000 less 250,000 credit, plus 450,000
    // and 300,000 in cash. The 800,000 under review stays out of it, yet counts among the three
    // unsynced receipts.
    inputs.payments = {
        closeoutPayment("p-1", 1'250'000, "CARD_TERMINAL", PaymentSaveKind::synced, 250'000),
        closeoutPayment("p-2", 450'000, "CASH", PaymentSaveKind::pending),
        closeoutPayment("p-3", 300'000, "CASH", PaymentSaveKind::pending),
        closeoutPayment("p-4", 800'000, "TRANSFER", PaymentSaveKind::needsReview),
    };
    inputs.notes = {closeoutNote(QStringLiteral("  کلید اتاق ۳ نزد نگهبان است  ")),
                    closeoutNote(QStringLiteral("   ")),
                    closeoutNote(QStringLiteral("قبض &amp; <b>برق</b>"))};
    // These counts are set by hand and do not follow from the payments above, so a test can change
    // either alone.
    inputs.queuedCount = 2;
    inputs.conflictCount = 1;
    inputs.rejectedCount = 1;
    return inputs;
}

}  // namespace navira::testing
