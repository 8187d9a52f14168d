/*
 * Turns a registration, an edit or a logged call into a desk action: a draft for the outbox, a
 * revert, and a write that changes the mirror when it is run with a connection. Building an action
 * runs no statement. Registration and call logging fix their new row beforehand, while an edit
 * reads the stored patient inside its write, because the display name and search text depend on
 * what is stored at that moment. The phone lookup stands apart from the actions and comes in two
 * forms, one that opens its own read and one for a connection already at hand.
 */
#include "features/patients/data/patient_action_store.h"

#include "core/errors/desk_exception.h"
#include "core/l10n/l10n_texts.h"
#include "core/session/desk_actor_repository.h"
#include "features/patients/patients_texts.h"

namespace navira {

namespace {

using Patients = db::PatientsTable;
using Calls = db::PatientCallsTable;

// Given to each row written here, including the patient a call is logged for. The reverts of an
// edit and of a call name the sync state among their columns, so the earlier one can be put back.
const QString kDirty = QStringLiteral("dirty");

std::optional<QString> trimmedOrNull(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // Blank text and no text end up the same in the mirror: three spaces give null, and a note
    // with spaces around it is kept without them.
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// The key must be present and hold a string, so callers test contains first. A field that may be
// sent as null, such as the therapist's identifier, is not read through here.
QString payloadText(const json::Json &payload, const char *key)
{
    return QString::fromStdString(payload.at(key).get<std::string>());
}

}  // namespace

PatientActionStore::PatientActionStore(std::shared_ptr<db::LocalDatabase> database)
    : m_database(std::move(database))
{}

QCoro::Task<std::optional<ExistingPatientMatch>> PatientActionStore::findActivePatientByPhone(
    QString clinicId, QString phone) const
{
    // The lambda copies both texts because this is not a coroutine: its parameters end when it
    // returns the task, which may be before the read has run.
    return m_database->read([clinicId, phone](sql::Connection &c) {
        return findActivePatientByPhoneIn(c, clinicId, phone);
    });
}

std::optional<ExistingPatientMatch> PatientActionStore::findActivePatientByPhoneIn(
    sql::Connection &c, const QString &clinicId, const QString &phone)
{
    // Without this, an empty phone would match any patient stored with an empty one and report a
    // stranger as already registered.
    if (phone.isEmpty())
        return std::nullopt;
    using W = db::Where<Patients>;
    // The phone is compared as given, so it must already have the form registeredRow stores, that
    // is, after normalizePatientPhone. A patient no longer active can be marked in three separate
    // columns, by status, by the server's deletion time or by the local sync state, and each has
    // to be ruled out.
    const auto row = db::selectOne<Patients>(
        c,
        activeClinicScope<Patients>(Patients::clinicId) && W::eq(Patients::clinicId, clinicId)
            && W::eq(Patients::phone, phone) && W::ne(Patients::status, QStringLiteral("ARCHIVED"))
            && W::isNull(Patients::serverDeletedAt)
            && W::ne(Patients::syncState, QStringLiteral("deleted")));
    if (!row)
        return std::nullopt;
    return ExistingPatientMatch{row->id, row->fileNumber};
}

// Identifier and time come from the caller and nothing is read here, so the row, the draft and the
// revert of one registration refer to the same patient.
db::Patient PatientActionStore::registeredRow(const OutboxDraftScope &scope,
                                              const QString &patientId,
                                              const PatientRegistrationInput &input,
                                              Instant now)
{
    db::Patient row;
    row.id = patientId;
    row.clinicId = scope.clinicId;
    row.locationId = scope.locationId;
    row.localCreatedAt = now;
    row.localUpdatedAt = now;
    row.syncState = kDirty;
    // A placeholder until the server's copy of the patient replaces the row.
    row.userId = QStringLiteral("walkin-local");
    row.firstName = input.firstName.trimmed();
    row.lastName = input.lastName.trimmed();
    row.displayName = patientDisplayName(row.firstName, row.lastName);
    row.phone = normalizePatientPhone(input.phone.trimmed());
    // A file number of spaces only counts as not typed and gets the placeholder made from the
    // patient's identifier; one typed with spaces around it is stored trimmed.
    const QString typedFileNumber = input.fileNumber.value_or(QString()).trimmed();
    row.fileNumber
        = typedFileNumber.isEmpty() ? patientPlaceholderFileNumber(patientId) : typedFileNumber;
    row.status = QStringLiteral("ACTIVE");
    row.primaryTherapistProfileId = input.primaryTherapistProfileId;
    row.primaryTherapistName = input.primaryTherapistName;
    const QString source = input.referralSource.trimmed();
    row.referralSource = source.isEmpty() ? QStringLiteral("WALK_IN") : source;
    // Derived from the stored code after the default is applied, so a blank source gets the label
    // of WALK_IN and the code and its label agree.
    row.sourceLabelFa = patientReferralLabelFa(*row.referralSource);
    row.referralNote = trimmedOrNull(input.referralNote);
    row.notesPreview = trimmedOrNull(input.notes);
    row.isMinor = input.isMinor;
    // An invalid date is left out like a missing one, so it is never converted to an instant.
    if (input.childBirthDate && input.childBirthDate->isValid())
        row.childBirthDate = birthDateInstant(*input.childBirthDate);
    row.guardianSummaryJson = patientGuardianSummaryJson(input);
    row.openFlagsJson = QStringLiteral("[]");
    // Has to come after the name, phone and file number are set, since it is built from their
    // stored forms. An edit later takes the national identity number back out of this text, so
    // both places must pass the same parts in the same order.
    row.searchText = patientSearchText(
        row.displayName, *row.phone, row.fileNumber, normalizeNationalIdInput(input.nationalId));
    return row;
}

DeskAction PatientActionStore::registration(const OutboxDraftScope &scope,
                                            const QString &patientId,
                                            const PatientRegistrationInput &input,
                                            Instant now,
                                            QString *fileNumber)
{
    const db::Patient row = registeredRow(scope, patientId, input, now);
    // Optional: a caller that passes a pointer learns the number given, typed or placeholder,
    // before the write has run.
    if (fileNumber)
        *fileNumber = row.fileNumber;
    DeskAction action;
    // The outbox names the action; the patient is its record.
    action.draft = OutboxDraftBuilder(
                       scope, "CreatePatient", QString::fromUtf8(patients_texts::kRegisterPatient))
                       .entity(patientId)
                       .payload(cleanCreatePatientPayload(input))
                       .build();
    // The row is new, so its identifier is enough to undo it and no earlier values are captured.
    action.revert = revertCreated<Patients>(patientId);
    action.write = [row](sql::Connection &c) {
        db::insert<Patients>(c, row);
    };
    return action;
}

std::optional<DeskAction> PatientActionStore::update(const OutboxDraftScope &scope,
                                                     const QString &patientId,
                                                     const PatientEditInput &input,
                                                     Instant now)
{
    json::Json payload = cleanUpdatePatientPayload(input);
    // With nothing left after cleaning there is no action at all: nothing is queued and the
    // patient is not marked dirty.
    if (payload.empty())
        return std::nullopt;

    DeskAction action;
    action.draft = OutboxDraftBuilder(
                       scope, "UpdatePatient", QString::fromUtf8(patients_texts::kEditPatient))
                       .entity(patientId)
                       .payload(payload)
                       .build();
    // Has to name each column the write below may set, including the derived display name and
    // search text; one left out would keep its edited value after a revert.
    action.revert = revertCaptured<Patients>({patientId},
                                             {Patients::firstName,
                                              Patients::lastName,
                                              Patients::displayName,
                                              Patients::fileNumber,
                                              Patients::primaryTherapistProfileId,
                                              Patients::isMinor,
                                              Patients::childBirthDate,
                                              Patients::referralSource,
                                              Patients::referralNote,
                                              Patients::notesPreview,
                                              Patients::searchText,
                                              Patients::localUpdatedAt,
                                              Patients::syncState});
    // The payload is moved into the closure, so the draft above must be built first. What was sent
    // also decides which columns change when the write runs.
    action.write = [patientId, input, payload = std::move(payload), now](sql::Connection &c) {
        using W = db::Where<Patients>;
        const std::optional<db::Patient> stored = db::selectOne<Patients>(
            c, W::eq(Patients::id, patientId) && activeClinicScope<Patients>(Patients::clinicId));
        // Without a stored row there is nothing to fill the unsent fields from, so the write fails
        // before changing anything.
        if (!stored)
            throw DeskStateException(QString::fromUtf8(patients_texts::kPatientNotHere));

        // The display name and search text need both names and the file number even when one is
        // edited. If only last_name is sent, the first name and file number come from the stored
        // row.
        const QString firstName = payload.contains("first_name")
                                      ? payloadText(payload, "first_name")
                                      : stored->firstName;
        const QString lastName
            = payload.contains("last_name") ? payloadText(payload, "last_name") : stored->lastName;
        const QString fileNumber = payload.contains("file_number")
                                       ? payloadText(payload, "file_number")
                                       : stored->fileNumber;
        db::PatientsCompanion change;
        change.firstName = firstName;
        change.lastName = lastName;
        change.displayName = patientDisplayName(firstName, lastName);
        if (payload.contains("file_number"))
            change.fileNumber = fileNumber;
        // Three cases: a key that is absent keeps the stored therapist, a null clears it, and a
        // text replaces it.
        if (payload.contains("primary_therapist_profile_id")) {
            const json::Json &id = payload.at("primary_therapist_profile_id");
            change.primaryTherapistProfileId
                = id.is_null() ? db::Value<QString>::null()
                               : db::Value<QString>(QString::fromStdString(id.get<std::string>()));
        }
        if (input.isMinor)
            change.isMinor = *input.isMinor;
        // An absent or invalid date leaves the stored one as it is.
        if (input.childBirthDate && input.childBirthDate->isValid())
            change.childBirthDate = birthDateInstant(*input.childBirthDate);
        if (payload.contains("referral_source"))
            change.referralSource = payloadText(payload, "referral_source");
        // A note that was sent but is blank clears the stored one, while a note not sent is kept;
        // the same holds for the notes below.
        if (payload.contains("referral_note"))
            change.referralNote = trimmedOrNull(payloadText(payload, "referral_note"));
        if (payload.contains("notes"))
            change.notesPreview = trimmedOrNull(payloadText(payload, "notes"));
        // Built exactly as registration builds it: the national identity number the stored text
        // was made with is carried over, so the patient stays findable by it after any edit.
        const QString phone = stored->phone.value_or(QString());
        // The old text is taken apart with the stored name and file number, because those are the
        // parts it was made from; the new ones might not match it. Only then is the new text
        // built. The phone serves both times, as this write does not change it.
        const QString nationalId = nationalIdOfSearchText(
            stored->searchText, stored->displayName, phone, stored->fileNumber);
        change.searchText = patientSearchText(
            patientDisplayName(firstName, lastName), phone, fileNumber, nationalId);
        change.localUpdatedAt = now;
        change.syncState = kDirty;
        // The identifier alone is enough here, since the read above has already found the patient
        // within the active clinic.
        db::update<Patients>(c, change, W::eq(Patients::id, patientId));
    };
    return action;
}

DeskAction PatientActionStore::callLog(const OutboxDraftScope &scope,
                                       const QString &callId,
                                       const QString &patientId,
                                       const PatientCallInput &input,
                                       Instant now)
{
    // Refused while the action is being built, so nothing is queued or written. With a duration of
    // -1 this throws, 0 is stored but not sent, 45 is stored and sent, and none leaves both
    // without one.
    if (input.durationSec && *input.durationSec < 0)
        throw DeskStateException(QString::fromUtf8(patients_texts::kNegativeCallDuration));
    // Trimmed once for both uses: a blank note becomes null on the row and is left out of the
    // payload, so the mirror and the server are told the same.
    const QString note = input.note.trimmed();
    const QString followUpNote = input.followUpNote.trimmed();
    const QString outcome = patientCallOutcomeCode(input.outcome);

    db::PatientCall row;
    row.id = callId;
    row.clinicId = scope.clinicId;
    row.locationId = scope.locationId;
    row.patientId = patientId;
    row.outcome = outcome;
    row.note = trimmedOrNull(note);
    row.durationSec = input.durationSec;
    // The same instant goes to the call, to the payload's called_at and to the patient's last call
    // time, so the three agree.
    row.calledAt = now;
    row.followUpAt = input.followUpAt;
    row.followUpNote = trimmedOrNull(followUpNote);
    row.loggedByUserId = scope.actorUserId;
    row.localCreatedAt = now;
    row.localUpdatedAt = now;
    row.syncState = kDirty;

    const QString label = QString::fromUtf8(patients_texts::kLogCall) + l10n_texts::kJoin
                          + patientCallOutcomeLabel(input.outcome);
    // The call is an action on its patient, identified by the new call's identifier.
    OutboxDraftBuilder draft(scope, "CreatePatientCall", label);
    draft.entity(patientId)
        .clientActionId(callId)
        .text("outcome", outcome)
        .textWhenNotEmpty("note", note);
    // A call shorter than a second is kept on the row but not sent.
    if (input.durationSec && *input.durationSec >= 1)
        draft.integer("duration_sec", *input.durationSec);
    draft.instant("called_at", now);
    if (input.followUpAt)
        draft.instant("follow_up_at", *input.followUpAt);
    draft.textWhenNotEmpty("follow_up_note", followUpNote);

    DeskAction action;
    action.draft = draft.build();
    // The write touches two tables, so the revert has two parts: the new call by its identifier,
    // and the three columns changed on the patient. A further patient column set below must be
    // added here too.
    action.revert
        = revertCreated<Calls>(callId)
          + revertCaptured<Patients>(
              {patientId}, {Patients::lastCallAt, Patients::localUpdatedAt, Patients::syncState});
    // The row and time are copied into the closure because it runs after this method has returned.
    // The call and the patient's last call time go through the same connection in one write.
    action.write = [row, patientId, now](sql::Connection &c) {
        db::insert<Calls>(c, row);
        db::PatientsCompanion change;
        change.lastCallAt = now;
        change.localUpdatedAt = now;
        change.syncState = kDirty;
        db::update<Patients>(c, change, db::Where<Patients>::eq(Patients::id, patientId));
    };
    return action;
}

}  // namespace navira
