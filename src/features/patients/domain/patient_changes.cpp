/*
 * Builds the JSON object sent for a patient edit, and maps a call's outcome to its stored code and
 * its Persian label. The payload is filled in a fixed order, and a field that is none adds no key.
 * What a blank text does depends on the field: it is left out, sent as null, or sent as an empty
 * string.
 */
#include "features/patients/domain/patient_changes.h"

#include "features/patients/patients_texts.h"

namespace navira {

json::Json cleanUpdatePatientPayload(const PatientEditInput &input)
{
    json::Json payload = json::Json::object();
    // A blank value adds no key at all, so clearing a name or the file number sends nothing for
    // it.
    const auto putWhenNotBlank = [&payload](const char *key, const std::optional<QString> &value) {
        if (value && !value->trimmed().isEmpty())
            payload[key] = value->trimmed().toStdString();
    };
    putWhenNotBlank("first_name", input.firstName);
    putWhenNotBlank("last_name", input.lastName);
    putWhenNotBlank("file_number", input.fileNumber);
    // None leaves the therapist as stored, while a blank id is sent as JSON null, which clears it.
    if (input.primaryTherapistProfileId) {
        const QString id = input.primaryTherapistProfileId->trimmed();
        payload["primary_therapist_profile_id"]
            = id.isEmpty() ? json::Json(nullptr) : json::Json(id.toStdString());
    }
    if (input.isMinor)
        payload["is_minor"] = *input.isMinor;
    if (input.childBirthDate && input.childBirthDate->isValid())
        payload["child_birth_date"] = input.childBirthDate->toString(Qt::ISODate).toStdString();
    putWhenNotBlank("referral_source", input.referralSource);
    // Unlike the texts above, a blank note is still sent: "  " becomes "", so an emptied note
    // reaches the server.
    if (input.referralNote)
        payload["referral_note"] = input.referralNote->trimmed().toStdString();
    if (input.notes)
        payload["notes"] = input.notes->trimmed().toStdString();
    return payload;
}

QString patientCallOutcomeCode(PatientCallOutcome outcome)
{
    switch (outcome) {
        case PatientCallOutcome::reached:
            return QStringLiteral("REACHED");
        case PatientCallOutcome::noAnswer:
            return QStringLiteral("NO_ANSWER");
        case PatientCallOutcome::voicemail:
            return QStringLiteral("VOICEMAIL");
        case PatientCallOutcome::wrongNumber:
            return QStringLiteral("WRONG_NUMBER");
        case PatientCallOutcome::callbackRequested:
            return QStringLiteral("CALLBACK_REQUESTED");
    }
    // Without a default case a compiler can warn when a new outcome has no code here.
    return QString();
}

QString patientCallOutcomeLabel(PatientCallOutcome outcome)
{
    using namespace patients_texts;
    switch (outcome) {
        case PatientCallOutcome::reached:
            return QString::fromUtf8(kCallReached);
        case PatientCallOutcome::noAnswer:
            return QString::fromUtf8(kCallNoAnswer);
        case PatientCallOutcome::voicemail:
            return QString::fromUtf8(kCallVoicemail);
        case PatientCallOutcome::wrongNumber:
            return QString::fromUtf8(kCallWrongNumber);
        case PatientCallOutcome::callbackRequested:
            return QString::fromUtf8(kCallCallbackRequested);
    }
    return QString();
}

}  // namespace navira
