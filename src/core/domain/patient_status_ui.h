#pragma once

#include "core/domain/status_color_role.h"

#include <QString>

#include <array>
#include <optional>

namespace navira {

enum class PatientStatusUi { active, onHold, discharged, archived, terminated };

inline constexpr std::array kAllPatientStatuses = {
    PatientStatusUi::active,
    PatientStatusUi::onHold,
    PatientStatusUi::discharged,
    PatientStatusUi::archived,
    PatientStatusUi::terminated,
};

// The status whose server code equals the text exactly; none otherwise.
std::optional<PatientStatusUi> parsePatientStatus(const QString &code);
std::optional<PatientStatusUi> parsePatientStatus(const std::optional<QString> &code);

QString codeOf(PatientStatusUi status);
QString labelOf(PatientStatusUi status);
StatusColorRole colorRoleOf(PatientStatusUi status);
inline StatusTone toneOf(PatientStatusUi status, bool dark)
{
    return statusToneFor(colorRoleOf(status), dark);
}

// What the patient status badge shows for a code that may be unknown: "نامشخص" in the
// neutral role when the code names no status.
QString patientStatusLabel(const std::optional<PatientStatusUi> &status);
StatusColorRole patientStatusColorRole(const std::optional<PatientStatusUi> &status);

}  // namespace navira
