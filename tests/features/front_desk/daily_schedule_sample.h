/*
 * Builds a fixed list of appointments and therapist names and passes them through
 * dailyScheduleHtml() to get a page. sampleAppointment() fills in an ordinary entry, and
 * sampleDailyAppointments() combines such entries into the hard cases. The values are constants,
 * so the tests that share them start from the same input.
 */
#pragma once

// One clinic day's schedule with the awkward cases a printout meets: names with markup
// characters, a therapist missing from the names, rows out of order, an unreadable end, an
// unknown status. Shared by the page's golden test and the browser print test.

#include "features/front_desk/domain/daily_schedule_page.h"

#include <QStringList>

namespace navira::testing {

inline AppointmentDemo sampleAppointment(const char *therapist,
                                         const char *start,
                                         const QString &patient,
                                         const char *status)
{
    AppointmentDemo a;
    // The start is part of the id, so each sample needs a start of its own.
    a.id = QStringLiteral("apt-") + QString::fromLatin1(start);
    a.therapistId = QString::fromLatin1(therapist);
    a.startAt = QString::fromLatin1(start);
    a.patientName = patient;
    // Characters 11 and 12 of the start are its UTC hour: "2026-03-01T07:00:00.000Z" gives "F-07".
    a.fileNumber = QStringLiteral("F-") + QString::fromLatin1(start).mid(11, 2);
    a.sessionGoal = QStringLiteral("گفتاردرمانی");
    a.rawStatus = QString::fromLatin1(status);
    a.durationMin = 30;
    return a;
}

inline std::vector<AppointmentDemo> sampleDailyAppointments()
{
    AppointmentDemo unreadableEnd = sampleAppointment(
        "t-ahmadi", "2026-03-01T05:30:00.000Z", QStringLiteral("علی رضایی"), "CONFIRMED");
    // With an end that cannot be parsed and a duration of 0, neither field gives this row a
    // length.
    unreadableEnd.endAt = QStringLiteral("not a time");
    unreadableEnd.durationMin = 0;
    unreadableEnd.payment = PaymentStateDemo::paid;
    // The starts run 07:00, 05:30, 06:00, 08:00, 09:15, so the list is not in time order.
    return {
        sampleAppointment("t-ahmadi",
                          "2026-03-01T07:00:00.000Z",
                          QStringLiteral("<b>سارا</b> & \"مینا\" '"),
                          "SCHEDULED"),
        unreadableEnd,
        sampleAppointment(
            "t-script", "2026-03-01T06:00:00.000Z", QStringLiteral("نگار کریمی"), "STRANGE_CODE"),
        sampleAppointment("t-unnamed",
                          "2026-03-01T08:00:00.000Z",
                          QStringLiteral("حسین مرادی"),
                          "CANCELLED_BY_PATIENT"),
        sampleAppointment("t-ahmadi", "2026-03-01T09:15:00.000Z", QStringLiteral("مریم صادقی"), ""),
    };
}

// "t-unnamed" has an appointment but no entry here; keep it out, or that case is lost.
inline std::map<QString, QString> sampleTherapistNames()
{
    return {{QStringLiteral("t-ahmadi"), QStringLiteral("دکتر احمدی")},
            {QStringLiteral("t-script"), QStringLiteral("دکتر <script>")}};
}

inline QString sampleDailyScheduleHtml()
{
    return dailyScheduleHtml(sampleDailyAppointments(),
                             QStringLiteral("Asia/Tehran"),
                             QDate(2026, 3, 1),
                             QStringLiteral("شعبه & مرکز"),
                             sampleTherapistNames());
}

}  // namespace navira::testing
