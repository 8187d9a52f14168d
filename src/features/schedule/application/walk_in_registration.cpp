/*
 * Registers a walk-in's patient with the appointment service's own collaborators, and reads which
 * of a patient's registrations still wait.
 */
#include "features/schedule/application/walk_in_registration.h"

#include "core/session/desk_actor_repository.h"
#include "features/patients/application/patient_actions.h"
#include "features/schedule/data/walk_in_store.h"

namespace navira {

QCoro::Task<PatientRegistrationResult> createWalkInPatient(AppointmentActions &actions,
                                                           PatientRegistrationInput input)
{
    // Awaited first: if it throws, nothing has been registered.
    co_await actions.resolveScope();
    const AppointmentActions::Collaborators &with = actions.collaborators();
    // The registration holds its collaborators for the whole call, as the service's callers hold
    // the service.
    const auto registration = std::make_shared<PatientActions>(
        with.database,
        std::make_shared<DeskActorRepository>(with.database, with.clock),
        with.pipeline,
        with.clock,
        with.newId);
    // Awaited here instead of handing the task on, so the local shared pointer outlives the
    // registration.
    co_return co_await registration->registerPatient(std::move(input));
}

QCoro::Task<QStringList> waitingPatientRegistrations(std::shared_ptr<db::LocalDatabase> database,
                                                     QString patientId)
{
    // The id is captured by value because this function's parameter is gone once the task is
    // returned.
    return database->read([patientId](sql::Connection &c) {
        return WalkInStore::waitingRegistrationsIn(c, patientId);
    });
}

}  // namespace navira
