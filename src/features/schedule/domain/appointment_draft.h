#pragma once

// What the booking form collects and the rules it closes with: the form's state, the price rule
// of the chosen therapist and type, when saving is allowed in each mode, and the immutable draft
// that the new-appointment flow turns into writes.

#include "features/appointments/domain/appointment_changes.h"
#include "features/appointments/domain/appointment_demo.h"
#include "features/appointments/domain/booking_defaults.h"
#include "features/appointments/domain/patient_option.h"
#include "features/schedule/domain/booking_time_selection.h"
#include "foundation/time/instant.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace navira {

enum class AppointmentBookingMode { single, series, linkedFamily };

// The five appointment types the form offers, in chip order.
extern const QStringList kBookingAppointmentTypes;

struct AppointmentDraft
{
    PatientOption patient;
    QString therapistId;
    Instant startAt;
    int durationMinutes = 0;
    qint64 basePrice = 0;  // whole toman
    bool priceAtSync = true;
    QString type;
    bool isEvaluation = false;
    std::optional<QString> sessionGoal;
    std::optional<QString> notes;
    std::optional<QString> slotId;
    bool clientGeneratedSlot = false;
    std::optional<QString> slotVersion;
    AppointmentBookingMode mode = AppointmentBookingMode::single;
    int seriesCount = 12;
    int intervalWeeks = 1;
    QStringList skipDates;
    std::vector<PatientOption> familyMembers;

    bool operator==(const AppointmentDraft &) const = default;
};

// The form's state while the panel is open.
struct BookingFormState
{
    std::optional<PatientOption> patient;
    // None: the first therapist of the list is the one in effect.
    std::optional<QString> chosenTherapistId;
    QString type = QStringLiteral("IN_PERSON");
    bool isEvaluation = false;
    bool useDefaultPrice = true;
    std::optional<BookingTimeSelection> time;
    AppointmentBookingMode mode = AppointmentBookingMode::single;
    int seriesCount = 12;
    int intervalWeeks = 1;
    std::vector<QDate> skipDates;
    // A series preview arrived for the current inputs; any change of them drops it.
    bool seriesPreviewReady = false;
    std::vector<PatientOption> familyMembers;
    QString sessionGoal;
    QString notes;

    bool operator==(const BookingFormState &) const = default;
};

// The state a panel opens with: the patient given, and the therapist given when the list holds
// it.
BookingFormState initialBookingFormState(const std::vector<TherapistDemo> &therapists,
                                         const std::optional<QString> &initialTherapistId,
                                         const std::optional<PatientOption> &initialPatient);

// The chosen therapist, or the first of the list while none is chosen (empty for an empty list).
QString effectiveTherapistId(const BookingFormState &state,
                             const std::vector<TherapistDemo> &therapists);

// The dropdown's text of a therapist: the name, and " (" + minutes + "د)" in Persian digits when
// the therapist has booking defaults.
QString bookingTherapistItemText(const TherapistDemo &therapist,
                                 const BookingDefaultsMap &defaults);

// What the price row shows and the draft carries for the therapist and type.
struct BookingPriceRule
{
    std::optional<qint64> defaultPrice;  // 0 counts as a price
    qint64 basePrice = 0;
    bool priceAtSync = true;

    bool operator==(const BookingPriceRule &) const = default;
};
BookingPriceRule bookingPriceRule(const BookingDefaultsMap &defaults,
                                  const QString &therapistId,
                                  const QString &type,
                                  bool useDefaultPrice);

// A patient, a time, and in series mode a preview, in family mode a member.
bool bookingCanSave(const BookingFormState &state);

// Distinct "YYYY-MM-DD" texts in ascending order.
QStringList seriesSkipDatePayload(const std::vector<QDate> &dates);

// The draft of the state, none while saving is not allowed (or the chosen wall time does not
// exist in the clinic zone). Goal and note are trimmed; blank gives none.
std::optional<AppointmentDraft> bookingDraftOf(const BookingFormState &state,
                                               const std::vector<TherapistDemo> &therapists,
                                               const BookingDefaultsMap &defaults);

// The single appointment the action service books for a draft.
AppointmentBooking appointmentBookingOf(const AppointmentDraft &draft);

}  // namespace navira
