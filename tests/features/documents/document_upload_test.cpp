// The background upload against the demo clinic on the fake server (127.0.0.1): presign, the PUT
// to the presigned address, the registration through the outbox and the eviction of the sealed
// copies once the server holds the files; a patient not sent yet, a network drop between the
// presign and the upload, refused presign answers, copies that cannot be opened, a pause, and the
// sign-out wipe.

#include "documents_fixture.h"

#include "core/bootstrap/desktop_bootstrap_providers.h"
#include "features/documents/documents_feature.h"
#include "features/documents/documents_texts.h"
#include "support/fake_clinic_server/request_latch.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

namespace texts = documents_texts;
using json::Json;

// Used both to count the presign requests and to pick out the one whose answer a test replaces or
// holds back.
constexpr char kPresignPath[] = "/v1/documents/files/presign";

// Drives the uploader by hand, one pass at a time, and judges it from both sides: the file rows
// and outbox on the workstation, and the requests the fake server recorded.
class DocumentUploadTest : public DocumentsFixture
{
public:
    // One pass sends bytes and queues registrations but does not push the outbox; tests that need
    // the registration to reach the server call syncNow as well.
    void runPass() { await(uploader()->run()); }

    std::vector<test::RecordedRequest> uploadsSent() const
    {
        std::vector<test::RecordedRequest> found;
        for (const auto &request : server.requests()) {
            // rfind with position 0 matches only at the start of the path, so this is a prefix
            // test.
            if (request.method == "PUT" && request.path.rfind("/storage/uploads/", 0) == 0)
                found.push_back(request);
        }
        return found;
    }

    QString stagePdf(const char *name, const QString &patient = {})
    {
        // The name doubles as the PDF's content, so differently named documents have different
        // bytes. An empty patient means the demo patient, but a single space is not empty and is
        // passed on as it is.
        const QString id = stage(pickedFile(QString::fromLatin1(name), pdfWith(name)),
                                 patient.isEmpty() ? demoPatient() : patient);
        // Documents are taken oldest first: each one a second after the last.
        clock->advance(std::chrono::seconds(1));
        return id;
    }

    // The row must exist, since it is dereferenced unchecked. A document without an error reads as
    // an empty string.
    QString errorOf(const QString &id) { return fileRow(id)->lastErrorMessage.value_or(QString()); }
};

TEST_F(DocumentUploadTest, StagedDocumentsAreUploadedRegisteredAndTheirCopiesDeleted)
{
    const QString first = stage(pickedFile(QStringLiteral("کارت ملی.jpg"), jpegWith("ID-CARD")),
                                demoPatient(),
                                DeskDocumentCategory::identity,
                                QStringLiteral("رو و پشت"));
    // stage() does not move the clock as stagePdf does, so it is advanced by hand to make this
    // document the older one and uploads[0] below.
    clock->advance(std::chrono::seconds(1));
    const QString second = stagePdf("insurance.pdf");

    runPass();
    EXPECT_EQ(fileRow(first)->uploadStatus, QStringLiteral("staged"));
    EXPECT_EQ(fileRow(second)->uploadStatus, QStringLiteral("staged"));
    const std::vector<test::FakeDocumentUpload> uploads = clinic->documentUploads();
    ASSERT_EQ(uploads.size(), 2u);
    // The server receives the plain bytes, so the sealed copy was opened before it was sent.
    EXPECT_EQ(uploads[0].bytes, jpegWith("ID-CARD").toStdString());
    EXPECT_EQ(uploads[0].patientId, patientId);
    EXPECT_EQ(uploads[0].contentType, "image/jpeg");
    EXPECT_EQ(uploads[0].category, "IDENTITY");
    const std::vector<db::SyncOutboxData> queued = registrations();
    ASSERT_EQ(queued.size(), 2u);
    const Json payload = json::parse(queued[0].payloadJson.toStdString());
    // The ticket ties the queued registration to the bytes already uploaded; a different one would
    // register the wrong upload.
    EXPECT_EQ(payload["upload_ticket"], uploads[0].ticket);
    EXPECT_EQ(payload["patient_id"], patientId);
    EXPECT_EQ(payload["note"], "رو و پشت");
    EXPECT_EQ(queued[0].entityId, first);

    // The push delivers the registrations. Until then the server holds bytes that belong to no
    // file record.
    await(engine->syncNow());
    for (const test::FakeDocumentUpload &upload : clinic->documentUploads())
        EXPECT_TRUE(upload.registered);
    EXPECT_EQ(clinic->records("files").size(), 2u);
    // The copies are evicted in a later pass, once the registrations have been accepted. The rows
    // stay, marked uploaded and with an empty path.
    runPass();
    EXPECT_TRUE(store()->copyIds().isEmpty()) << "the server holds both: the copies go";
    for (const db::LocalFile &row : fileRows()) {
        EXPECT_EQ(row.uploadStatus, QStringLiteral("uploaded"));
        EXPECT_TRUE(row.localPath.isEmpty());
    }
    // The second pass must not have caused another push of the same registration.
    EXPECT_EQ(timesPushed(first), 1);
}

