#pragma once

// Adding a document never talks to the server: the file is checked, sealed into the staged-file
// store and recorded as a `local_files` row with the status "local"; the uploader sends it
// later. Discarding removes a document that has not reached the server, with its sealed copy and
// any registration still waiting in the outbox.

#include "core/db/local_database.h"
#include "core/files/staged_file_store.h"
#include "core/session/desk_actor_repository.h"
#include "features/documents/domain/patient_document.h"
#include "foundation/time/clock.h"
#include "foundation/uuid/uuid_v7_generator.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace navira {

class DocumentActions
{
public:
    // Asks for a sync run and completes with it.
    using SyncRequest = std::function<QCoro::Task<>()>;

    DocumentActions(std::shared_ptr<db::LocalDatabase> database,
                    std::shared_ptr<StagedFileStore> store,
                    std::shared_ptr<const Clock> clock,
                    SyncRequest syncRequest,
                    std::shared_ptr<UuidV7Generator> ids = {});

    // Checks the file (still there, an accepted type whose first bytes agree, not empty, at most
    // 26,214,400 bytes), seals it, records the row and asks for a sync; returns the document's
    // identifier. Refusals are DeskStateExceptions with their Persian message; nothing is written
    // then.
    QCoro::Task<QString> stage(DeskDocumentCategory category,
                               QString note,
                               QString patientId,
                               QString path);
    // Removes a local document that has not reached the server, in one transaction with the
    // withdrawal of its registration when one waits unsent; its sealed copy goes after the
    // commit. A document the server may already hold is refused ("این سند در صف ارسال است ...").
    // An unknown identifier does nothing.
    QCoro::Task<> discard(QString documentId);
    // The patient's documents on this workstation, newest first.
    QCoro::Task<std::vector<PatientDocument>> localDocumentsOf(QString patientId) const;

    // The rows every upload pass selects first: local documents of the active clinic whose
    // sealed copy can still be opened, oldest first.
    static std::vector<db::LocalFile> uploadCandidatesIn(sql::Connection &connection, qint64 limit);
    // The failures that take a document out of the upload passes (its sealed copy is gone or
    // cannot be opened); it waits to be discarded.
    static const std::vector<QString> &finalFailureTexts();

private:
    std::shared_ptr<db::LocalDatabase> m_database;
    std::shared_ptr<StagedFileStore> m_store;
    std::shared_ptr<const Clock> m_clock;
    SyncRequest m_syncRequest;
    std::shared_ptr<UuidV7Generator> m_ids;
    DeskActorRepository m_actors;
};

}  // namespace navira
