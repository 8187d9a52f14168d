// The add-document dialog and the documents section on the real widgets (offscreen), driven by
// clicks: files picked through the system's dialog (answered by hand) and from a scanner folder,
// a run that fails part way, the section's rows in each status, and the whole road end to end:
// two files attached offline, sealed on disk, then sent by sync, registered once and their
// sealed copies deleted.

#include "documents_fixture.h"

#include "core/l10n/persian_numerals.h"
#include "core/permissions/permission_providers.h"
#include "core/sync_engine/sync_engine_providers.h"
#include "features/documents/documents_feature.h"
#include "features/documents/documents_texts.h"
#include "features/documents/presentation/add_document_dialog.h"
#include "features/documents/presentation/document_rows_view.h"
#include "features/documents/presentation/patient_documents_section.h"
#include "features/patients/presentation/patient_slideover.h"
#include "support/fake_clinic_server/request_latch.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace navira {
namespace {

namespace texts = documents_texts;

// Adds to the documents fixture what the widgets need: an operator with permissions and the
// documents feature's own providers. The helpers open the dialog, press buttons and look for
// toasts.
class DocumentsScreensTest : public DocumentsFixture
{
public:
    DocumentsScreensTest()
    {
        OperatorPermissionSnapshot may;
        may.permissions = {QStringLiteral("patient.create"), QStringLiteral("patient.update")};
        // The permissions are given as a value that is already there, so no test has to wait for
        // them to load.
        container.overrideWithValue(
            operatorPermissionsProvider,
            state::AsyncValue<OperatorPermissionSnapshot>::data(std::move(may)));
        DeskFeatureRegistry registry;
        registerDeskFeature_features_documents(registry);
        registry.setUpProviders(container);
    }

    // Opens the dialog over the window already shown, or over an empty one made here. The dialog
    // is waited for, then the test clock is moved 600 ms on so that its opening animation is over
    // before a test clicks in it.
    AddDocumentDialog *openDialog()
    {
        if (!ui.window())
            ui.show(new QWidget, {1280, 900});
        openAddDocumentDialog(ui.window(), container, demoPatient(), QStringLiteral("مریم رضایی"));
        ui.waitUntil([&] { return ui.window()->findChild<AddDocumentDialog *>() != nullptr; });
        ui.settle();
        ui.advanceMs(600);
        return ui.window()->findChild<AddDocumentDialog *>();
    }