TEST_F(DocumentUploadTest, ADocumentOfAPatientNotSentYetWaitsAndGoesUnderTheServersId)
{
    const QString local = QStringLiteral("01900000-0000-7000-8000-0000000000aa");
    addLocalRow("patients", patientId, local);
    queuePatient("01900000-0000-7000-8000-0000000000aa", "09120000888");
    const QString id = stagePdf("referral.pdf", local);

    runPass();
    // Without a server id for the patient, the document is passed over before any request. That is
    // waiting rather than failing, so no error is recorded.
    EXPECT_TRUE(requestsTo(kPresignPath).empty());
    EXPECT_EQ(fileRow(id)->uploadStatus, QStringLiteral("local"));
    EXPECT_FALSE(fileRow(id)->lastErrorMessage);

    await(engine->syncNow());
    // Sending the patient creates the mapping from the local id to the server's. Both the presign
    // and the registration must then carry the server's id, although the document was staged under
    // the local one.
    const std::optional<db::SyncIdMap> map = idMapOf(local);
    ASSERT_TRUE(map);
    runPass();
    ASSERT_EQ(requestsTo(kPresignPath).size(), 1u);
    EXPECT_EQ(json::parse(requestsTo(kPresignPath)[0].body)["patient_id"],
              map->serverId.toStdString());
    ASSERT_EQ(registrations().size(), 1u);
    EXPECT_EQ(json::parse(registrations()[0].payloadJson.toStdString())["patient_id"],
              map->serverId.toStdString());
}

TEST_F(DocumentUploadTest, ANetworkDropBetweenPresignAndUploadEndsThePassWithoutAMark)
{
    const QString first = stagePdf("one.pdf");
    const QString second = stagePdf("two.pdf");
    const QString third = stagePdf("three.pdf");
    // The hook below holds this counter by reference, so it is removed before the test ends. The
    // first document's PUT counts 1 and passes; the second's counts 2 and is dropped.
    std::atomic<int> puts{0};
    clinic->setAnswerRewrite(
        [&puts](const test::RecordedRequest &request, test::CannedReply &reply) {
            // From the second document on, every PUT (and the client's own resend) is dropped.
            if (request.method == "PUT" && ++puts >= 2)
                reply.dropConnection = true;
        });
    runPass();
    EXPECT_EQ(fileRow(first)->uploadStatus, QStringLiteral("staged"));
    EXPECT_EQ(fileRow(second)->uploadStatus, QStringLiteral("local"));
    EXPECT_FALSE(fileRow(second)->lastErrorMessage) << "a network failure records nothing";
    EXPECT_EQ(requestsTo(kPresignPath).size(), 2u) << "the third waits for the next pass";

    clinic->setAnswerRewrite({});
    runPass();
    EXPECT_EQ(fileRow(second)->uploadStatus, QStringLiteral("staged"));
    EXPECT_EQ(fileRow(third)->uploadStatus, QStringLiteral("staged"));
    const auto presigns = requestsTo(kPresignPath);
    // The four are one.pdf once, two.pdf twice and three.pdf once, so indexes 1 and 2 are the two
    // attempts for two.pdf.
    ASSERT_EQ(presigns.size(), 4u);
    EXPECT_NE(presigns[1].header("Idempotency-Key"), presigns[2].header("Idempotency-Key"))
        << "a new presign for the second document";
}

