#pragma once

// The rules of a walk-in: the person's fields as the first step collects them and what
// registration gets of them, the patient the booking is made for (the stored patient's name and
// child flag when an existing patient with that mobile was reused), and the booking itself,
// which waits for the registration it stands on.

#include "features/appointments/domain/appointment_changes.h"
#include "features/appointments/domain/patient_option.h"
#include "features/patients/domain/patient_registration.h"
#include "features/schedule/domain/booking_time_selection.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace navira {

// The walk-in's patient fields as typed.
struct WalkInPatientFields
{
    QString firstName;
    QString lastName;
    QString phone;
    QString nationalId;
    QString fileNumber;
    QString birthDate;
    QString guardianName;
    QString guardianPhone;
    QString referralNote;
    QString notes;
    QString referralSource = QStringLiteral("WALK_IN");
    std::optional<QString> gender;
    bool isMinor = false;

    bool operator==(const WalkInPatientFields &) const = default;
};

// What registration gets: texts trimmed, blanks none, the birth date read from the digits of
// any set, guardians only for a child, no primary therapist.
PatientRegistrationInput walkInRegistrationInput(const WalkInPatientFields &fields);

// The mobile field's rule: none for a phone number written in Persian, Arabic-Indic or ASCII
// digits, else the message (also for a blank mobile: a walk-in is found again by it).
std::optional<QString> walkInMobileError(const QString &typed);

// The patient the booking is for, once registration answered.
struct WalkInPatient
{
    PatientOption patient;
    // The registration's action, which the booking must wait for; empty when nothing was
    // queued for this walk-in (an existing patient was reused).
    QString registrationActionId;
    // A reused patient's own registration that has not reached the server yet (registered on
    // this workstation a moment ago); the booking waits for it too.
    QStringList waitingRegistrationIds;
    bool reused = false;

    bool operator==(const WalkInPatient &) const = default;
};

// A new patient carries the typed name and child flag; a reused one the stored patient's
// (`stored`), so the booking never renames an existing patient after what was typed. When the
// stored row cannot be read the typed values stand.
WalkInPatient walkInPatientOf(const PatientRegistrationResult &result,
                              const PatientRegistrationInput &typed,
                              const std::optional<PatientOption> &stored,
                              const QStringList &waitingRegistrations = {});

// The actions the booking waits for: this walk-in's registration, else a reused patient's
// registration still on its way; none for a patient the server already has.
QStringList walkInDependencies(const WalkInPatient &patient);

// The choices of the booking step.
struct WalkInBookingChoice
{
    QString therapistId;
    QString type = QStringLiteral("IN_PERSON");
    bool isEvaluation = true;
    QString notes;
    BookingTimeSelection time;
};

// The walk-in's appointment: no base price (the tariff is applied when it syncs), the note
// trimmed (blank none), and a dependency on every action in `dependsOn` that is not empty.
// Throws TimeFormatException for a wall time the clinic's zone skips.
AppointmentBooking walkInBookingOf(const WalkInPatient &patient,
                                   const WalkInBookingChoice &choice,
                                   const QStringList &dependsOn);

// The chip label of a type: "حضوری", "آنلاین", "تلفنی", "در منزل", "جلسه گروهی"; any other
// code as it stands.
QString walkInTypeLabel(const QString &type);

}  // namespace navira
