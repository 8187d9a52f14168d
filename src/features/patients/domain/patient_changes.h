#pragma once

#include "foundation/json/json.h"
#include "foundation/time/instant.h"

#include <QDate>
#include <QString>

#include <array>
#include <optional>

namespace navira {

// What the edit panel changed: each field is none when it was left as it was. The mobile and
// the national identity number are not editable at the desk.
struct PatientEditInput
{
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    // The empty text when the field was cleared (which is not sent).
    std::optional<QString> fileNumber;
    // The empty text clears the therapist.
    std::optional<QString> primaryTherapistProfileId;
    std::optional<bool> isMinor;
    std::optional<QDate> childBirthDate;
    std::optional<QString> referralSource;
    // The empty text clears it.
    std::optional<QString> referralNote;
    std::optional<QString> notes;

    bool operator==(const PatientEditInput &) const = default;
};

// The UpdatePatient payload, keys in the server's order; empty when nothing is to be sent.
json::Json cleanUpdatePatientPayload(const PatientEditInput &input);

// How a call with the patient went, in the dialog's order.
enum class PatientCallOutcome { reached, noAnswer, voicemail, wrongNumber, callbackRequested };

inline constexpr std::array<PatientCallOutcome, 5> kPatientCallOutcomes = {
    PatientCallOutcome::reached,
    PatientCallOutcome::noAnswer,
    PatientCallOutcome::voicemail,
    PatientCallOutcome::wrongNumber,
    PatientCallOutcome::callbackRequested,
};

// "REACHED", "NO_ANSWER", "VOICEMAIL", "WRONG_NUMBER", "CALLBACK_REQUESTED": stored and sent.
QString patientCallOutcomeCode(PatientCallOutcome outcome);
QString patientCallOutcomeLabel(PatientCallOutcome outcome);

// One call as the call dialog logs it.
struct PatientCallInput
{
    PatientCallOutcome outcome = PatientCallOutcome::reached;
    QString note;
    // Seconds; 0 is stored but not sent, a negative duration is refused.
    std::optional<qint64> durationSec;
    std::optional<Instant> followUpAt;
    QString followUpNote;

    bool operator==(const PatientCallInput &) const = default;
};

}  // namespace navira