TEST_F(DocumentUploadTest, RefusedPresignAnswersAreRecordedAndTheDocumentStaysLocal)
{
    struct Case
    {
        const char *what;
        std::function<void(test::CannedReply &)> answer;
        QString recorded;
    };
    // The body is captured by value because the returned function runs long after this call has
    // ended.
    const auto data = [](Json body) {
        return [body](test::CannedReply &reply) {
            reply = test::CannedReply::data(body, 201);
        };
    };
    const std::string base = server.baseUrl();
    // Answers that arrive but cannot be used are recorded as refused, and error statuses as
    // failed. The first case keeps a good address on the fake server, so the empty ticket is what
    // gets it refused.
    const Case cases[] = {
        {"an empty ticket",
         data(Json{{"upload_url", base + "/storage/uploads/ab"}, {"upload_ticket", ""}}),
         texts::kUploadRefused},
        {"no address", data(Json{{"upload_ticket", "t"}}), texts::kUploadRefused},
        {"no data",
         [](test::CannedReply &reply) { reply = test::CannedReply::json(200, Json::object()); },
         texts::kUploadRefused},
        {"plain http elsewhere",
         data(Json{{"upload_url", "http://storage.example/put/1"}, {"upload_ticket", "t"}}),
         texts::kUploadRefused},
        {"forbidden",
         [](test::CannedReply &reply) {
             reply = test::CannedReply::apiError(403, "PERMISSION_DENIED", "no");
         },
         texts::kUploadFailed},
        {"server error",
         [](test::CannedReply &reply) {
             reply = test::CannedReply::apiError(503, "UNAVAILABLE", "later");
         },
         texts::kUploadFailed},
    };
    for (const Case &c : cases) {
        const QString id = stagePdf("refused.pdf");
        clinic->setAnswerRewrite(
            [answer = c.answer](const test::RecordedRequest &request, test::CannedReply &reply) {
                // Only the presign answer is replaced; other requests keep the fake server's own
                // reply.
                if (request.path == kPresignPath)
                    answer(reply);
            });
        runPass();
        EXPECT_EQ(errorOf(id), c.recorded) << c.what;
        EXPECT_EQ(fileRow(id)->uploadStatus, QStringLiteral("local")) << c.what;
        // Even an answer with a success status must stop the document before any PUT if its
        // content is unusable.
        EXPECT_TRUE(uploadsSent().empty()) << c.what;
        // Removes the document so that the next case's pass does not retry it. Left in place, the
        // failing documents would pile up and hold the later cases back.
        await(actions()->discard(id));
    }
    EXPECT_TRUE(registrations().empty());
}

