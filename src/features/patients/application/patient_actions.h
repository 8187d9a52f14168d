#pragma once

#include "core/actions/desk_action_pipeline.h"
#include "core/db/local_database.h"
#include "core/session/desk_actor_repository.h"
#include "features/patients/domain/patient_changes.h"
#include "features/patients/domain/patient_registration.h"
#include "foundation/state/provider_container.h"
#include "foundation/time/clock.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace navira {

// The desk's changes to patients: registration (reusing an active patient with the same
// mobile), corrections and the call log. Each resolves the action context, then runs one action
// through the pipeline: the contract, the rows and the outbox action in one transaction, the
// undo offer and a sync request. The service keeps no state; a call's work holds what it needs,
// so it finishes even when the service goes first.
class PatientActions
{
public:
    using IdSource = std::function<QString()>;

    // Without `ids`, identifiers come from the process's version-7 generator.
    PatientActions(std::shared_ptr<db::LocalDatabase> database,
                   std::shared_ptr<DeskActorRepository> actors,
                   std::shared_ptr<DeskActionPipeline> pipeline,
                   std::shared_ptr<const Clock> clock,
                   IdSource ids = {});

    // A mobile that an active patient of the clinic holds returns that patient and writes
    // nothing; otherwise the new patient's row and its CreatePatient action.
    QCoro::Task<PatientRegistrationResult> registerPatient(PatientRegistrationInput input) const;
    // The action's identifier, or none when the edit changes nothing sent (nothing is read or
    // written then). Refuses a patient not on this workstation (DeskStateException).
    QCoro::Task<std::optional<QString>> updatePatient(QString patientId,
                                                      PatientEditInput input) const;
    // The action's identifier, which is the new call's. Refuses a negative duration
    // (DeskStateException) before anything is written.
    QCoro::Task<QString> logCall(QString patientId, PatientCallInput input) const;

private:
    struct Parts
    {
        std::shared_ptr<db::LocalDatabase> database;
        std::shared_ptr<DeskActorRepository> actors;
        std::shared_ptr<DeskActionPipeline> pipeline;
        std::shared_ptr<const Clock> clock;
        IdSource ids;
    };
    static QCoro::Task<PatientRegistrationResult> registerWith(Parts parts,
                                                               PatientRegistrationInput input);
    static QCoro::Task<std::optional<QString>> updateWith(Parts parts,
                                                          QString patientId,
                                                          PatientEditInput input);
    static QCoro::Task<QString> logCallWith(Parts parts, QString patientId, PatientCallInput input);

    Parts m_parts;
};

// The service over the container's database, actor repository, pipeline and clock.
extern const state::Provider<std::shared_ptr<PatientActions>> patientActionsProvider;

}  // namespace navira
