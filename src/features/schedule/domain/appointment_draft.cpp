/*
 * Carries a booking from the open form to the action service. The form state starts in
 * initialBookingFormState, bookingCanSave decides whether it is complete, bookingDraftOf freezes
 * it into a draft, and appointmentBookingOf takes from the draft what one appointment needs. The
 * therapist and price rules are separate functions, so the form can show the same values that the
 * draft will hold.
 */
#include "features/schedule/domain/appointment_draft.h"

#include "core/l10n/persian_numerals.h"

#include <algorithm>
#include <set>

namespace navira {

const QStringList kBookingAppointmentTypes = {QStringLiteral("IN_PERSON"),
                                              QStringLiteral("ONLINE"),
                                              QStringLiteral("PHONE"),
                                              QStringLiteral("HOME_VISIT"),
                                              QStringLiteral("GROUP_SESSION")};

BookingFormState initialBookingFormState(const std::vector<TherapistDemo> &therapists,
                                         const std::optional<QString> &initialTherapistId,
                                         const std::optional<PatientOption> &initialPatient)
{
    BookingFormState state;
    state.patient = initialPatient;
    // An identifier missing from the list is dropped, which leaves the choice open and lets
    // effectiveTherapistId fall back to the first therapist.
    if (initialTherapistId
        && std::any_of(therapists.begin(), therapists.end(), [&](const TherapistDemo &t) {
               return t.id == *initialTherapistId;
           }))
        state.chosenTherapistId = initialTherapistId;
    return state;
}

QString effectiveTherapistId(const BookingFormState &state,
                             const std::vector<TherapistDemo> &therapists)
{
    // A chosen identifier is returned without a look at the list, so it stays in effect even if
    // the list no longer holds it.
    if (state.chosenTherapistId)
        return *state.chosenTherapistId;
    return therapists.empty() ? QString() : therapists.front().id;
}

QString bookingTherapistItemText(const TherapistDemo &therapist, const BookingDefaultsMap &defaults)
{
    const auto found = defaults.find(therapist.id);
    if (found == defaults.end())
        return therapist.name;
    return therapist.name + QStringLiteral(" (")
           + PersianNumerals::toPersian(found->second.defaultSessionLengthMin)
           + QStringLiteral("د)");
}

// Depends on whether a default exists, not on its size. With a default of 500000 the base price is
// 500000 and priceAtSync follows useDefaultPrice; with a default of 0 the base is 0 and the flag
// still decides. With no default the base is 0 and priceAtSync is true whatever the flag says, so
// that 0 is not taken for an agreed price.
BookingPriceRule bookingPriceRule(const BookingDefaultsMap &defaults,
                                  const QString &therapistId,
                                  const QString &type,
                                  bool useDefaultPrice)
{
    BookingPriceRule rule;
    const auto found = defaults.find(therapistId);
    if (found != defaults.end())
        rule.defaultPrice = found->second.priceFor(type);
    rule.basePrice = rule.defaultPrice.value_or(0);
    rule.priceAtSync = rule.defaultPrice ? useDefaultPrice : true;
    return rule;
}

bool bookingCanSave(const BookingFormState &state)
{
    // Patient and time are required in each mode, so they are tested before the mode's own
    // condition.
    if (!state.patient || !state.time)
        return false;
    switch (state.mode) {
        case AppointmentBookingMode::single:
            return true;
        case AppointmentBookingMode::series:
            return state.seriesPreviewReady;
        case AppointmentBookingMode::linkedFamily:
            return !state.familyMembers.empty();
    }
    // Reached only by a value outside the enumeration. The switch has no default, which lets
    // compilers warn when a new mode is not handled.
    return false;
}

QStringList seriesSkipDatePayload(const std::vector<QDate> &dates)
{
    // The set both sorts and removes duplicates: 8 March, 1 March and 8 March give two texts, 1
    // March first. Invalid dates are left out.
    std::set<QDate> distinct;
    for (const QDate &date : dates) {
        if (date.isValid())
            distinct.insert(date);
    }
    QStringList out;
    for (const QDate &date : distinct)
        out << bookingDayText(date);
    return out;
}

std::optional<AppointmentDraft> bookingDraftOf(const BookingFormState &state,
                                               const std::vector<TherapistDemo> &therapists,
                                               const BookingDefaultsMap &defaults)
{
    // Also guards the dereferences below: a state that can be saved has a patient and a time.
    if (!bookingCanSave(state))
        return std::nullopt;
    const BookingTimeSelection &time = *state.time;
    AppointmentDraft draft;
    try {
        // Computed first, so a wall time without an instant ends the function before the rest is
        // filled in.
        draft.startAt = time.startAt();
    } catch (const std::exception &) {
        // A wall time the zone skips has no start; the engine reports none for it already.
        return std::nullopt;
    }
    draft.patient = *state.patient;
    draft.therapistId = effectiveTherapistId(state, therapists);
    draft.durationMinutes = time.minutes;
    // Needs draft.therapistId, so the therapist must be settled before this. The effective
    // therapist counts, not only an explicit choice.
    const BookingPriceRule price
        = bookingPriceRule(defaults, draft.therapistId, state.type, state.useDefaultPrice);
    draft.basePrice = price.basePrice;
    draft.priceAtSync = price.priceAtSync;
    draft.type = state.type;
    draft.isEvaluation = state.isEvaluation;
    draft.sessionGoal = trimmedOrNone(state.sessionGoal);
    draft.notes = trimmedOrNone(state.notes);
    draft.slotId = time.slotId;
    draft.slotVersion = time.slotVersion;
    // Slot mode without a slot identifier means that the slot was not taken from a stored one; in
    // another time mode the flag stays false.
    draft.clientGeneratedSlot = time.mode == BookingTimeMode::slot && !time.slotId;
    draft.mode = state.mode;
    draft.seriesCount = state.seriesCount;
    draft.intervalWeeks = state.intervalWeeks;
    draft.skipDates = seriesSkipDatePayload(state.skipDates);
    draft.familyMembers = state.familyMembers;
    return draft;
}

// Leaves out the mode, the series fields and the family members, so a flow for those modes has to
// read them from the draft itself.
AppointmentBooking appointmentBookingOf(const AppointmentDraft &draft)
{
    AppointmentBooking booking;
    booking.patientId = draft.patient.id;
    booking.patientDisplayName = draft.patient.displayName;
    booking.patientFileNumber = draft.patient.fileNumber;
    booking.patientIsMinor = draft.patient.isMinor;
    booking.therapistId = draft.therapistId;
    booking.startAt = draft.startAt;
    booking.durationMinutes = draft.durationMinutes;
    booking.type = draft.type;
    booking.slotId = draft.slotId;
    // The booking's version is a plain string, so a missing one becomes empty.
    booking.slotVersion = draft.slotVersion.value_or(QString());
    booking.clientGeneratedSlot = draft.clientGeneratedSlot;
    booking.basePrice = draft.basePrice;
    // The same flag under another name: true leaves the price to the server, while basePrice still
    // travels along.
    booking.priceLeftToServer = draft.priceAtSync;
    booking.isEvaluation = draft.isEvaluation;
    booking.notes = draft.notes;
    booking.sessionGoal = draft.sessionGoal;
    return booking;
}

}  // namespace navira
