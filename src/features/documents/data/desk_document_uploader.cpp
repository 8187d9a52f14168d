/*
 * Sends staged patient documents to the server one at a time and deletes sealed copies that the
 * server has made unnecessary. run() guards a single pass, which cleans up copies, reads a short
 * list of candidates and hands them in turn to deliver(), which reads the copy, presigns, sends
 * and registers. A row's uploadStatus and lastErrorMessage carry the state from one pass to the
 * next, so an interrupted document that is still "local" can be picked up again. The helpers
 * before the class do one database job each, and the network calls run between those jobs, outside
 * a transaction. m_running and m_paused tie run() to pauseAndDrain().
 */
#include "features/documents/data/desk_document_uploader.h"

#include "core/db/tables/all_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/session/desk_actor_repository.h"
#include "core/sync/id_map_repository.h"
#include "core/sync/outbox_draft.h"
#include "core/sync_engine/desktop_sync_transport.h"
#include "core/sync_engine/sync_controller.h"
#include "features/documents/data/document_actions.h"
#include "features/documents/documents_texts.h"

#include <QStringList>

#include <exception>

namespace navira {

namespace texts = documents_texts;

namespace {

using Files = db::LocalFilesTable;
using Connections = db::ClinicConnectionsTable;
using Patients = db::PatientsTable;

// forgetCopy marks a cleaned row with an empty localPath, so such a row is not returned again on
// the next pass.
std::vector<db::LocalFile> deliveredWithCopiesIn(sql::Connection &c)
{
    using W = db::Where<Files>;
    return db::select<Files>(c,
                             W::eq(Files::uploadStatus, QStringLiteral("uploaded"))
                                 && W::ne(Files::localPath, QString()));
}

// Not a coroutine itself: it hands on the database's task. The sibling helpers that take arguments
// copy or move them into the lambda, because the job may run after the caller's references have
// ended.
QCoro::Task<std::vector<db::LocalFile>> deliveredWithCopies(
    const std::shared_ptr<db::LocalDatabase> &database)
{
    return database->read([](sql::Connection &c) { return deliveredWithCopiesIn(c); });
}

QCoro::Task<> forgetCopy(const std::shared_ptr<db::LocalDatabase> &database, const QString &id)
{
    return database->write([id](sql::Connection &c) {
        db::LocalFilesCompanion change;
        change.localPath = QString();
        // An explicit null clears the text left by an earlier failed attempt, which no longer
        // applies once the document is uploaded.
        change.lastErrorMessage = db::Value<QString>::null();
        db::update<Files>(c, change, db::Where<Files>::eq(Files::id, id));
    });
}

// Of the copies in the store's folder, those whose document the server holds: its row, or the
// row it was renamed to when the server's identifier was mapped, is uploaded. A copy without a
// row (one being staged right now) stays.
QStringList deliveredCopyIdsIn(sql::Connection &c, const QStringList &ids)
{
    using Maps = db::SyncIdMapsTable;
    // Gives three answers: no value when no row has this id, otherwise whether that row is
    // uploaded. The loop below consults the identifier map in the first case only.
    const auto uploaded = [&c](const QString &id) {
        const std::optional<db::LocalFile> row
            = db::selectOne<Files>(c, db::Where<Files>::eq(Files::id, id));
        return row ? std::optional<bool>(row->uploadStatus == u"uploaded") : std::nullopt;
    };
    QStringList delivered;
    for (const QString &id : ids) {
        std::optional<bool> done = uploaded(id);
        // Example: the copy "a" has no row, the map leads from "a" to "s", and row "s" is
        // uploaded. Then "a" is returned, not "s", because the file in the folder still bears the
        // old name. A row found as "local" gives false at once and the map is not asked.
        if (!done) {
            const std::optional<db::SyncIdMap> map = db::selectOne<Maps>(
                c,
                db::Where<Maps>::eq(Maps::localId, id)
                    && db::Where<Maps>::eq(Maps::entityType, QStringLiteral("file")));
            if (map)
                done = uploaded(map->serverId);
        }
        if (done.value_or(false))
            delivered << id;
    }
    return delivered;
}

QCoro::Task<QStringList> deliveredCopyIds(const std::shared_ptr<db::LocalDatabase> &database,
                                          QStringList ids)
{
    return database->read(
        [ids = std::move(ids)](sql::Connection &c) { return deliveredCopyIdsIn(c, ids); });
}

QCoro::Task<std::vector<db::LocalFile>> candidates(
    const std::shared_ptr<db::LocalDatabase> &database)
{
    // The list is fixed when the pass reads it; a document staged later waits for another pass.
    return database->read([](sql::Connection &c) {
        return DocumentActions::uploadCandidatesIn(c, DeskDocumentUploader::kDocumentsPerPass);
    });
}

// The registered device of the clinic: the id of its active connection, empty without one.
QCoro::Task<QString> deviceOf(const std::shared_ptr<db::LocalDatabase> &database,
                              const QString &clinicId)
{
    return database->read([clinicId](sql::Connection &c) {
        const std::optional<db::ClinicConnection> connection = db::selectOne<Connections>(
            c,
            db::Where<Connections>::eq(Connections::clinicId, clinicId)
                && db::Where<Connections>::eq(Connections::isActive, true));
        return connection ? connection->id : QString();
    });
}

// A patient registered here whose creation the server has not accepted yet.
QCoro::Task<bool> patientUnsent(const std::shared_ptr<db::LocalDatabase> &database,
                                const QString &patientId)
{
    return database->read([patientId](sql::Connection &c) {
        using W = db::Where<Patients>;
        // All four conditions must hold. A patient with no matching row here, or one that already
        // has a server revision, gives false and does not hold the document back.
        return db::selectOne<Patients>(c,
                                       W::eq(Patients::id, patientId)
                                           && activeClinicScope<Patients>(Patients::clinicId)
                                           && W::isNull(Patients::serverRevision)
                                           && W::eq(Patients::syncState, QStringLiteral("dirty")))
            .has_value();
    });
}

// Changes the failure text and not uploadStatus, so a document that failed before registration
// stays "local". If the row was discarded meanwhile, the update matches nothing.
QCoro::Task<> writeFailure(const std::shared_ptr<db::LocalDatabase> &database,
                           const QString &documentId,
                           const QString &text)
{
    return database->write([documentId, text](sql::Connection &c) {
        db::LocalFilesCompanion change;
        change.lastErrorMessage = text;
        db::update<Files>(c, change, db::Where<Files>::eq(Files::id, documentId));
    });
}

// "staged" and the queued registration commit together; a document discarded while its bytes
// were on the way is registered nowhere.
QCoro::Task<> markStagedAndRegister(const std::shared_ptr<db::LocalDatabase> &database,
                                    const std::shared_ptr<OutboxRepository> &outbox,
                                    const db::LocalFile &row,
                                    const QString &deviceId,
                                    const QString &patientId,
                                    const QString &uploadTicket)
{
    return database->transaction(
        [outbox, row, deviceId, patientId, uploadTicket](sql::Connection &c) {
            db::LocalFilesCompanion change;
            change.uploadStatus = QStringLiteral("staged");
            change.lastErrorMessage = db::Value<QString>::null();
            using W = db::Where<Files>;
            // The condition on "local" is the guard against a discard during the upload: with no
            // row updated, the job ends before anything is queued. Without it the server would be
            // asked to register a document the user has removed.
            if (db::update<Files>(
                    c,
                    change,
                    W::eq(Files::id, row.id) && W::eq(Files::uploadStatus, QStringLiteral("local")))
                == 0)
                return;
            const OutboxDraftScope scope{
                row.clinicId, row.locationId.value_or(QString()), deviceId, row.ownerUserId};
            const OutboxDraft draft
                = OutboxDraft::registerPatientFile(scope,
                                                   row.id,
                                                   patientId,
                                                   uploadTicket,
                                                   row.fileName,
                                                   row.mimeType,
                                                   row.sizeBytes,
                                                   row.category,
                                                   row.note.value_or(QString()),
                                                   texts::kRegisterPrefix + row.fileName);
            static_cast<void>(outbox->enqueueWithin(c, draft));
        });
}

// The three texts returned here are the ones DocumentActions::finalFailureTexts() lists, so
// recording one takes the document out of the upload candidates. A reason other than the two
// tested counts as a missing copy and is final too.
QString unreadableText(const StagedFileUnreadable &failure)
{
    if (failure.reason() == u"truncated")
        return texts::kCopyTruncated;
    if (failure.reason() == u"unsealable")
        return texts::kCopyUnsealable;
    return texts::kCopyMissing;
}

}  // namespace

// Without a generator of its own the uploader uses the shared one, held through a shared_ptr whose
// deleter does nothing, because the uploader must not destroy it.
DeskDocumentUploader::DeskDocumentUploader(std::shared_ptr<db::LocalDatabase> database,
                                           std::shared_ptr<DocumentsApi> api,
                                           std::shared_ptr<StagedFileStore> store,
                                           std::shared_ptr<OutboxRepository> outbox,
                                           std::shared_ptr<UuidV7Generator> ids)
    : m_database(std::move(database))
    , m_api(std::move(api))
    , m_store(std::move(store))
    , m_outbox(std::move(outbox))
    , m_ids(ids ? std::move(ids)
                : std::shared_ptr<UuidV7Generator>(&UuidV7Generator::shared(),
                                                   [](UuidV7Generator *) {}))
{}

DeskDocumentUploader::~DeskDocumentUploader() = default;

// There is no suspension between testing m_running and setting it, so a second call on the same
// thread cannot slip in and start a parallel pass.
QCoro::Task<> DeskDocumentUploader::run()
{
    if (m_running)
        co_return;
    // Held in the coroutine frame so that the members stay valid across each co_await, even if the
    // last outside owner lets go. It requires that a shared_ptr already owns the object.
    const std::shared_ptr<DeskDocumentUploader> self = shared_from_this();
    const auto completion = std::make_shared<SyncRunCompletion>();
    m_running = completion;
    // A pause applies to the pass it interrupted; a new run starts without it.
    m_paused = false;
    std::exception_ptr failure;
    try {
        co_await pass();
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared before the waiters are told, so one that calls run() straight after pauseAndDrain()
    // starts a new pass instead of returning at once. The failure is kept until here so that
    // waiters are released on an error as well.
    m_running.reset();
    finishRunCompletion(*completion, failure);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> DeskDocumentUploader::pauseAndDrain()
{
    if (!m_running)
        co_return;
    // Set before waiting, since the pass looks at the flag only between its own steps. Work
    // already under way, such as sending bytes, is not cut off.
    m_paused = true;
    co_await awaitRunCompletion(m_running);
}

QCoro::Task<> DeskDocumentUploader::pass()
{
    // The copy goes first and the path second: if the pass is cut short between the two, the row
    // still names the copy and the next pass finds it again.
    for (const db::LocalFile &row : co_await deliveredWithCopies(m_database)) {
        // The store deletes only its own copies; the path is forgotten either way.
        co_await m_store->evict(row.localPath);
        co_await forgetCopy(m_database, row.id);
    }
    // A copy whose row lost its path (a server record of the file replaced the row) is found by
    // its name.
    const QStringList copies = m_store->copyIds();
    // With no copies in the folder the database read is spared.
    if (!copies.isEmpty()) {
        for (const QString &id : co_await deliveredCopyIds(m_database, copies))
            co_await m_store->evict(m_store->copyPath(id));
    }
    const std::vector<db::LocalFile> rows = co_await candidates(m_database);
    for (const db::LocalFile &row : rows) {
        if (m_paused)
            co_return;
        // Looked up again for each document, because the connection may have changed while the
        // previous one was being sent. Without an active connection there is no device to register
        // under, so the whole pass ends.
        const QString deviceId = co_await deviceOf(m_database, row.clinicId);
        if (deviceId.isEmpty())
            co_return;
        const Step step = co_await deliver(row, deviceId);
        if (step == Step::stop)
            co_return;
    }
}

QCoro::Task<> DeskDocumentUploader::recordFailure(QString documentId, QString text)
{
    co_await writeFailure(m_database, documentId, text);
}

// Returns stop when the rest of the pass should not go on, and goOn otherwise, also after a
// recorded failure. The row and device are taken by value so that they live in the coroutine frame
// across its suspensions.
QCoro::Task<DeskDocumentUploader::Step> DeskDocumentUploader::deliver(db::LocalFile row,
                                                                      QString deviceId)
{
    const QString given = row.patientId.value_or(QString()).trimmed();
    if (given.isEmpty()) {
        co_await recordFailure(row.id, texts::kNoPatient);
        co_return Step::goOn;
    }
    // The resulting id is used for the check below, the presign request and the registration
    // alike, so all three speak of the same patient.
    const QString patientId = co_await IdMapRepository(m_database).canonicalize(given);
    const bool unsent = co_await patientUnsent(m_database, patientId);
    // No failure text is written: the document is only waiting for its patient, stays "local", and
    // is looked at again on a later pass.
    if (unsent)
        co_return Step::goOn;

    std::exception_ptr failure;
    try {
        QByteArray bytes = co_await m_store->read(row.localPath);
        DocumentPresignRequest request;
        request.categoryCode = row.category;
        request.clinicId = row.clinicId;
        request.mimeType = row.mimeType;
        request.fileName = row.fileName;
        request.sizeBytes = row.sizeBytes;
        // A fresh key for each attempt, so a retry on a later pass is a new request with its own
        // address and ticket.
        request.idempotencyKey = m_ids->generate();
        request.patientId = patientId;
        const DocumentPresign presign = co_await m_api->presign(std::move(request));
        // Nothing has been sent or written yet, so stopping here leaves the row "local" and the
        // next attempt presigns anew.
        if (m_paused)
            co_return Step::stop;
        co_await m_api->putBytes(std::move(bytes), row.mimeType, presign.uploadUrl);
        // The bytes are on the server under this ticket: registering them is local and quick,
        // while leaving it to the next pass would send them again under a new key. A pause is
        // honoured after it.
        co_await markStagedAndRegister(
            m_database, m_outbox, row, deviceId, patientId, presign.uploadTicket);
    } catch (...) {
        // The exception is carried out of the handler because C++ does not allow co_await inside a
        // catch block, and recording the failure needs one.
        failure = std::current_exception();
    }
    if (!failure)
        co_return Step::goOn;
    // Being offline says nothing about this document, and the following ones would meet the same
    // obstacle, so the pass ends with the row untouched.
    if (isOfflineError(failure))
        co_return Step::stop;
    // Neither this text nor kUploadRefused is among the final ones, so a document marked with
    // either remains a candidate and is tried again.
    QString text = texts::kUploadFailed;
    // Thrown again only to sort the failure by its type; the empty last handler keeps the default
    // text.
    try {
        std::rethrow_exception(failure);
    } catch (const StagedFileUnreadable &unreadable) {
        text = unreadableText(unreadable);
    } catch (const DocumentUploadRefused &) {
        text = texts::kUploadRefused;
    } catch (...) {
    }
    co_await recordFailure(row.id, text);
    co_return Step::goOn;
}

}  // namespace navira
