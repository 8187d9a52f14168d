#pragma once

#include "foundation/json/json.h"
#include "foundation/time/instant.h"

#include <QDate>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <span>

namespace navira {

// What the patient form hands to registration; texts as typed and trimmed.
struct PatientRegistrationInput
{
    QString firstName;
    QString lastName;
    // The mobile as typed; may be empty.
    QString phone;
    bool isMinor = false;
    std::optional<QDate> childBirthDate;
    // "FEMALE", "MALE" or "PREFER_NOT_TO_SAY".
    std::optional<QString> gender;
    std::optional<QString> nationalId;
    std::optional<QString> fileNumber;
    QString referralSource = QStringLiteral("WALK_IN");
    std::optional<QString> referralNote;
    std::optional<QString> notes;
    std::optional<QString> primaryTherapistProfileId;
    // A display copy of the therapist's name, kept on the row until the server's copy arrives.
    std::optional<QString> primaryTherapistName;
    std::optional<QString> guardianName;
    std::optional<QString> guardianPhone;

    bool operator==(const PatientRegistrationInput &) const = default;
};

struct PatientRegistrationResult
{
    QString patientId;
    // Empty when an existing patient was reused.
    QString actionId;
    QString fileNumber;
    bool reusedExisting = false;

    bool operator==(const PatientRegistrationResult &) const = default;
};

// An active patient of the clinic that already holds a mobile number.
struct ExistingPatientMatch
{
    QString id;
    QString fileNumber;

    bool operator==(const ExistingPatientMatch &) const = default;
};

struct PatientReferralSource
{
    const char *code;
    const char *label;
};

// The referral sources the form offers, in its order.
std::span<const PatientReferralSource> patientReferralSources();
// The Persian label of a referral code; a code outside the table is its own label.
QString patientReferralLabelFa(const QString &code);

// A national identity number as stored in the search text and sent: ASCII digits, no white
// space or hyphens. None gives the empty text.
QString normalizeNationalIdInput(const std::optional<QString> &text);

// The mobile as stored, looked up and sent: E.164 when it reads as a phone number, else its
// normalised text (possibly empty).
QString normalizePatientPhone(const QString &typed);

// First and last name joined by one space, trimmed as a whole.
QString patientDisplayName(const QString &firstName, const QString &lastName);

// The patient's search text: the search key with digit variants of the display name, the
// mobile, the file number and the national identity number, blank parts left out. Registration
// and every edit build it here, so a patient stays findable by each of them.
QString patientSearchText(const QString &displayName,
                          const QString &phone,
                          const QString &fileNumber,
                          const QString &nationalId);

// The national identity number a stored search text was built with, read back by taking away
// the parts the row itself holds; empty when the text holds none (a server copy never does) or
// was not built from these parts.
QString nationalIdOfSearchText(const QString &searchText,
                               const QString &displayName,
                               const QString &phone,
                               const QString &fileNumber);

// The local file number of a patient registered without one: "W-" and the first ten hex digits
// of its identifier. Never sent: the server numbers the patient itself.
QString patientPlaceholderFileNumber(const QString &patientId);

// The guardian summary stored on the row: one guardian for a minor with a name or a phone,
// else "[]".
QString patientGuardianSummaryJson(const PatientRegistrationInput &input);

// The CreatePatient payload, keys in the server's order.
json::Json cleanCreatePatientPayload(const PatientRegistrationInput &input);

// A birth date as typed: three runs of digits (Persian, Arabic-Indic or ASCII) as year, month
// and day; a year below 1500 is Jalali. None when it does not read as a real date.
std::optional<QDate> parseBirthDateInput(const QString &text);
// The birth-date field's rule: none when valid (a blank text is), else the message. `now` is
// seen in the clinic's zone.
std::optional<QString> validateBirthDateInput(const std::optional<QString> &text,
                                              Instant now,
                                              const QTimeZone &clinicZone);
// The Jalali "YYYY/MM/DD" (ASCII digits) of a birth date; empty for none.
QString formatBirthDateInput(const std::optional<QDate> &date);

// Birth dates are stored as the instant their day starts in the workstation's local time, as
// the server's dates are read; these two move between the date and that instant.
Instant birthDateInstant(QDate date);
QDate birthDateOf(Instant stored);

}  // namespace navira
