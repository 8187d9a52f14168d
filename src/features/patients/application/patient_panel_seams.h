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

// The documents block of the panel for a patient (identifier and display name), which the
// documents feature binds; unbound, the panel shows its caption and empty line.
using PatientDocumentsSectionMaker = std::function<QWidget *(state::ProviderContainer &container,
                                                             const QString &patientId,
                                                             const QString &name,
                                                             QWidget *parent)>;
extern const state::Provider<PatientDocumentsSectionMaker> patientDocumentsSectionProvider;

}  // namespace navira
