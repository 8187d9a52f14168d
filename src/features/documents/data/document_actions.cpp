/*
 * Stages picked files as sealed copies with a "local" row each, discards them again, and lists a
 * patient's documents with their delivery state. stage() does its checks first, then stores the
 * copy, inserts the row and asks for a sync run; discard() settles the database in one transaction
 * before it deletes the copy. uploadCandidatesIn() defines which rows the uploader takes and in
 * what order, and the listing uses the same query to tell which documents are stuck behind others.
 * The functions ending in "In" work on a connection handed to them, so they can be combined within
 * one database job.
 */
#include "features/documents/data/document_actions.h"

#include "core/db/tables/file_tables.h"
#include "core/db/tables/sync_tables.h"
#include "core/db/typed/table_operations.h"
#include "features/documents/documents_texts.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <exception>
#include <utility>

namespace navira {

namespace texts = documents_texts;

namespace {

using Files = db::LocalFilesTable;
using Outbox = db::SyncOutboxTable;

// Written by stage() and required by uploadCandidatesIn(), so rows of another kind are not picked
// for this upload.
const QString kPatientDocumentKind = QStringLiteral("patient_document");

// The whole file, or the refusal that ends the staging.
QByteArray readPickedDocument(const QString &path, const QString &mimeType)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DeskStateException(texts::kFileGone);
    // Refused by its size before any of it is read.
    if (file.size() > kStagedFileSizeLimit)
        throw DeskStateException(texts::kFileTooLarge);
    // Asks for one byte more than the limit, so a file that grew after the size check is still
    // caught: for a limit of N, N bytes pass and N + 1 are refused.
    QByteArray bytes = file.read(kStagedFileSizeLimit + 1);
    if (bytes.isEmpty())
        throw DeskStateException(texts::kFileEmpty);
    if (bytes.size() > kStagedFileSizeLimit)
        throw DeskStateException(texts::kFileTooLarge);
    // A file named as a PDF, JPEG or PNG must begin as one.
    if (!StagedFileStore::contentMatchesType(mimeType, bytes))
        throw DeskStateException(texts::kTypeRefused);
    return bytes;
}

QCoro::Task<> insertStagedRow(const std::shared_ptr<db::LocalDatabase> &database,
                              db::LocalFilesCompanion row)
{
    return database->write(
        [row = std::move(row)](sql::Connection &c) { db::insert<Files>(c, row); });
}

// Whether the discard was refused, and the path of the sealed copy to delete.
using DiscardOutcome = std::pair<bool, QString>;

// Whether the registration of a staged document can still be taken back, and takes it back: an
// action never sent is deleted, one the server refused (or that never got going) is closed as
// discarded. Anything the server may have taken is left alone (false).
bool withdrawRegistrationIn(sql::Connection &c, const QString &documentId)
{
    const std::optional<db::SyncOutboxData> action
        = db::selectOne<Outbox>(c, db::Where<Outbox>::eq(Outbox::clientActionId, documentId));
    // Nothing is left to take back, so the document may go.
    if (!action || action->status == u"discarded")
        return true;
    // A requeue starts the attempt count over; only the first attempt's time says the action
    // never left this workstation.
    const bool neverSent = !action->firstAttemptedAt.has_value();
    // A queued action that has a first attempt time may already have reached the server, for
    // example when it was requeued after a lost answer. It falls through to the final false and
    // the document stays.
    if (action->status == u"queued" && neverSent) {
        db::deleteWhere<Outbox>(c, db::Where<Outbox>::eq(Outbox::clientActionId, documentId));
        return true;
    }
    // A rejected action may be closed even though it was sent, since the server refused it. A
    // blocked one qualifies only if it was never attempted.
    if (action->status == u"rejected" || (action->status == u"blocked" && neverSent)) {
        db::SyncOutboxCompanion change;
        change.status = QStringLiteral("discarded");
        db::update<Outbox>(c, change, db::Where<Outbox>::eq(Outbox::clientActionId, documentId));
        return true;
    }
    return false;
}

DiscardOutcome discardIn(sql::Connection &c, const QString &documentId)
{
    const std::optional<db::LocalFile> row
        = db::selectOne<Files>(c, db::Where<Files>::eq(Files::id, documentId));
    // A missing row is no refusal: discarding the same document twice succeeds, with no copy to
    // delete.
    if (!row)
        return {false, QString()};
    const bool failed = !row->lastErrorMessage.value_or(QString()).trimmed().isEmpty();
    // The order of the tests matters, because withdrawRegistrationIn changes the outbox. It runs
    // only for a staged document with a failure text; a "local" one has no registration queued
    // yet. When it returns false it has written nothing, so a refused discard leaves both tables
    // as they were.
    const bool allowed
        = row->uploadStatus == u"local"
          || (row->uploadStatus == u"staged" && failed && withdrawRegistrationIn(c, documentId));
    if (!allowed)
        return {true, QString()};
    db::deleteWhere<Files>(c, db::Where<Files>::eq(Files::id, documentId));
    return {false, row->localPath};
}

QCoro::Task<DiscardOutcome> discardJob(const std::shared_ptr<db::LocalDatabase> &database,
                                       const QString &documentId)
{
    // Withdrawing the registration and deleting the row share one transaction, so neither can take
    // effect without the other.
    return database->transaction(
        [documentId](sql::Connection &c) { return discardIn(c, documentId); });
}

std::vector<PatientDocument> localDocumentsIn(sql::Connection &c, const QString &patientId)
{
    const std::vector<db::LocalFile> rows = db::select<Files>(
        c, db::Where<Files>::eq(Files::patientId, patientId), {{Files::createdAt, true}});
    // Three older documents that keep failing hold every newer one back: say so on those.
    const std::vector<db::LocalFile> first = DocumentActions::uploadCandidatesIn(c, 3);
    // Example: the three oldest candidates all carry a failure text, so held is true and a fourth,
    // newer document is shown as waiting. If one of the three has no text, or there are only two
    // candidates, held is false. The candidates cover the whole active clinic, so another
    // patient's documents can be the ones in the way. The 3 has to match
    // DeskDocumentUploader::kDocumentsPerPass.
    bool held = first.size() == 3;
    QSet<QString> firstIds;
    for (const db::LocalFile &candidate : first) {
        firstIds.insert(candidate.id);
        held = held && !candidate.lastErrorMessage.value_or(QString()).trimmed().isEmpty();
    }
    std::vector<PatientDocument> documents;
    documents.reserve(rows.size());
    for (const db::LocalFile &row : rows) {
        PatientDocument document = patientDocumentFromRow(row);
        // The leading candidates are left out, as they are the obstacle and not behind it.
        document.waitingBehindFailures = held && document.delivery == DeskDocumentDelivery::local
                                         && row.fileKind == kPatientDocumentKind
                                         && !firstIds.contains(row.id);
        documents.push_back(std::move(document));
    }
    return documents;
}

}  // namespace

