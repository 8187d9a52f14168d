#pragma once

// The background upload of staged documents. A pass first deletes the sealed copies of documents
// the server has accepted, then takes at most three of the oldest local documents of the active
// clinic, one after the other: it opens the sealed copy, asks the server for a presigned address,
// sends the bytes there and queues the document's registration (`RegisterPatientFile`) in the
// same transaction that marks it "staged". The server's acceptance of that action marks it
// uploaded. A network failure ends the pass without a mark; other failures are recorded on the
// document and the pass goes on.

#include "core/db/local_database.h"
#include "core/files/staged_file_store.h"
#include "core/sync/outbox_repository.h"
#include "features/documents/data/documents_api.h"
#include "foundation/uuid/uuid_v7_generator.h"

#include <QCoroTask>

#include <memory>

namespace navira {

class SyncRunCompletion;

class DeskDocumentUploader : public std::enable_shared_from_this<DeskDocumentUploader>
{
public:
    static constexpr qint64 kDocumentsPerPass = 3;

    // Made with std::make_shared: a pass keeps the uploader alive until it ends.
    DeskDocumentUploader(std::shared_ptr<db::LocalDatabase> database,
                         std::shared_ptr<DocumentsApi> api,
                         std::shared_ptr<StagedFileStore> store,
                         std::shared_ptr<OutboxRepository> outbox,
                         std::shared_ptr<UuidV7Generator> ids = {});
    ~DeskDocumentUploader();

    // One pass; returns when it ends, at once when a pass is already running. A failure outside
    // the per-document guard (reading the mirror) reaches the caller.
    QCoro::Task<> run();
    // Asks the running pass to stop at its next check (before a document and after its presign;
    // a document whose bytes were sent is registered first) and waits for it; at once when none
    // runs.
    QCoro::Task<> pauseAndDrain();
    bool isRunning() const { return bool(m_running); }

private:
    enum class Step { goOn, stop };
    QCoro::Task<> pass();
    QCoro::Task<Step> deliver(db::LocalFile row, QString deviceId);
    QCoro::Task<> recordFailure(QString documentId, QString text);

    std::shared_ptr<db::LocalDatabase> m_database;
    std::shared_ptr<DocumentsApi> m_api;
    std::shared_ptr<StagedFileStore> m_store;
    std::shared_ptr<OutboxRepository> m_outbox;
    std::shared_ptr<UuidV7Generator> m_ids;
    std::shared_ptr<SyncRunCompletion> m_running;
    bool m_paused = false;
};

}  // namespace navira
