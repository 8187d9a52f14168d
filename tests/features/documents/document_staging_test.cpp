// Adding a document on the demo clinic's mirror: which files are refused (and that a refusal
// writes nothing), what a staged document's row holds, and which documents may be discarded,
// with the registration that waits in the outbox taken back in the same transaction.

#include "documents_fixture.h"

#include "core/sync/outbox_draft.h"
#include "features/documents/documents_texts.h"
#include "foundation/crypto/sha256.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace navira {
namespace {

namespace texts = documents_texts;

// Adds two helpers to the shared fixture. refusalOf turns a staging attempt into a text that can
// be compared, and stagedWithRegistration writes a chosen outbox state straight into the database,
// so discards can be tried against states that would otherwise need a server's answer.
class DocumentStagingTest : public DocumentsFixture
{
public:
    // The Persian refusal of staging `path`, or empty when it was staged.
    QString refusalOf(const QString &path)
    {
        // The outcome is kept as a value instead of being awaited, so a refusal can be inspected
        // here without ending the test.
        const auto outcome = testing::runToEnd(
            actions()->stage(DeskDocumentCategory::other, QString(), demoPatient(), path));
        if (!outcome.failure)
            return QString();
        const auto refused = outcome.error<DeskStateException>();
        // A failure of another type comes back as a fixed non-empty text, so it cannot be mistaken
        // for a staged file.
        return refused ? refused->message() : QStringLiteral("another failure");
    }

