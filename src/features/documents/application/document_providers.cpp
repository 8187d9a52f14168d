/*
 * Wires the patient-document services together and exposes two lists per patient: the staged files
 * on this desk, read through DocumentActions, and the clinic's documents, fetched through the API.
 * The staged list reloads when its tables change; the clinic list has no such watch. Staging and
 * discarding go through the same DocumentActions provider that feeds the staged list. The small
 * coroutines at the top take shared pointers by value, so each running task owns what it uses.
 */
#include "features/documents/application/document_providers.h"

#include "core/config/app_config.h"
#include "core/db/local_database_providers.h"
#include "core/files/staged_file_providers.h"
#include "core/network/api_client_providers.h"
#include "core/session/desk_actor_repository.h"
#include "core/state/table_watch.h"
#include "core/sync/outbox_providers.h"
#include "core/time/clinic_time_providers.h"
#include "core/undo/desk_undo_providers.h"

namespace navira {

namespace {

// A named function instead of a coroutine lambda: its parameters are copied into the coroutine
// frame, while a lambda's captures would live only as long as the closure object.
QCoro::Task<std::vector<PatientDocument>> loadLocalDocuments(
    std::shared_ptr<DocumentActions> actions, QString patientId)
{
    co_return co_await actions->localDocumentsOf(std::move(patientId));
}

// Takes the list by value and filters it in place, keeping the order of the rest. Only the clinic
// list passes through here.
std::vector<PatientDocument> withoutArchived(std::vector<PatientDocument> documents)
{
    std::erase_if(documents, [](const PatientDocument &d) { return d.archived; });
    return documents;
}

QCoro::Task<std::vector<PatientDocument>> loadClinicDocuments(
    std::shared_ptr<db::LocalDatabase> database,
    std::shared_ptr<DocumentsApi> api,
    QString patientId)
{
    // The database is dereferenced across a suspension, which holds because the frame keeps its
    // own shared pointer.
    const std::optional<ConnectionRecord> connection = co_await resolveActiveConnection(*database);
    // Without an active connection, or with a blank clinic id, no request is sent. The empty list
    // then looks the same as a patient without documents.
    if (!connection || connection->clinicId.isEmpty())
        co_return std::vector<PatientDocument>{};
    co_return withoutArchived(
        co_await api->listForPatient(connection->clinicId, std::move(patientId)));
}

QCoro::Task<QString> stageWith(std::shared_ptr<DocumentActions> actions,
                               DeskDocumentCategory category,
                               QString note,
                               QString patientId,
                               QString path)
{
    co_return co_await actions->stage(
        category, std::move(note), std::move(patientId), std::move(path));
}

// Owns the actions until the discard has finished, even if the caller lets go of the provider's
// value meanwhile.
QCoro::Task<> discardWith(std::shared_ptr<DocumentActions> actions, QString documentId)
{
    co_await actions->discard(std::move(documentId));
}

}  // namespace

const state::Provider<std::shared_ptr<DocumentsApi>> documentsApiProvider{
    "documentsApiProvider", [](state::Ref &ref) {
        return std::make_shared<DocumentsApi>(ref.read(apiClientProvider),
                                              ref.read(timerSourceProvider),
                                              ref.read(clockProvider),
                                              appConfig().releaseBuild);
    }};

const state::Provider<std::shared_ptr<DocumentActions>> documentActionsProvider{
    "documentActionsProvider", [](state::Ref &ref) {
        // A plain pointer, not ownership: the container has to outlive every sync request made
        // through the actions built here.
        state::ProviderContainer *owner = &ref.container();
        // Read when the request is made, so it reaches the current sync controller.
        DocumentActions::SyncRequest request = [owner]() -> QCoro::Task<> {
            // Kept in a local so that the callable stays alive while its task is awaited. An empty
            // one means there is nothing to call, and the request simply completes.
            const DeskUndoCoordinator::SyncRequest syncNow = owner->read(deskSyncRequestProvider);
            if (syncNow)
                co_await syncNow();
        };
        return std::make_shared<DocumentActions>(ref.watch(db::localDatabaseProvider),
                                                 ref.read(stagedFileStoreProvider),
                                                 ref.read(clockProvider),
                                                 std::move(request));
    }};

const state::Provider<std::shared_ptr<DeskDocumentUploader>> deskDocumentUploaderProvider{
    "deskDocumentUploaderProvider", [](state::Ref &ref) {
        return std::make_shared<DeskDocumentUploader>(ref.watch(db::localDatabaseProvider),
                                                      ref.read(documentsApiProvider),
                                                      ref.read(stagedFileStoreProvider),
                                                      ref.read(outboxRepositoryProvider));
    }};

const state::AutoDisposeNotifierFamily<PatientDocumentsNotifier, QString>
    stagedPatientDocumentsProvider{
        "stagedPatientDocumentsProvider", [](state::Ref &ref, const QString &patientId) {
            // The loader below keeps this shared pointer, so a load in progress does not depend on
            // the provider still holding the actions.
            std::shared_ptr<DocumentActions> actions = ref.watch(documentActionsProvider);
            auto notifier = std::make_unique<PatientDocumentsNotifier>(
                [actions, patientId] { return loadLocalDocuments(actions, patientId); });
            // A write to either table loads the list again, so a newly staged file appears without
            // the screen asking. The callback holds a bare pointer to the notifier, which moving
            // the unique_ptr out on return leaves valid; it must not be called after the notifier
            // is gone.
            watchTables(ref,
                        *ref.watch(db::localDatabaseProvider),
                        db::tableNames<db::LocalFilesTable, db::ClinicConnectionsTable>(),
                        [raw = notifier.get()] { raw->refresh(); });
            return notifier;
        }};

// Nothing here refreshes the list when local tables change, so code that needs a newer answer from
// the server has to ask for it. The family is also not the auto-dispose kind used for staged
// files.
const state::NotifierFamily<PatientDocumentsNotifier, QString> clinicPatientDocumentsProvider{
    "clinicPatientDocumentsProvider", [](state::Ref &ref, const QString &patientId) {
        std::shared_ptr<db::LocalDatabase> database = ref.read(db::localDatabaseProvider);
        std::shared_ptr<DocumentsApi> api = ref.read(documentsApiProvider);
        return std::make_unique<PatientDocumentsNotifier>(
            [database, api, patientId] { return loadClinicDocuments(database, api, patientId); });
    }};

QCoro::Task<QString> stagePatientDocument(state::ProviderContainer &container,
                                          DeskDocumentCategory category,
                                          QString note,
                                          QString patientId,
                                          QString path)
{
    // The container is read before the task is created and is not passed into it; the coroutine
    // gets the actions themselves. The caller receives the result of DocumentActions::stage, and
    // its exceptions, through the returned task.
    return stageWith(container.read(documentActionsProvider),
                     category,
                     std::move(note),
                     std::move(patientId),
                     std::move(path));
}

QCoro::Task<> discardPatientDocument(state::ProviderContainer &container, QString documentId)
{
    // As with staging, the actions are looked up during the call, so the task itself carries no
    // reference to the container parameter.
    return discardWith(container.read(documentActionsProvider), std::move(documentId));
}

}  // namespace navira
