#pragma once

// The patient status and age badges of the patients list and the patient panel.

#include "core/widgets/desk_skeleton.h"

#include <QString>

class QWidget;

namespace navira {

// The status's label in its colour role (active success, on hold warning, discharged and
// archived neutral, terminated error); "نامشخص" in the neutral role for an unknown code.
DeskBadge::Look patientStatusBadgeLook(const QString &statusCode, const QWidget *context);
// "کودک" in the info role for a minor, else "بزرگسال" in the neutral role.
DeskBadge::Look patientAgeBadgeLook(bool isMinor, const QWidget *context);

DeskBadge *makePatientStatusBadge(const QString &statusCode, QWidget *parent);
DeskBadge *makePatientAgeBadge(bool isMinor, QWidget *parent);

}  // namespace navira
