// What the documents feature brings to the application when it starts: the uploader behind the
// file-transfer seam of sync and the local wipe, and the documents section of the patient panel.
#include "features/documents/documents_feature.h"

#include "core/files/staged_file_providers.h"
#include "features/appointments/application/appointment_extension_points.h"
#include "features/documents/application/document_providers.h"
#include "features/documents/presentation/add_document_dialog.h"
#include "features/documents/presentation/patient_documents_section.h"
#include "features/patients/application/patient_panel_seams.h"
#include "foundation/state/provider_container.h"

#include <QLoggingCategory>

namespace navira {

namespace {

Q_LOGGING_CATEGORY(lcDocuments, "navira.documents")

void logUploadPassFailure()
{
    qCWarning(lcDocuments) << "document upload pass failed";
}

// Nobody waits for a pass that sync starts: a failure outside its per-document guard is logged
// without values and ends here.
QCoro::Task<> runUploadPass(std::shared_ptr<DeskDocumentUploader> uploader)
{
    try {
        co_await uploader->run();
    } catch (...) {
        logUploadPassFailure();
    }
}

QCoro::Task<> drainUploads(std::shared_ptr<DeskDocumentUploader> uploader)
{
    co_await uploader->pauseAndDrain();
}

DeskFileTransfers deskDocumentTransfers(state::ProviderContainer &container)
{
    DeskFileTransfers transfers;
    transfers.start = [owner = &container] {
        runUploadPass(owner->read(deskDocumentUploaderProvider));
    };
    transfers.pauseAndDrain = [owner = &container] {
        return drainUploads(owner->read(deskDocumentUploaderProvider));
    };
    return transfers;
}

}  // namespace

void registerDeskFeature_features_documents(DeskFeatureRegistry &registry)
{
    registry.addProviderSetup([](state::ProviderContainer &container) {
        container.overrideWith(deskFileTransfersProvider, [](state::Ref &ref) {
            return deskDocumentTransfers(ref.container());
        });
        container.overrideWith(
            patientDocumentsSectionProvider, [](state::Ref &) -> PatientDocumentsSectionMaker {
                return [](state::ProviderContainer &owner,
                          const QString &patientId,
                          const QString &name,
                          QWidget *parent) -> QWidget * {
                    auto *section = new PatientDocumentsSection(owner, patientId, name, parent);
                    section->bind();
                    return section;
                };
            });
        container.overrideWith(addDocumentOpenerProvider, [](state::Ref &) -> AddDocumentOpener {
            return &openAddDocumentDialog;
        });
    });
}

}  // namespace navira