TEST_F(DocumentUploadTest, CopiesThatCannotBeOpenedAreMarkedFailedAndNoLongerHoldOthersBack)
{
    const QString outside = pickedFile(QStringLiteral("outside.bin"), QByteArray("keep me"));
    const QString gone = stagePdf("gone.pdf");
    const QString broken = stagePdf("broken.pdf");
    const QString wandering = stagePdf("wandering.pdf");
    const QString linked = stagePdf("linked.pdf");
    const QString newer = stagePdf("newer.pdf");
    // The row stays while its copy is gone.
    QFile::remove(fileRow(gone)->localPath);
    {
        // One byte is overwritten and the length is unchanged, so the damage shows only when the
        // seal is checked. The block closes the file before the uploader reads it.
        QFile file(fileRow(broken)->localPath);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(30);
        file.write("X");
    }
    // Stored paths that lead out of the store's folder: never read, never deleted.
    const QString linkPath = fileRow(linked)->localPath;
    // QFile::link does not replace an existing file, so the real copy has to go first.
    QFile::remove(linkPath);
    ASSERT_TRUE(QFile::link(outside, linkPath));
    const QString wanderingPath
        = QDir(stagedFolder()).filePath(QStringLiteral("../") + QFileInfo(outside).fileName());
    await(database->write([=](sql::Connection &c) {
        c.execute("UPDATE local_files SET local_path = ? WHERE id = ?", wanderingPath, wandering);
    }));

    // Three documents that cannot be opened use up the first pass. Once marked, they are not taken
    // again, which leaves room in the second pass for the linked one and the newer one.
    runPass();  // gone, broken, wandering
    runPass();  // linked, newer
    EXPECT_EQ(errorOf(gone), texts::kCopyMissing);
    EXPECT_EQ(errorOf(broken), texts::kCopyUnsealable);
    EXPECT_EQ(errorOf(wandering), texts::kCopyMissing);
    EXPECT_EQ(errorOf(linked), texts::kCopyMissing);
    EXPECT_EQ(fileRow(newer)->uploadStatus, QStringLiteral("staged"));
    // Copies are opened before an address is requested, so the four bad documents cost no presign.
    EXPECT_EQ(requestsTo(kPresignPath).size(), 1u);

    const std::vector<PatientDocument> shown = await(actions()->localDocumentsOf(demoPatient()));
    for (const PatientDocument &document : shown) {
        if (document.id != newer) {
            EXPECT_EQ(document.delivery, DeskDocumentDelivery::failed);
            EXPECT_TRUE(document.canDiscard());
        }
    }
    // Discarding must remove the rows without following the stored path or the link to the outside
    // file.
    for (const QString &id : {gone, broken, wandering, linked})
        await(actions()->discard(id));
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_EQ(picked.readFile(QStringLiteral("outside.bin")), QByteArray("keep me"));
}

TEST_F(DocumentUploadTest, ThreeFailingDocumentsHoldANewerOneBackAndTheSectionSaysSo)
{
    QStringList failing;
    // The space gets past stagePdf's default and is stored as the patient, but the uploader finds
    // no patient for it.
    for (const char *name : {"a.pdf", "b.pdf", "c.pdf"})
        failing << stagePdf(name, QStringLiteral(" "));
    const QString newer = stagePdf("d.pdf");
    runPass();
    // The second pass shows that these failures are tried again ahead of the newer document,
    // unlike copies that cannot be opened.
    runPass();
    for (const QString &id : failing)
        EXPECT_EQ(errorOf(id), texts::kNoPatient);
    EXPECT_EQ(fileRow(newer)->uploadStatus, QStringLiteral("local"));
    const std::vector<PatientDocument> shown = await(actions()->localDocumentsOf(demoPatient()));
    // The failing documents belong to another patient value, so the demo patient's section lists
    // just the newer one and has to explain the wait itself.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].waitingBehindFailures);
    EXPECT_EQ(documentStatusOf(shown[0]).text, texts::kStatusWaiting);

    // With one failure gone, the two that remain leave room in the pass for the newer document.
    await(actions()->discard(failing[0]));
    runPass();
    EXPECT_EQ(fileRow(newer)->uploadStatus, QStringLiteral("staged"));
}

