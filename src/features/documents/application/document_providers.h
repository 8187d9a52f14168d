#pragma once

// The documents feature's services and what the documents section reads: the staging and
// discard service, the uploader the sync controller starts, the server calls, the patient's
// documents on this workstation (following `local_files`) and the clinic's list of them (read
// once per patient and kept for the run).

#include "features/documents/data/desk_document_uploader.h"
#include "features/documents/data/document_actions.h"
#include "features/documents/data/documents_api.h"
#include "features/documents/domain/patient_document.h"
#include "foundation/state/async_notifier.h"
#include "foundation/state/provider.h"
#include "foundation/state/provider_container.h"

#include <QString>

#include <memory>
#include <vector>

namespace navira {

using PatientDocumentsNotifier = state::AsyncNotifier<std::vector<PatientDocument>>;

// Over the shared API client; upload addresses are checked as this build requires.
extern const state::Provider<std::shared_ptr<DocumentsApi>> documentsApiProvider;
// Over the one database and the application's staged-file store; asks the sync controller for a
// run after staging.
extern const state::Provider<std::shared_ptr<DocumentActions>> documentActionsProvider;
// The application's one uploader; never disposed.
extern const state::Provider<std::shared_ptr<DeskDocumentUploader>> deskDocumentUploaderProvider;

// The patient's local documents, newest first; reloads after every write to `local_files`.
extern const state::AutoDisposeNotifierFamily<PatientDocumentsNotifier, QString>
    stagedPatientDocumentsProvider;
// The server's documents of the patient (empty without an active clinic connection); read the
// first time it is asked for and not again during the run.
extern const state::NotifierFamily<PatientDocumentsNotifier, QString>
    clinicPatientDocumentsProvider;

// Stages one picked file for the patient (the dialog's add step).
QCoro::Task<QString> stagePatientDocument(state::ProviderContainer &container,
                                          DeskDocumentCategory category,
                                          QString note,
                                          QString patientId,
                                          QString path);
QCoro::Task<> discardPatientDocument(state::ProviderContainer &container, QString documentId);

}  // namespace navira
