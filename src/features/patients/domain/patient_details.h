#pragma once

// How the patient panel and the call dialog read a patient's stored values: the guardians of
// the summary JSON, the initials of the avatar, the referral line, a call's duration and the
// follow-up's instant.

#include "features/patients/domain/patient_list.h"
#include "foundation/time/instant.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

namespace navira {

// The Persian label of a guardian relation code; none for a text that is not one of the codes.
std::optional<QString> guardianRelationLabel(const QString &code);

// One line per guardian of the stored summary: "name، relation", or whichever of the two is
// there. A blank text, a text that is not JSON, JSON that is not an array and elements that
// are not objects (or hold neither) give no line.
QStringList patientGuardianLines(const QString &summaryJson);

// The first user-perceived character of the trimmed first name and of the trimmed last name;
// "؟" when both are blank.
QString patientInitials(const QString &firstName, const QString &lastName);

// The referral as the panel shows it: the label of the code (the code itself without one), else
// the server's label; and the trimmed note. Neither: no label and an empty note.
struct PatientReferralShown
{
    std::optional<QString> label;
    QString note;

    bool operator==(const PatientReferralShown &) const = default;
};
PatientReferralShown patientReferralShown(const PatientListItem &item);

// The call dialog's duration field in seconds: a whole number of minutes of at least 1, in any
// digit set; none otherwise.
std::optional<qint64> callDurationSeconds(const QString &minutesText);

// 09:00 of `day` in the clinic's zone, the follow-up a picked day stands for.
Instant followUpInstant(QDate day, const QTimeZone &clinicZone);

// The follow-up note's length the server keeps.
inline constexpr int kFollowUpNoteMaxLength = 500;
inline constexpr int kCallNoteMaxLength = 1000;

}  // namespace navira