TEST_F(DocumentUploadTest, APauseBetweenPresignAndUploadLeavesTheDocumentForTheNextPass)
{
    const QString id = stagePdf("paused.pdf");
    // The first latch tells the test that the request has reached the server; the second holds the
    // answer back until the test lets it go.
    test::RequestLatch reached;
    test::RequestLatch release;
    clinic->setRequestGate([&](const test::RecordedRequest &request) {
        // Only the first presign is held; the one from the later pass goes straight through.
        if (request.path == kPresignPath && reached.arrivals() == 0) {
            reached.arrive();
            release.waitFor(1);
        }
    });
    // The pass is started but not awaited, so the test can act while its request hangs.
    QCoro::Task<> pass = uploader()->run();
    ui.waitUntil([&] { return reached.arrivals() == 1; });
    EXPECT_TRUE(uploader()->isRunning());
    await(uploader()->run());  // a second run while one runs returns at once
    // The pause is requested before the answer is released, so the uploader meets it between
    // presign and PUT. Awaiting the drain before the release would hang, because it waits for the
    // pass that the latch is holding.
    QCoro::Task<> drain = uploader()->pauseAndDrain();
    release.arrive();
    await(std::move(drain));
    await(std::move(pass));
    // The gate refers to the latches in this function, so it is removed before they go out of
    // scope.
    clinic->setRequestGate({});
    EXPECT_FALSE(uploader()->isRunning());
    EXPECT_EQ(fileRow(id)->uploadStatus, QStringLiteral("local"));
    EXPECT_FALSE(fileRow(id)->lastErrorMessage);
    EXPECT_TRUE(uploadsSent().empty());

    runPass();
    const auto presigns = requestsTo(kPresignPath);
    // The first presign was answered but not used. The next pass asks again under a new key
    // instead of reusing it, and the pause no longer applies.
    ASSERT_EQ(presigns.size(), 2u);
    EXPECT_NE(presigns[0].header("Idempotency-Key"), presigns[1].header("Idempotency-Key"));
    EXPECT_EQ(fileRow(id)->uploadStatus, QStringLiteral("staged"));
}

// A pause that arrives while the bytes are on the way waits for their registration: the next
// pass must not send them again under a new key.
TEST_F(DocumentUploadTest, APauseDuringTheUploadStillRegistersTheBytesSent)
{
    const QString first = stagePdf("sent.pdf");
    const QString second = stagePdf("later.pdf");
    test::RequestLatch reached;
    test::RequestLatch release;
    clinic->setRequestGate([&](const test::RecordedRequest &request) {
        // Here the PUT is held rather than the presign, so the pause arrives when the server
        // already has the request with the bytes.
        if (request.method == "PUT" && reached.arrivals() == 0) {
            reached.arrive();
            release.waitFor(1);
        }
    });
    QCoro::Task<> pass = uploader()->run();
    ui.waitUntil([&] { return reached.arrivals() == 1; });
    QCoro::Task<> drain = uploader()->pauseAndDrain();
    release.arrive();
    await(std::move(drain));
    await(std::move(pass));
    clinic->setRequestGate({});
    EXPECT_EQ(fileRow(first)->uploadStatus, QStringLiteral("staged"));
    ASSERT_EQ(registrations().size(), 1u);
    EXPECT_EQ(registrations().front().entityId, first);
    // The pause still holds the next document back.
    EXPECT_EQ(fileRow(second)->uploadStatus, QStringLiteral("local"));
    // A single presign shows that the pass ended before it asked for an address for the second
    // document.
    EXPECT_EQ(requestsTo(kPresignPath).size(), 1u);

    runPass();
    EXPECT_EQ(fileRow(second)->uploadStatus, QStringLiteral("staged"));
    EXPECT_EQ(requestsTo(kPresignPath).size(), 2u) << "the first document is not presigned again";
    // Two PUTs in total, one per document: the bytes sent during the pause were not sent again.
    EXPECT_EQ(uploadsSent().size(), 2u);
    EXPECT_EQ(registrations().size(), 2u);
}

TEST_F(DocumentUploadTest, SignOutWipesTheDocumentsTheirCopiesAndTheKey)
{
    DeskFeatureRegistry registry;
    // The feature's providers are set up on the container first, since the wipe is started through
    // the bootstrap repository and not through the uploader or the store.
    registerDeskFeature_features_documents(registry);
    registry.setUpProviders(container);
    stagePdf("one.pdf");
    stagePdf("two.pdf");
    // Copies and key must exist beforehand, or the checks after the sign-out would pass without
    // proving anything.
    ASSERT_EQ(store()->copyIds().size(), 2);
    ASSERT_TRUE(secrets.values.count("staged_file_key_v1"));

    await(container.read(desktopBootstrapRepositoryProvider)->clearLocalCacheForLogout());
    EXPECT_TRUE(fileRows().empty());
    // The folder itself must go, not just the copies in it.
    EXPECT_FALSE(QFileInfo::exists(stagedFolder()));
    EXPECT_FALSE(secrets.values.count("staged_file_key_v1"));
}

}  // namespace
}  // namespace navira
