/*
 * Turns what the walk-in form collected into a registration input, and registration's answer into
 * a patient and an appointment. The order is walkInRegistrationInput, then walkInPatientOf on the
 * result, then walkInDependencies for the action ids, which walkInBookingOf takes as `dependsOn`.
 * The functions share no state and work from their arguments. Whether an existing patient was
 * reused decides which name and which action ids are carried on to the booking.
 */
#include "features/schedule/domain/walk_in.h"

#include "core/l10n/phone_format.h"
#include "core/time/time_errors.h"
#include "features/schedule/booking_time_texts.h"
#include "features/schedule/domain/appointment_draft.h"
#include "features/schedule/walk_in_texts.h"

namespace navira {

namespace {

// Whitespace alone counts as not filled in: "  12 " gives "12", while "   " gives none.
std::optional<QString> blankIsNone(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

}  // namespace

PatientRegistrationInput walkInRegistrationInput(const WalkInPatientFields &fields)
{
    PatientRegistrationInput input;
    input.firstName = fields.firstName.trimmed();
    input.lastName = fields.lastName.trimmed();
    input.phone = fields.phone.trimmed();
    input.isMinor = fields.isMinor;
    input.childBirthDate = parseBirthDateInput(fields.birthDate);
    input.gender = fields.gender;
    input.nationalId = blankIsNone(fields.nationalId);
    input.fileNumber = blankIsNone(fields.fileNumber);
    // A blank source falls back to WALK_IN, so registration is always given one.
    input.referralSource = fields.referralSource.trimmed().isEmpty() ? QStringLiteral("WALK_IN")
                                                                     : fields.referralSource;
    input.referralNote = blankIsNone(fields.referralNote);
    input.notes = blankIsNone(fields.notes);
    // The guardian fields are shown only for a child; what was typed before the switch went off
    // is not the adult's guardian.
    if (fields.isMinor) {
        input.guardianName = blankIsNone(fields.guardianName);
        input.guardianPhone = blankIsNone(fields.guardianPhone);
    }
    return input;
}

std::optional<QString> walkInMobileError(const QString &typed)
{
    const QString trimmed = typed.trimmed();
    if (trimmed.isEmpty() || !PhoneFormat::isPhone(trimmed))
        return walk_in_texts::kMobileInvalid;
    return std::nullopt;
}

WalkInPatient walkInPatientOf(const PatientRegistrationResult &result,
                              const PatientRegistrationInput &typed,
                              const std::optional<PatientOption> &stored,
                              const QStringList &waitingRegistrations)
{
    WalkInPatient out;
    out.reused = result.reusedExisting;
    // Left empty on reuse, which is what makes walkInDependencies go on to the waiting
    // registrations.
    out.registrationActionId = result.reusedExisting ? QString() : result.actionId;
    out.patient.id = result.patientId;
    out.patient.fileNumber = result.fileNumber;
    out.patient.displayName = patientDisplayName(typed.firstName, typed.lastName);
    out.patient.isMinor = typed.isMinor;
    if (!typed.phone.trimmed().isEmpty())
        out.patient.phone = normalizePatientPhone(typed.phone);
    if (result.reusedExisting)
        out.waitingRegistrationIds = waitingRegistrations;
    // The stored row counts only when its id is the one registration returned, so another
    // patient's row cannot lend its name. An empty stored file number leaves the one from the
    // result in place.
    if (result.reusedExisting && stored && stored->id == result.patientId) {
        out.patient.displayName = stored->displayName;
        out.patient.isMinor = stored->isMinor;
        out.patient.phone = stored->phone;
        if (!stored->fileNumber.isEmpty())
            out.patient.fileNumber = stored->fileNumber;
    }
    return out;
}

QStringList walkInDependencies(const WalkInPatient &patient)
{
    // A queued registration is the only dependency, whatever waitingRegistrationIds holds; that
    // list is used when there is no such action.
    if (!patient.registrationActionId.isEmpty())
        return {patient.registrationActionId};
    return patient.waitingRegistrationIds;
}

AppointmentBooking walkInBookingOf(const WalkInPatient &patient,
                                   const WalkInBookingChoice &choice,
                                   const QStringList &dependsOn)
{
    // The booking form's own road from a state to the appointment, with no booking defaults:
    // a walk-in is always priced by the tariff when it syncs.
    BookingFormState state;
    state.patient = patient.patient;
    state.chosenTherapistId = choice.therapistId;
    state.type = choice.type;
    state.isEvaluation = choice.isEvaluation;
    state.notes = choice.notes;
    state.time = choice.time;
    // A missing draft becomes an exception, so callers must be ready for one; no half-filled
    // booking is returned.
    const std::optional<AppointmentDraft> draft = bookingDraftOf(state, {}, {});
    if (!draft)
        throw TimeFormatException(booking_time_texts::kWallTimeMissing);
    AppointmentBooking booking = appointmentBookingOf(*draft);
    // Blank and repeated ids are dropped: {"a", "", "a"} adds one "a". Ids already on the booking
    // stay and count as seen.
    for (const QString &id : dependsOn) {
        if (!id.trimmed().isEmpty() && !booking.dependsOnActionIds.contains(id))
            booking.dependsOnActionIds << id;
    }
    return booking;
}

QString walkInTypeLabel(const QString &type)
{
    // Answered before appointmentTypeLabelFa is asked, so the group label here wins over whatever
    // that function has for the code.
    if (type == QLatin1String("GROUP_SESSION"))
        return QStringLiteral("جلسه گروهی");
    return appointmentTypeLabelFa(type);
}

}  // namespace navira