// m_actors is built from the members, not the parameters, which have been moved from by then;
// m_database and m_clock must therefore be declared before it. Without a generator the shared one
// is used through a shared_ptr that does not delete it.
DocumentActions::DocumentActions(std::shared_ptr<db::LocalDatabase> database,
                                 std::shared_ptr<StagedFileStore> store,
                                 std::shared_ptr<const Clock> clock,
                                 SyncRequest syncRequest,
                                 std::shared_ptr<UuidV7Generator> ids)
    : m_database(std::move(database))
    , m_store(std::move(store))
    , m_clock(std::move(clock))
    , m_syncRequest(std::move(syncRequest))
    , m_ids(ids ? std::move(ids)
                : std::shared_ptr<UuidV7Generator>(&UuidV7Generator::shared(),
                                                   [](UuidV7Generator *) {}))
    , m_actors(m_database, m_clock)
{}

// Failures of the sealed copy itself, which another attempt would not cure. Rows are recognised by
// the stored text, so after a change of wording, rows marked with the old text would count as
// candidates again.
const std::vector<QString> &DocumentActions::finalFailureTexts()
{
    static const std::vector<QString> finalTexts{
        texts::kCopyMissing, texts::kCopyTruncated, texts::kCopyUnsealable};
    return finalTexts;
}

