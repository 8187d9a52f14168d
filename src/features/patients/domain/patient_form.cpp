/*
 * Moves a patient's fields between the form and the data behind it. A draft is filled from a
 * listed patient with fromItem, edited as plain text, then either read whole by toInput for
 * registration or compared with the same listed patient by patientEditDiff. The comparison must
 * undo the defaults that fromItem fills in, otherwise opening and saving an untouched form would
 * count as a change.
 */
#include "features/patients/domain/patient_form.h"

#include "core/l10n/phone_format.h"
#include "features/patients/patients_texts.h"

namespace navira {

namespace {

// Blank text becomes none, so an optional field left empty is told apart from one that was filled.
std::optional<QString> trimmedOrNone(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// The trimmed text when it differs from the trimmed stored value (none counting as empty).
std::optional<QString> changedText(const QString &typed, const std::optional<QString> &stored)
{
    // Both sides are trimmed, so added spaces are no change. Clearing a stored note returns the
    // empty text, not none, and that is what carries the clearing to the payload.
    const QString trimmed = typed.trimmed();
    if (trimmed == stored.value_or(QString()).trimmed())
        return std::nullopt;
    return trimmed;
}

}  // namespace

PatientRegistrationInput PatientFormDraft::toInput(
    const std::optional<QString> &therapistId, const std::optional<QString> &therapistName) const
{
    PatientRegistrationInput input;
    input.firstName = firstName.trimmed();
    input.lastName = lastName.trimmed();
    input.phone = phone.trimmed();
    input.nationalId = trimmedOrNone(nationalId);
    input.fileNumber = trimmedOrNone(fileNumber);
    input.guardianName = trimmedOrNone(guardianName);
    input.guardianPhone = trimmedOrNone(guardianPhone);
    input.referralNote = trimmedOrNone(referralNote);
    input.notes = trimmedOrNone(notes);
    input.childBirthDate = parseBirthDateInput(birthDate);
    // An empty choice falls back to the same source a new draft starts with.
    input.referralSource = referralSource.isEmpty() ? QStringLiteral("WALK_IN") : referralSource;
    input.gender = gender;
    input.isMinor = isMinor;
    input.primaryTherapistProfileId = therapistId;
    input.primaryTherapistName = therapistName;
    return input;
}

PatientFormDraft PatientFormDraft::fromItem(const PatientListItem &item)
{
    PatientFormDraft draft;
    draft.firstName = item.firstName;
    draft.lastName = item.lastName;
    draft.fileNumber = item.fileNumber;
    draft.referralNote = item.referralNote.value_or(QString());
    // patientEditDiff compares the notes with this same preview, so the two must keep using one
    // field.
    draft.notes = item.notesPreview.value_or(QString());
    draft.referralSource = item.referralSource.value_or(QStringLiteral("WALK_IN"));
    if (draft.referralSource.trimmed().isEmpty())
        draft.referralSource = QStringLiteral("WALK_IN");
    draft.isMinor = item.isMinor;
    draft.birthDate = formatBirthDateInput(item.childBirthDate);
    return draft;
}

std::optional<QString> patientMobileRule(const QString &value)
{
    const QString trimmed = value.trimmed();
    // A blank mobile is refused too, with the same message as an unreadable one.
    if (!trimmed.isEmpty() && PhoneFormat::isPhone(trimmed))
        return std::nullopt;
    return QString::fromUtf8(patients_texts::kMobileInvalid);
}

PatientEditInput patientEditDiff(const PatientFormDraft &draft,
                                 const std::optional<QString> &therapistId,
                                 const PatientListItem &item)
{
    PatientEditInput edit;
    const auto changed = [](const QString &typed, const QString &stored) -> std::optional<QString> {
        const QString trimmed = typed.trimmed();
        if (trimmed == stored.trimmed())
            return std::nullopt;
        return trimmed;
    };
    edit.firstName = changed(draft.firstName, item.firstName);
    edit.lastName = changed(draft.lastName, item.lastName);
    edit.fileNumber = changed(draft.fileNumber, item.fileNumber);
    // The choice of no therapist becomes the empty text, since none in the edit means unchanged.
    if (therapistId != item.primaryTherapistProfileId)
        edit.primaryTherapistProfileId = therapistId.value_or(QString());
    if (draft.isMinor != item.isMinor)
        edit.isMinor = draft.isMinor;
    // As the form read it: a blank stored source shows as a walk-in, and is no change.
    QString storedSource = item.referralSource.value_or(QString());
    if (storedSource.trimmed().isEmpty())
        storedSource = QStringLiteral("WALK_IN");
    // Compared untrimmed because fromItem copies a stored source that is not blank as it stands,
    // spaces included.
    if (draft.referralSource != storedSource)
        edit.referralSource = draft.referralSource;
    edit.referralNote = changedText(draft.referralNote, item.referralNote);
    edit.notes = changedText(draft.notes, item.notesPreview);
    const std::optional<QDate> read = parseBirthDateInput(draft.birthDate);
    // A blank or unreadable date is none here and so never counts as a change. A readable one
    // counts when no date is stored or the stored one differs.
    if (read && (!item.childBirthDate || *read != *item.childBirthDate))
        edit.childBirthDate = read;
    return edit;
}

}  // namespace navira
