/*
 * Turns a patient's status code, or whether they are a minor, into the look of a badge, and builds
 * badges from it. The look functions choose a label and a colour role, a shared helper resolves
 * the role to colours for light or dark mode, and the make functions wrap the result in a widget.
 */
#include "features/patients/presentation/patient_badges.h"

#include "core/domain/patient_status_ui.h"
#include "core/theme/desk_colors.h"
#include "features/patients/patients_texts.h"

namespace navira {

namespace {

DeskBadge::Look badgeLookOf(const QString &label, StatusColorRole role, const QWidget *context)
{
    const StatusTone tone = statusToneFor(role, isDarkMode(context));
    DeskBadge::Look look;
    look.label = label;
    look.color = QColor::fromRgba(tone.foreground);
    look.background = QColor::fromRgba(tone.background);
    return look;
}

}  // namespace

DeskBadge::Look patientStatusBadgeLook(const QString &statusCode, const QWidget *context)
{
    // An unknown code becomes an empty optional, which both lookups below accept, so it needs no
    // branch here.
    const std::optional<PatientStatusUi> status = parsePatientStatus(statusCode);
    return badgeLookOf(patientStatusLabel(status), patientStatusColorRole(status), context);
}

DeskBadge::Look patientAgeBadgeLook(bool isMinor, const QWidget *context)
{
    return badgeLookOf(QString::fromUtf8(isMinor ? patients_texts::kMinor : patients_texts::kAdult),
                       isMinor ? StatusColorRole::info : StatusColorRole::neutral,
                       context);
}

DeskBadge *makePatientStatusBadge(const QString &statusCode, QWidget *parent)
{
    return new DeskBadge(patientStatusBadgeLook(statusCode, parent), parent);
}

DeskBadge *makePatientAgeBadge(bool isMinor, QWidget *parent)
{
    return new DeskBadge(patientAgeBadgeLook(isMinor, parent), parent);
}

}  // namespace navira