std::vector<db::LocalFile> DocumentActions::uploadCandidatesIn(sql::Connection &connection,
                                                               qint64 limit)
{
    std::vector<db::SqlValue> final;
    for (const QString &text : finalFailureTexts())
        final.push_back(db::SqlValue(text));
    using W = db::Where<Files>;
    // The separate null test is needed because in SQL a null compared with a list is neither true
    // nor false, and documents that never failed would drop out. Ordering by creation time, oldest
    // first, decides who gets the limited places.
    return db::select<Files>(
        connection,
        activeClinicScope<Files>(Files::clinicId)
            && W::eq(Files::uploadStatus, QStringLiteral("local"))
            && W::eq(Files::fileKind, kPatientDocumentKind)
            && (W::isNull(Files::lastErrorMessage) || !W::in(Files::lastErrorMessage, final)),
        {{Files::createdAt, false}},
        limit);
}

// Returns the new document's id. The file checks and the action context come before the store is
// touched, so a refusal there leaves nothing behind.
QCoro::Task<QString> DocumentActions::stage(DeskDocumentCategory category,
                                            QString note,
                                            QString patientId,
                                            QString path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        throw DeskStateException(texts::kFileGone);
    const QString fileName = info.fileName();
    const std::optional<QString> mimeType = StagedFileStore::mimeTypeFor(fileName);
    if (!mimeType)
        throw DeskStateException(texts::kTypeRefused);
    QByteArray bytes = readPickedDocument(path, *mimeType);

    const DeskActionContext context = co_await m_actors.resolveActionContext();
    const Instant now = m_clock->now();
    const QString id = m_ids->generate();
    // The copy is stored before the row is inserted, so a row never names a copy that was not
    // written. Both carry the same id, which lets the uploader match a copy in the folder to its
    // row.
    const StagedBlob blob = co_await m_store->put(id, bytes);
    // Drops the picked content here instead of keeping it in memory through the awaits that
    // follow.
    bytes.clear();

    db::LocalFilesCompanion row;
    row.id = id;
    row.clinicId = context.clinicId;
    row.locationId = context.locationId.isEmpty() ? std::optional<QString>()
                                                  : std::optional<QString>(context.locationId);
    row.ownerUserId = context.actorUserId;
    row.fileKind = kPatientDocumentKind;
    row.localPath = blob.path;
    row.sha256 = blob.digest;
    row.mimeType = *mimeType;
    row.sizeBytes = blob.length;
    row.createdAt = now;
    row.uploadStatus = QStringLiteral("local");
    row.patientId = patientId;
    row.category = documentCategoryCode(category);
    row.fileName = fileName;
    // A note of blanks alone is stored as null, and " left knee " as "left knee".
    const QString trimmedNote = note.trimmed();
    row.note
        = trimmedNote.isEmpty() ? std::optional<QString>() : std::optional<QString>(trimmedNote);
    // Deleting the copy needs a co_await, which a catch block does not allow, so the exception is
    // kept and thrown again afterwards.
    std::exception_ptr failure;
    try {
        co_await insertStagedRow(m_database, std::move(row));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // No row names the sealed copy: it would never be sent nor cleaned up.
        co_await m_store->evict(blob.path);
        std::rethrow_exception(failure);
    }
    // Asked for after the insert has finished, so the run it starts can find the document. The
    // callback is optional.
    if (m_syncRequest)
        co_await m_syncRequest();
    co_return id;
}

QCoro::Task<> DocumentActions::discard(QString documentId)
{
    // The copy is deleted only once the database has agreed; the other order could leave a refused
    // document without its bytes.
    const DiscardOutcome outcome = co_await discardJob(m_database, documentId);
    if (outcome.first)
        throw DeskStateException(texts::kInQueue);
    if (!outcome.second.isEmpty())
        co_await m_store->evict(outcome.second);
}

// Rows are matched by the patient id as given, without translating it through the identifier map.
QCoro::Task<std::vector<PatientDocument>> DocumentActions::localDocumentsOf(QString patientId) const
{
    return m_database->read(
        [patientId](sql::Connection &c) { return localDocumentsIn(c, patientId); });
}

}  // namespace navira
