#pragma once

#include "core/actions/desk_action_pipeline.h"
#include "core/db/local_database.h"
#include "core/db/tables/patient_tables.h"
#include "core/sync/outbox_draft.h"
#include "features/patients/domain/patient_changes.h"
#include "features/patients/domain/patient_registration.h"
#include "foundation/sql/connection.h"
#include "foundation/time/instant.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace navira {

// Every statement and action of the desk's changes to patients: the duplicate lookup of
// registration, and registration, correction and the call log as the action pipeline takes
// them (the draft, the revert and the rows, written in one transaction).
class PatientActionStore
{
public:
    explicit PatientActionStore(std::shared_ptr<db::LocalDatabase> database);

    // An active patient of the clinic (of an active connection, not archived, not deleted) whose
    // stored mobile is exactly `phone`; none for an empty phone, without a query.
    QCoro::Task<std::optional<ExistingPatientMatch>> findActivePatientByPhone(QString clinicId,
                                                                              QString phone) const;
    static std::optional<ExistingPatientMatch> findActivePatientByPhoneIn(sql::Connection &c,
                                                                          const QString &clinicId,
                                                                          const QString &phone);

    // The new patient's row, its CreatePatient draft and the revert that deletes the row.
    // `fileNumber` receives the file number the row is written with.
    static DeskAction registration(const OutboxDraftScope &scope,
                                   const QString &patientId,
                                   const PatientRegistrationInput &input,
                                   Instant now,
                                   QString *fileNumber);
    // The row written by registration (no statement runs).
    static db::Patient registeredRow(const OutboxDraftScope &scope,
                                     const QString &patientId,
                                     const PatientRegistrationInput &input,
                                     Instant now);

    // The correction of a patient of the active clinic; none when the edit sends nothing. The
    // write reads the row inside the action's transaction and refuses a patient that is not on
    // this workstation (DeskStateException) before anything is written.
    static std::optional<DeskAction> update(const OutboxDraftScope &scope,
                                            const QString &patientId,
                                            const PatientEditInput &input,
                                            Instant now);

    // A logged call: the call row, the patient's last call time, and the revert of both. A
    // negative duration is refused (DeskStateException) before anything is built.
    static DeskAction callLog(const OutboxDraftScope &scope,
                              const QString &callId,
                              const QString &patientId,
                              const PatientCallInput &input,
                              Instant now);

private:
    std::shared_ptr<db::LocalDatabase> m_database;
};

}  // namespace navira
