#pragma once

// Where the patient panel starts a booking: booking's flows are screens of their own, so the
// booking feature binds them here.

#include "features/patients/domain/patient_list.h"
#include "foundation/state/provider.h"
#include "foundation/state/provider_container.h"

#include <QString>

#include <functional>

class QWidget;

namespace navira {

// Starts a booking for a known patient on today's schedule over `context`'s window. Booking
// binds it; unbound, nothing opens.
using PatientBookingStarter = std::function<void(
    QWidget *context, state::ProviderContainer &container, const PatientListItem &patient)>;
extern const state::Provider<PatientBookingStarter> patientBookingStarterProvider;

}  // namespace navira
