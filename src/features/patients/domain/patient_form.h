#pragma once

// The fields of a patient that registration, the edit panel and the walk-in share, and the rules
// the panels apply to them: what is handed to registration, what an edit changed, and what the
// fields refuse.

#include "features/patients/domain/patient_changes.h"
#include "features/patients/domain/patient_list.h"
#include "features/patients/domain/patient_registration.h"

#include <QString>

#include <optional>

namespace navira {

// The editable fields as typed, and three choices. A new draft has empty texts, the referral
// source "WALK_IN", no gender and the minor flag off.
struct PatientFormDraft
{
    QString firstName;
    QString lastName;
    QString phone;
    QString nationalId;
    QString fileNumber;
    QString guardianName;
    QString guardianPhone;
    QString referralNote;
    QString notes;
    QString birthDate;
    QString referralSource = QStringLiteral("WALK_IN");
    // "FEMALE", "MALE" or "PREFER_NOT_TO_SAY".
    std::optional<QString> gender;
    bool isMinor = false;

    // What registration takes: texts trimmed, blank optional texts none, the birth date read
    // from its text (none when blank or unreadable), the therapist as passed.
    PatientRegistrationInput toInput(const std::optional<QString> &therapistId = std::nullopt,
                                     const std::optional<QString> &therapistName
                                     = std::nullopt) const;

    // The edit panel's fields for a listed patient.
    static PatientFormDraft fromItem(const PatientListItem &item);

    bool operator==(const PatientFormDraft &) const = default;
};

// The mobile field's rule: the message unless the trimmed text reads as a phone number (an
// Iranian mobile or E.164 of 7 to 15 digits, in any of the three digit sets).
std::optional<QString> patientMobileRule(const QString &value);

// What the edit panel sends: each field that differs from the listed patient, none for the rest.
// `therapistId` is the panel's choice (none for "no therapist"). A blank birth date leaves the
// stored one; the mobile and the national identity number are never part of an edit.
PatientEditInput patientEditDiff(const PatientFormDraft &draft,
                                 const std::optional<QString> &therapistId,
                                 const PatientListItem &item);

}  // namespace navira
