#pragma once

#include "core/domain/status_color_role.h"

#include <QString>

#include <array>
#include <optional>

namespace navira {

// The server's appointment statuses in their fixed order.
enum class AppointmentStatusUi {
    scheduled,
    confirmed,
    completed,
    noShow,
    cancelledByPatient,
    cancelledByTherapist,
    cancelledByClinic,
    rescheduled,
    refunded,
};

inline constexpr std::array kAllAppointmentStatuses = {
    AppointmentStatusUi::scheduled,
    AppointmentStatusUi::confirmed,
    AppointmentStatusUi::completed,
    AppointmentStatusUi::noShow,
    AppointmentStatusUi::cancelledByPatient,
    AppointmentStatusUi::cancelledByTherapist,
    AppointmentStatusUi::cancelledByClinic,
    AppointmentStatusUi::rescheduled,
    AppointmentStatusUi::refunded,
};

// The status whose server code equals the text exactly (case-sensitive); none otherwise.
std::optional<AppointmentStatusUi> parseAppointmentStatus(const QString &code);
std::optional<AppointmentStatusUi> parseAppointmentStatus(const std::optional<QString> &code);

// The Persian word for any status code a record may carry: an appointment status's label, else
// the word of another record's status (booked, checked in, cancelled, settled, void, issued; the
// code upper-cased), else "نامشخص". The desk shows this and never the code.
QString statusCodeLabel(const QString &code);

// The server code, e.g. "NO_SHOW".
QString codeOf(AppointmentStatusUi status);
// The Persian word shown for the status.
QString labelOf(AppointmentStatusUi status);
StatusColorRole colorRoleOf(AppointmentStatusUi status);
// One of the three CANCELLED_BY_* statuses.
bool isCancelled(AppointmentStatusUi status);
// The appointment has ended: every status except scheduled and confirmed.
bool isTerminal(AppointmentStatusUi status);
inline StatusTone toneOf(AppointmentStatusUi status, bool dark)
{
    return statusToneFor(colorRoleOf(status), dark);
}

}  // namespace navira
