#include "core/domain/appointment_status_ui.h"
#include "core/domain/domain_texts.h"
#include "core/domain/patient_status_ui.h"
#include "core/domain/role_label.h"

namespace navira {

namespace {

struct AppointmentStatusRow
{
    const char *code;
    const QString &label;
    StatusColorRole role;
    bool terminal;
};

// Indexed by AppointmentStatusUi.
const AppointmentStatusRow &appointmentRow(AppointmentStatusUi status)
{
    static const AppointmentStatusRow rows[] = {
        {"SCHEDULED", domain_texts::kScheduled, StatusColorRole::neutral, false},
        {"CONFIRMED", domain_texts::kConfirmed, StatusColorRole::primary, false},
        {"COMPLETED", domain_texts::kCompleted, StatusColorRole::success, true},
        {"NO_SHOW", domain_texts::kNoShow, StatusColorRole::warning, true},
        {"CANCELLED_BY_PATIENT", domain_texts::kCancelledByPatient, StatusColorRole::neutral, true},
        {"CANCELLED_BY_THERAPIST",
         domain_texts::kCancelledByTherapist,
         StatusColorRole::neutral,
         true},
        {"CANCELLED_BY_CLINIC", domain_texts::kCancelledByClinic, StatusColorRole::neutral, true},
        {"RESCHEDULED", domain_texts::kRescheduled, StatusColorRole::neutral, true},
        {"REFUNDED", domain_texts::kRefunded, StatusColorRole::neutral, true},
    };
    return rows[static_cast<int>(status)];
}

struct PatientStatusRow
{
    const char *code;
    const QString &label;
    StatusColorRole role;
};

// Indexed by PatientStatusUi.
const PatientStatusRow &patientRow(PatientStatusUi status)
{
    static const PatientStatusRow rows[] = {
        {"ACTIVE", domain_texts::kPatientActive, StatusColorRole::success},
        {"ON_HOLD", domain_texts::kPatientOnHold, StatusColorRole::warning},
        {"DISCHARGED", domain_texts::kPatientDischarged, StatusColorRole::neutral},
        {"ARCHIVED", domain_texts::kPatientArchived, StatusColorRole::neutral},
        {"TERMINATED", domain_texts::kPatientTerminated, StatusColorRole::error},
    };
    return rows[static_cast<int>(status)];
}

}  // namespace

std::optional<AppointmentStatusUi> parseAppointmentStatus(const QString &code)
{
    for (AppointmentStatusUi status : kAllAppointmentStatuses) {
        if (code == QLatin1String(appointmentRow(status).code))
            return status;
    }
    return std::nullopt;
}

std::optional<AppointmentStatusUi> parseAppointmentStatus(const std::optional<QString> &code)
{
    return code ? parseAppointmentStatus(*code) : std::nullopt;
}

QString codeOf(AppointmentStatusUi status)
{
    return QLatin1String(appointmentRow(status).code);
}

QString labelOf(AppointmentStatusUi status)
{
    return appointmentRow(status).label;
}

StatusColorRole colorRoleOf(AppointmentStatusUi status)
{
    return appointmentRow(status).role;
}

bool isCancelled(AppointmentStatusUi status)
{
    return codeOf(status).startsWith(QLatin1String("CANCELLED"));
}

bool isTerminal(AppointmentStatusUi status)
{
    return appointmentRow(status).terminal;
}

std::optional<PatientStatusUi> parsePatientStatus(const QString &code)
{
    for (PatientStatusUi status : kAllPatientStatuses) {
        if (code == QLatin1String(patientRow(status).code))
            return status;
    }
    return std::nullopt;
}

std::optional<PatientStatusUi> parsePatientStatus(const std::optional<QString> &code)
{
    return code ? parsePatientStatus(*code) : std::nullopt;
}

QString codeOf(PatientStatusUi status)
{
    return QLatin1String(patientRow(status).code);
}

QString labelOf(PatientStatusUi status)
{
    return patientRow(status).label;
}

StatusColorRole colorRoleOf(PatientStatusUi status)
{
    return patientRow(status).role;
}

QString patientStatusLabel(const std::optional<PatientStatusUi> &status)
{
    return status ? labelOf(*status) : domain_texts::kPatientStatusUnknown;
}

StatusColorRole patientStatusColorRole(const std::optional<PatientStatusUi> &status)
{
    return status ? colorRoleOf(*status) : StatusColorRole::neutral;
}

QString roleLabelFa(const QString &role)
{
    const QString upper = role.trimmed().toUpper();
    if (upper.isEmpty())
        return domain_texts::kRoleOperator;
    const struct
    {
        const char *word;
        const QString &label;
    } words[] = {
        {"OWNER", domain_texts::kRoleOwner},
        {"ADMIN", domain_texts::kRoleAdmin},
        {"RECEPTIONIST", domain_texts::kRoleReceptionist},
        {"OPERATOR", domain_texts::kRoleFrontDeskOperator},
        {"THERAPIST", domain_texts::kRoleTherapist},
        {"ACCOUNTANT", domain_texts::kRoleAccountant},
    };
    for (const auto &w : words) {
        if (upper.contains(QLatin1String(w.word)))
            return w.label;
    }
    return domain_texts::kRoleOperator;
}

}  // namespace navira