    // A staged document whose bytes reached the server: "staged", its registration queued.
    // `attemptedBefore`: it left the workstation once, whatever its count says now (a requeue
    // starts the count over).
    QString stagedWithRegistration(const char *status,
                                   qint64 attempts,
                                   bool withError,
                                   std::optional<bool> attemptedBefore = std::nullopt)
    {
        // Without an explicit value the count decides: 2 attempts mean attempted, 0 mean not.
        // Passing true with a count of 0 gives the requeued state, where the first attempt's time
        // is the remaining trace that the action once left.
        const bool attempted = attemptedBefore.value_or(attempts > 0);
        const QString id = stage(
            pickedFile(QStringLiteral("card.png"), QByteArrayLiteral("\x89PNG\r\n\x1A\nbody")),
            demoPatient());
        // The draft describes the file staged above: 12 is the eight-byte PNG signature plus the
        // four bytes of "body". The document's id goes in as well, and the tests find the action
        // again by that id.
        const OutboxDraft draft
            = OutboxDraft::registerPatientFile(deskScope(),
                                               id,
                                               demoPatient(),
                                               QStringLiteral("upl-1"),
                                               QStringLiteral("card.png"),
                                               QStringLiteral("image/png"),
                                               12,
                                               QStringLiteral("IDENTITY"),
                                               QString(),
                                               QStringLiteral("ثبت سند card.png"));
        // A local copy of the pointer lets the lambda, which captures by value, hold its own share
        // of the repository instead of reaching it through the fixture.
        const std::shared_ptr<OutboxRepository> outbox = realOutbox;
        // The file row, the queued action and its forced state are written in one transaction, so
        // a test does not see a staged file without its registration.
        await(database->transaction([=](sql::Connection &c) {
            db::LocalFilesCompanion change;
            change.uploadStatus = QStringLiteral("staged");
            if (withError)
                change.lastErrorMessage = QStringLiteral(
                    "اطلاعات ارسال‌شده کامل یا معتبر نیست.");
            db::update<Files>(c, change, db::Where<Files>::eq(Files::id, id));
            static_cast<void>(outbox->enqueueWithin(c, draft));
            db::SyncOutboxCompanion action;
            action.status = QString::fromLatin1(status);
            action.attemptCount = attempts;
            // Whether this time is set is what matters to the discard tests; no test compares the
            // instant itself.
            if (attempted)
                action.firstAttemptedAt = Instant::fromUnixSeconds(1'767'000'000);
            // This has to follow the enqueue, because it overwrites the status and count of the
            // row just inserted. The action's client id equals the document's id.
            db::update<Outbox>(c, action, db::Where<Outbox>::eq(Outbox::clientActionId, id));
        }));
        return id;
    }
};

TEST_F(DocumentStagingTest, RefusedFilesWriteNothing)
{
    // 25 MiB is 25 × 1,048,576 = 26,214,400 bytes, so this file is over the limit by exactly one.
    const QString tooLarge = pickedFile(QStringLiteral("big.pdf"), pdfWith("big", 26'214'401));
    const QString gone = pickedFile(QStringLiteral("gone.pdf"), pdfWith("gone"));
    // The file is created first and then removed, so its path and extension are valid and its
    // absence is the one reason left for a refusal.
    QFile::remove(gone);
    struct Case
    {
        const char *what;
        QString path;
        QString refusal;
    };
    // The extension and the leading bytes must agree, so valid PDF bytes under a .jpg name are
    // refused just like plain text under a .png name. The TIFF bytes are given with a length of 4
    // because a C string would end before the NUL.
    const Case cases[] = {
        {"a TIFF",
         pickedFile(QStringLiteral("scan.tiff"), QByteArray("II*\0", 4)),
         texts::kTypeRefused},
        {"no extension", pickedFile(QStringLiteral("scan"), pdfWith("x")), texts::kTypeRefused},
        {"a PNG named PDF",
         pickedFile(QStringLiteral("fake.pdf"), QByteArrayLiteral("\x89PNG\r\n\x1A\n")),
         texts::kTypeRefused},
        {"a PDF named JPEG",
         pickedFile(QStringLiteral("fake.jpg"), pdfWith("x")),
         texts::kTypeRefused},
        {"text named PNG",
         pickedFile(QStringLiteral("fake.png"), QByteArray("hello")),
         texts::kTypeRefused},
        {"empty", pickedFile(QStringLiteral("empty.pdf"), QByteArray()), texts::kFileEmpty},
        {"one byte over 25 MiB", tooLarge, texts::kFileTooLarge},
        {"moved away", gone, texts::kFileGone},
        {"a folder", picked.path(), texts::kFileGone},
    };
    for (const Case &c : cases)
        EXPECT_EQ(refusalOf(c.path), c.refusal) << c.what;
    // Checked once after the loop: a row or sealed copy left behind by any of the cases would
    // still be there.
    EXPECT_TRUE(fileRows().empty());
    EXPECT_TRUE(store()->copyIds().isEmpty());
}

TEST_F(DocumentStagingTest, ADocumentOfExactly25MebibytesIsSealedAndRecordedLocal)
{
    // Exactly 25 MiB must pass. Together with the 26,214,401 bytes refused above, this pins the
    // limit as inclusive.
    const QByteArray bytes = pdfWith("limit", 26'214'400);
    // The upper-case extension must still count as a PDF, while the name is stored as picked. The
    // spaces around the note must be trimmed.
    const QString id = stage(pickedFile(QStringLiteral("Limit Scan.PDF"), bytes),
                             demoPatient(),
                             DeskDocumentCategory::consentForm,
                             QStringLiteral("  امضا شده  "));
    const std::optional<db::LocalFile> row = fileRow(id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->uploadStatus, QStringLiteral("local"));
    EXPECT_EQ(row->fileKind, QStringLiteral("patient_document"));
    EXPECT_EQ(row->mimeType, QStringLiteral("application/pdf"));
    EXPECT_EQ(row->sizeBytes, 26'214'400);
    EXPECT_EQ(row->fileName, QStringLiteral("Limit Scan.PDF"));
    EXPECT_EQ(row->category, QStringLiteral("CONSENT_FORM"));
    EXPECT_EQ(row->note, QStringLiteral("امضا شده"));
    EXPECT_EQ(row->patientId, demoPatient());
    EXPECT_EQ(row->clinicId, clinicId());
    EXPECT_FALSE(row->lastErrorMessage);
    // The hash is taken over the plain bytes, not over the sealed copy on disk.
    EXPECT_EQ(row->sha256, QString::fromLatin1(crypto::sha256(bytes).toHex()));
    // The copy is named after the document's id, so the picked file's name does not show in the
    // folder.
    EXPECT_EQ(row->localPath, QDir(stagedFolder()).filePath(id + QStringLiteral(".blob")));
    // Sealing adds 28 bytes, giving 26,214,428 on disk, while sizeBytes above keeps the plain
    // size.
    EXPECT_EQ(QFileInfo(row->localPath).size(), 26'214'400 + 28);
    EXPECT_TRUE(registrations().empty()) << "nothing is queued before the bytes are sent";

    const QString blank = stage(pickedFile(QStringLiteral("b.jpg"), jpegWith("b")),
                                demoPatient(),
                                DeskDocumentCategory::other,
                                QStringLiteral("   "));
    EXPECT_FALSE(fileRow(blank)->note) << "a note of spaces is none";
}

TEST_F(DocumentStagingTest, WhatMayBeDiscardedAndWhatGoesWithIt)
{
    // Local: the row and its sealed copy go.
    const QString local = stage(pickedFile(QStringLiteral("a.pdf"), pdfWith("a")), demoPatient());
    // The path is read before the discard, since the row that holds it is gone afterwards.
    const QString copy = fileRow(local)->localPath;
    await(actions()->discard(local));
    EXPECT_FALSE(fileRow(local));
    EXPECT_FALSE(QFileInfo::exists(copy));

    // Staged and healthy, or uploaded: the server may hold it.
    const QString sending = stagedWithRegistration("queued", 0, false);
    const QString uploaded
        = stage(pickedFile(QStringLiteral("u.pdf"), pdfWith("u")), demoPatient());
    // The status is set directly because no upload runs in this test.
    await(database->write([=](sql::Connection &c) {
        c.execute("UPDATE local_files SET upload_status = 'uploaded' WHERE id = ?", uploaded);
    }));
    for (const QString &id : {sending, uploaded}) {
        const auto outcome = testing::runToEnd(actions()->discard(id));
        // Asserted first, because the next line dereferences the exception.
        ASSERT_TRUE(outcome.error<DeskStateException>());
        EXPECT_EQ(outcome.error<DeskStateException>()->message(), texts::kInQueue);
        EXPECT_TRUE(fileRow(id));
    }

    // Staged with an error: its registration is taken back with it, or the discard is refused
    // while the server may have taken the registration.
    struct Case
    {
        const char *status;
        qint64 attempts;
        bool discarded;
        const char *actionAfter;  // nullptr: deleted
        bool requeued = false;    // attempted once, its count started over since
    };
    // An action that never left is deleted if queued, and kept as "discarded" if blocked; a
    // rejected one is also kept as "discarded". In the other cases the server may have taken it,
    // so both the file and the action stay as they were. The last two have a count of 0 but a
    // first attempt on record, which must be enough to refuse.
    const Case cases[] = {{"queued", 0, true, nullptr},
                          {"rejected", 1, true, "discarded"},
                          {"blocked", 0, true, "discarded"},
                          {"queued", 2, false, "queued"},
                          {"failed", 1, false, "failed"},
                          {"pushing", 1, false, "pushing"},
                          {"conflicted", 1, false, "conflicted"},
                          {"queued", 0, false, "queued", true},
                          {"blocked", 0, false, "blocked", true}};
    for (const Case &c : cases) {
        const QString id = stagedWithRegistration(
            c.status, c.attempts, true, c.requeued ? std::optional<bool>(true) : std::nullopt);
        const auto outcome = testing::runToEnd(actions()->discard(id));
        EXPECT_EQ(!outcome.failure, c.discarded) << c.status << c.attempts << c.requeued;
        EXPECT_EQ(fileRow(id).has_value(), !c.discarded) << c.status << c.requeued;
        // Actions from earlier cases are still in the outbox, so this case's action is picked out
        // by its id. The value stays empty if the action was deleted.
        std::optional<QString> after;
        for (const db::SyncOutboxData &action : registrations()) {
            if (action.clientActionId == id)
                after = action.status;
        }
        if (c.actionAfter) {
            EXPECT_EQ(after, QString::fromLatin1(c.actionAfter)) << c.status << c.attempts;
        } else {
            EXPECT_FALSE(after) << c.status;
        }
    }
    // Discarding an id that has no row must end without an error.
    await(actions()->discard(QStringLiteral("no-such-document")));
}

}  // namespace
}  // namespace navira