    // The ASSERT macros need a function returning void and leave only that function: after a
    // failed check here the click is skipped, but the calling test goes on.
    void click(QAbstractButton *button)
    {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Matches the whole text against the title or the message of a toast, so a caller need not
    // know which of the two carries it.
    bool toastTitled(const QString &title) const
    {
        for (const DeskToastData &toast : ui.toastCards.state()) {
            if (toast.title == title || toast.message == title)
                return true;
        }
        return false;
    }
};

TEST_F(DocumentsScreensTest, PickedFilesAndScannerFoldersJoinTheListOnce)
{
    AddDocumentDialog *dialog = openDialog();
    EXPECT_FALSE(dialog->addButton()->isEnabled()) << "nothing to add yet";
    EXPECT_EQ(dialog->category(), DeskDocumentCategory::identity);
    const QString a = pickedFile(QStringLiteral("a.pdf"), pdfWith("a", 1500));
    // The same path twice in one pick must give a single row.
    files.queueFiles({a, a});
    click(dialog->pickFilesButton());
    ui.waitUntil([&] { return dialog->picked().size() == 1; });
    EXPECT_EQ(dialog->picked()[0], (PickedFile{a, QStringLiteral("a.pdf"), 1500}));
    // 1500 bytes are about 1.46 kibibytes, shown rounded up as 2.
    EXPECT_EQ(dialog->pickedView()->rows()[0].detail, QStringLiteral("۲ کیلوبایت"));

    // A scanner folder: its documents in the order of their paths, not its sub-folders' nor
    // other files; those already listed are not added again.
    testing::TempFolder scans;
    const auto scan = [&](const QString &name) {
        QFile file(scans.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(pdfWith(name.toUtf8()));
        return scans.filePath(name);
    };
    // The second scan is written before the first, so the order expected below cannot come from
    // the order of creation.
    const QString second = scan(QStringLiteral("scan-02.pdf"));
    // The upper-case ending shows that endings are matched without regard to case. The file called
    // notes.tiff holds the same kind of PDF bytes and is still left out, so PDF content alone does
    // not bring a file into the list.
    const QString first = scan(QStringLiteral("scan-01.JPG"));
    scan(QStringLiteral("notes.tiff"));
    QDir(scans.path()).mkdir(QStringLiteral("older"));
    scan(QStringLiteral("older/scan-00.pdf"));
    files.queueFolder(scans.path());
    click(dialog->scannerButton());
    // One file from the first pick and two from the folder make three.
    ui.waitUntil([&] { return dialog->picked().size() == 3; });
    EXPECT_EQ(dialog->picked()[1].path, first);
    EXPECT_EQ(dialog->picked()[2].path, second);

    // A folder without documents says so and changes nothing; the next pick clears the line.
    testing::TempFolder empty;
    QFile(empty.filePath(QStringLiteral("page.tiff"))).open(QIODevice::WriteOnly);
    files.queueFolder(empty.path());
    click(dialog->scannerButton());
    ui.waitUntil([&] { return !dialog->errorLine().isEmpty(); });
    EXPECT_EQ(dialog->errorLine(), texts::kNoScannedFiles);
    EXPECT_EQ(dialog->picked().size(), 3u);
    // This file is already listed, so the pick adds no row; it is here only to clear the error
    // line.
    files.queueFiles({a});
    click(dialog->pickFilesButton());
    ui.waitUntil([&] { return dialog->errorLine().isEmpty(); });

    // The remove buttons take files out; removing the last disables "افزودن" again.
    while (!dialog->picked().empty()) {
        // The click goes to row 0 each time because the remaining rows move up after a removal.
        // The loop ends only if every click takes one file out.
        QTest::mouseClick(
            dialog->pickedView(), Qt::LeftButton, {}, dialog->pickedView()->actionRect(0).center());
    }
    EXPECT_FALSE(dialog->addButton()->isEnabled());
}

// The run goes through the list in order and stops at the first file it cannot add. Files staged
// before that leave the list, while the failed one and those after it stay, so pressing the button
// again does not stage a file twice.
TEST_F(DocumentsScreensTest, ARunThatFailsPartWayKeepsWhatIsStillToBeAdded)
{
    AddDocumentDialog *dialog = openDialog();
    const QString first = pickedFile(QStringLiteral("1.pdf"), pdfWith("1"));
    // One byte over 25 mebibytes: 25 × 1,048,576 is 26,214,400. The file is still listed, marked
    // as over the limit, and stops the run only when its turn comes.
    const QString big = pickedFile(QStringLiteral("2.pdf"), pdfWith("2", 26'214'401));
    const QString third = pickedFile(QStringLiteral("3.pdf"), pdfWith("3"));
    files.queueFiles({first, big, third});
    click(dialog->pickFilesButton());
    ui.waitUntil([&] { return dialog->picked().size() == 3; });
    EXPECT_EQ(dialog->pickedView()->rows()[1].detail, texts::kOverLimit);
    EXPECT_EQ(dialog->pickedView()->rows()[1].color, DocumentStatusColor::danger);
    click(dialog->categoryChips()[3]);
    EXPECT_EQ(dialog->category(), DeskDocumentCategory::consentForm);

    click(dialog->addButton());
    ui.waitUntil([&] { return !dialog->isBusy(); });
    EXPECT_TRUE(toastTitled(texts::kPartlyAdded));
    EXPECT_EQ(fileRows().size(), 1u) << "the first is staged, the third not tried";
    ASSERT_EQ(dialog->picked().size(), 2u) << "the staged file left the list";
    EXPECT_EQ(dialog->picked()[0].path, big);
    EXPECT_FALSE(dialog->isClosed());

    // Row 0 is now the oversized file; with it removed, only the third file is left for the second
    // run.
    QTest::mouseClick(
        dialog->pickedView(), Qt::LeftButton, {}, dialog->pickedView()->actionRect(0).center());
    click(dialog->addButton());
    ui.waitUntil([&] { return dialog->isClosed(); });
    // The second run stages one file, yet the toast says two: the count includes the file staged
    // by the run that failed.
    EXPECT_TRUE(toastTitled(PersianNumerals::toPersian(2) + texts::kAddedManySuffix));
    EXPECT_EQ(fileRows().size(), 2u);
    // The category was chosen before the first run and still holds in the second, so both rows
    // carry it.
    for (const db::LocalFile &row : fileRows())
        EXPECT_EQ(row.category, QStringLiteral("CONSENT_FORM"));
}

// Renders views made by hand, without waiting for a read, so that each status and each note under
// the list can be checked alone. The documents are copied from one another and differ only in the
// fields set after the copy.
TEST_F(DocumentsScreensTest, TheSectionShowsEachStatusAndWhoMayAdd)
{
    PatientDocument failed;
    failed.id = QStringLiteral("f");
    failed.fileName = QStringLiteral("بیمه.pdf");
    failed.categoryCode = QStringLiteral("INSURANCE");
    failed.isLocal = true;
    failed.delivery = DeskDocumentDelivery::failed;
    failed.errorText = texts::kCopyUnsealable;
    PatientDocument waiting = failed;
    waiting.id = QStringLiteral("w");
    waiting.delivery = DeskDocumentDelivery::local;
    waiting.errorText.reset();
    PatientDocument uploaded = waiting;
    uploaded.delivery = DeskDocumentDelivery::uploaded;
    PatientDocument infected;
    infected.id = QStringLiteral("i");
    infected.fileName = QStringLiteral("scan.jpg");
    infected.categoryCode = QStringLiteral("COURT_ORDER");
    infected.scanStatus = QStringLiteral("INFECTED");
    PatientDocument archived = infected;
    archived.archived = true;

    auto *section = new PatientDocumentsSection(container, demoPatient(), QString());
    ui.show(section, {520, 600});
    PatientDocumentsView view;
    view.local = std::vector<PatientDocument>{failed, waiting, uploaded};
    view.clinicRead = ClinicDocumentsRead::loaded;
    view.clinic = {infected, archived};
    view.mayAdd = false;
    section->render(view);
    EXPECT_EQ(section->addButton(), nullptr);
    const std::vector<DocumentRowLine> &rows = section->rowsView()->rows();
    // Five documents go in and three rows come out: the uploaded local one and the archived clinic
    // one are left out. Local rows come before those of the clinic.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].glyph, NvGlyphId::Alert);
    EXPECT_TRUE(rows[0].detail.endsWith(texts::kStatusFailed));
    EXPECT_EQ(rows[0].error, texts::kCopyUnsealable);
    EXPECT_TRUE(rows[0].actionGlyph) << "a failed document may be discarded";
    EXPECT_EQ(rows[1].glyph, NvGlyphId::Time);
    EXPECT_TRUE(rows[1].detail.endsWith(texts::kStatusLocal));
    EXPECT_EQ(rows[2].color, DocumentStatusColor::danger);
    EXPECT_TRUE(rows[2].detail.contains(texts::kStatusInfected));
    EXPECT_TRUE(rows[2].detail.startsWith(texts::kCategoryCourtOrder));
    // A document from the clinic's list offers no discard action.
    EXPECT_FALSE(rows[2].actionGlyph);

    view.clinicRead = ClinicDocumentsRead::failed;
    view.mayAdd = true;
    section->render(view);
    EXPECT_NE(section->addButton(), nullptr);
    EXPECT_EQ(section->noteLabel()->text(), texts::kClinicListFailedBeside);
    // An empty list means that the local rows were read and there are none, which is not the same
    // as no value at all. With no local rows left, the note about the failed clinic read changes
    // its wording.
    view.local = std::vector<PatientDocument>{};
    section->render(view);
    EXPECT_EQ(section->noteLabel()->text(), texts::kClinicListFailed);
    view.clinicRead = ClinicDocumentsRead::loaded;
    view.clinic.clear();
    section->render(view);
    EXPECT_EQ(section->noteLabel()->text(), texts::kNoDocuments);
}

// Follows two files through the fixture's real sync stack against the fake clinic. The waits are
// on stored rows, sealed copies and the uploader's state, since the work goes on after the clicks
// and sync calls have returned.
TEST_F(DocumentsScreensTest, TwoFilesAttachedOfflineReachTheServerOnceAndLeaveNoCopies)
{
    SyncController &controller = container.notifier(syncControllerProvider);
    await(controller.initialised());
    ui.show(new QWidget, {1280, 900});
    openPatientSlideover(container, ui.window(), demoPatient());
    // Waits for the button and for the local list to hold a value, so the panel has finished its
    // first local read before files are added.
    ui.waitUntil([&] {
        auto *section = ui.window()->findChild<PatientDocumentsSection *>();
        return section && section->addButton() && section->view().local;
    });
    ui.settle();
    ui.advanceMs(600);
    auto *section = ui.window()->findChild<PatientDocumentsSection *>();

    // Offline: the two files are sealed on this workstation and nothing leaves it.
    const QByteArray cardMarker("NATIONAL-CARD-0012345678");
    const QByteArray letterMarker("REFERRAL-LETTER-DR-SALEHI");
    const QString card = pickedFile(QStringLiteral("کارت ملی.jpg"), jpegWith(cardMarker));
    const QString letter = pickedFile(QStringLiteral("معرفی\u200Cنامه.pdf"), pdfWith(letterMarker));
    files.queueFiles({card, letter});
    click(section->addButton());
    ui.waitUntil([&] { return ui.window()->findChild<AddDocumentDialog *>() != nullptr; });
    ui.settle();
    ui.advanceMs(600);
    AddDocumentDialog *dialog = ui.window()->findChild<AddDocumentDialog *>();
    click(dialog->pickFilesButton());
    ui.waitUntil([&] { return dialog->picked().size() == 2; });
    click(dialog->addButton());
    ui.waitUntil([&] { return fileRows().size() == 2 && dialog->isClosed(); });
    EXPECT_TRUE(toastTitled(PersianNumerals::toPersian(2) + texts::kAddedManySuffix));
    EXPECT_EQ(store()->copyIds().size(), 2);
    // Looks through every file under the application support folder for the marker in clear bytes.
    // The picked originals do hold it, but they lie in a folder of their own and are not searched.
    EXPECT_FALSE(supportFolderHolds(cardMarker));
    EXPECT_FALSE(supportFolderHolds(letterMarker));
    EXPECT_TRUE(clinic->documentUploads().empty());
    // The section is looked up anew on each round, so the test does not depend on the panel
    // keeping the same widget.
    ui.waitUntil([&] {
        section = ui.window()->findChild<PatientDocumentsSection *>();
        return section && section->shownDocuments().size() == 2;
    });
    for (const PatientDocument &document : section->shownDocuments())
        EXPECT_EQ(document.delivery, DeskDocumentDelivery::local);

    // Online: the sync run starts the upload pass, the next run registers both.
    await(controller.setSyncEnabled(true));
    // Both registrations must be in the outbox and the uploader idle before the next sync is asked
    // for; otherwise that run could push one of them and leave the other behind.
    ui.waitUntil([&] { return registrations().size() == 2 && !uploader()->isRunning(); });
    await(controller.syncNow());
    // A sealed copy is still needed until its file is registered, so the copies are expected to be
    // gone only after this second run.
    ui.waitUntil([&] { return store()->copyIds().isEmpty() && !uploader()->isRunning(); });
    for (const db::LocalFile &row : fileRows()) {
        EXPECT_EQ(row.uploadStatus, QStringLiteral("uploaded"));
        EXPECT_TRUE(row.localPath.isEmpty());
    }
    const std::vector<test::FakeDocumentUpload> uploads = clinic->documentUploads();
    ASSERT_EQ(uploads.size(), 2u);
    // The clinic receives the original bytes, not the sealed ones, and in the order the files were
    // picked.
    EXPECT_EQ(uploads[0].bytes, jpegWith(cardMarker).toStdString());
    EXPECT_EQ(uploads[1].bytes, pdfWith(letterMarker).toStdString());
    EXPECT_EQ(clinic->records("files").size(), 2u);
    for (const db::SyncOutboxData &action : registrations())
        EXPECT_EQ(timesPushed(action.clientActionId), 1);
    // Uploaded rows leave the section. The check that the local list holds a value keeps a list
    // not yet read from passing for an empty one.
    ui.waitUntil([&] {
        section = ui.window()->findChild<PatientDocumentsSection *>();
        return section && section->view().local && section->shownDocuments().empty();
    });
}

// A patient panel closed while the clinic's list of the patient's documents is still on its way:
// the answer arrives while the panel slides away (or its window is torn down) and its section
// rebuilds nothing.
TEST_F(DocumentsScreensTest, AListAnsweredAfterThePanelClosedLeavesItsSectionAlone)
{
    test::RequestLatch asked;
    test::RequestLatch released;
    // The gate holds the answer to the list request until the test releases it, for 60 seconds at
    // most; other requests pass at once. It refers to the two latches on this stack, so it is
    // taken off before they go.
    clinic->setRequestGate([&](const test::RecordedRequest &request) {
        if (request.path == "/v1/documents/files") {
            asked.arrive();
            released.waitFor(1, std::chrono::seconds(60));
        }
    });
    ui.show(new QWidget, {1280, 900});
    openPatientSlideover(container, ui.window(), demoPatient());
    ui.waitUntil([&] { return asked.arrivals() == 1; });
    ui.settle();
    // A QPointer turns null when its widget is destroyed, so the later check can tell a section
    // still on screen from one already deleted.
    QPointer<PatientDocumentsSection> section;
    ui.waitUntil([&] {
        section = ui.window()->findChild<PatientDocumentsSection *>();
        return section && section->isVisible();
    });
    ASSERT_EQ(asked.arrivals(), 1u);
    EXPECT_EQ(section->view().clinicRead, ClinicDocumentsRead::loading);

    // Closed, still sliding away (the animation's clock stands still) when the answer comes.
    EXPECT_EQ(closeAllDeskOverlays(ui.window()), 1);
    released.arrive();
    ui.waitUntil(
        [&] { return !container.read(clinicPatientDocumentsProvider(demoPatient())).isLoading(); });
    // Lets events still queued after the answer reach the section; without this the unchanged
    // state checked below could merely mean that nothing had been delivered yet.
    QCoreApplication::processEvents();
    clinic->setRequestGate({});
    ASSERT_TRUE(section) << "the closed panel is still on screen";
    EXPECT_EQ(section->view().clinicRead, ClinicDocumentsRead::loading);
    EXPECT_EQ(section->noteLabel()->text(), texts::kReading);
}

}  // namespace
}  // namespace navira
