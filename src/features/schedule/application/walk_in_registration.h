#pragma once

// The walk-in's steps beyond the appointment action service: the patient's registration and the
// registrations of a patient still waiting for the server (see WalkInStore).

#include "core/db/local_database.h"
#include "features/appointments/application/appointment_actions.h"
#include "features/patients/domain/patient_registration.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>

namespace navira {

// A walk-in's registration, as the patients feature registers (an active patient with the same
// mobile is reused and nothing is queued), through the collaborators of the appointment service
// that books the walk-in and refused in its words. The walk-in's booking names the result's
// non-empty actionId in dependsOnActionIds, so sync sends the patient first and the booking
// reaches the server under the patient's server id.
QCoro::Task<PatientRegistrationResult> createWalkInPatient(AppointmentActions &actions,
                                                           PatientRegistrationInput input);

QCoro::Task<QStringList> waitingPatientRegistrations(std::shared_ptr<db::LocalDatabase> database,
                                                     QString patientId);

}  // namespace navira
