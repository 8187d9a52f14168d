/*
 * Sorts a day's appointments into overdue and unpaid lists and counts the decided ones in a single
 * pass. Each test asks the stored status first and turns to the workspace status only when the
 * stored one is empty or unknown, so one appointment is judged by the same source throughout.
 */
#include "features/appointments/domain/day_attention.h"

#include "core/domain/appointment_status_ui.h"

namespace navira {

namespace {

std::optional<AppointmentStatusUi> parsedStatus(const AppointmentDemo &appointment)
{
    if (appointment.rawStatus.isEmpty())
        return std::nullopt;
    return parseAppointmentStatus(appointment.rawStatus);
}

bool isCompleted(const AppointmentDemo &appointment)
{
    if (const auto parsed = parsedStatus(appointment))
        return *parsed == AppointmentStatusUi::completed;
    return appointment.status == AppointmentStatusDemo::done;
}

}  // namespace

bool appointmentIsActive(const AppointmentDemo &appointment)
{
    if (const auto parsed = parsedStatus(appointment))
        return *parsed == AppointmentStatusUi::scheduled
               || *parsed == AppointmentStatusUi::confirmed;
    return appointment.status == AppointmentStatusDemo::confirmed;
}

bool appointmentIsDecided(const AppointmentDemo &appointment)
{
    if (const auto parsed = parsedStatus(appointment))
        return isCancelled(*parsed) || *parsed == AppointmentStatusUi::completed
               || *parsed == AppointmentStatusUi::noShow;
    return appointment.status != AppointmentStatusDemo::confirmed;
}

DayAttention DayAttention::of(const std::vector<AppointmentDemo> &appointments, Instant now)
{
    DayAttention attention;
    for (const AppointmentDemo &appointment : appointments) {
        if (appointmentIsActive(appointment)) {
            const std::optional<Instant> end = appointment.endInstant();
            // An appointment without an end is never overdue, and one ending exactly at `now` is
            // not overdue yet.
            if (end && *end < now)
                attention.overdue.push_back(appointment);
        }
        if (isCompleted(appointment) && appointment.payment != PaymentStateDemo::paid)
            attention.unpaid.push_back(appointment);
        if (appointmentIsDecided(appointment))
            ++attention.decided;
    }
    // Rescheduled and refunded appointments count here but not in `decided`, so the total can
    // exceed decided plus active.
    attention.total = int(appointments.size());
    return attention;
}

}  // namespace navira
