// Gallery pages of patient documents: the add-document dialog with files picked from a scanner
// folder (one of them over the size limit) and an error-free note, and the documents section
// with documents of this workstation and of the clinic in each status.

#include "core/time/clinic_time_providers.h"
#include "features/documents/documents_texts.h"
#include "features/documents/presentation/add_document_dialog.h"
#include "features/documents/presentation/patient_documents_section.h"
#include "gallery_page.h"

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace navira::gallery {
namespace {

// Shows the add-document dialog and the documents section on hand-made documents, dated back from
// one fixed instant. Each page first makes a holder, which sets the gallery's clock to that
// instant, puts clock and timers into a provider container and hangs itself on the window. The
// dialog page then creates real files in the holder's temporary folder and drives the dialog as a
// user would; the section page fills a view and renders it directly. The holder has to come first,
// because the widgets are built on its container.
Instant documentsGalleryNow()
{
    return *Instant::parseIso(QStringLiteral("2026-12-24T04:50:00Z"));
}

// The page's container and the scanner folder's files, alive as long as the window.
class DocumentGalleryHolder : public QObject
{
public:
    explicit DocumentGalleryHolder(GalleryContext &ctx)
    {
        // Taken by reference, so it is the timers' own clock that is set: the timers and whatever
        // reads clockProvider then go by one time. A copy would leave the timers at their old
        // time.
        ManualClock &clock = ctx.timers->clock();
        clock.set(documentsGalleryNow());
        // Clock and timers belong to the gallery context, so both overrides use shared pointers
        // whose deleters do nothing. The context's timers must therefore outlive this container.
        container.overrideWithValue(clockProvider,
                                    std::shared_ptr<const Clock>(&clock, [](const Clock *) {}));
        container.overrideWithValue(timerSourceProvider,
                                    std::shared_ptr<TimerSource>(ctx.timers, [](TimerSource *) {}));
        // From here the window deletes the holder, and with it the container and the folder. Pages
        // need no cleanup of their own.
        setParent(ctx.window);
    }

    // A file of `size` bytes in the scanner folder (sparse: nothing is written).
    QString scanned(const QString &name, qint64 size)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        // Setting the length is enough for the dialog to see the full size. The file closes when
        // it goes out of scope at the return, and the path comes back even if it could not be
        // opened.
        if (file.open(QIODevice::WriteOnly))
            file.resize(size);
        return path;
    }

    state::ProviderContainer container;
    // QTemporaryDir removes the folder and the files in it when it is destroyed, so a page leaves
    // nothing on the disk.
    QTemporaryDir folder;
};

PatientDocument localDocument(const char *id,
                              const QString &name,
                              const char *category,
                              qint64 size,
                              DeskDocumentDelivery delivery,
                              int daysAgo)
{
    PatientDocument document;
    document.id = QString::fromLatin1(id);
    document.fileName = name;
    document.categoryCode = QString::fromLatin1(category);
    document.sizeBytes = size;
    // Three hours are taken off on top of the days, so a document of today still lies in the past:
    // 0 days gives 01:50 UTC, 05:20 in Tehran on the same date, and 1 day gives 27 hours back.
    document.createdAt = documentsGalleryNow() - std::chrono::hours(24 * daysAgo + 3);
    document.isLocal = true;
    document.delivery = delivery;
    return document;
}

// The counterpart of localDocument: it sets a scan status and leaves isLocal and delivery at their
// defaults. The five extra hours keep the Tehran date in step with daysAgo: 12 days back is 23:50
// UTC on 11 December, already 03:20 on the 12th in Tehran.
PatientDocument clinicDocument(const char *id,
                               const QString &name,
                               const char *category,
                               qint64 size,
                               std::optional<QString> scan,
                               int daysAgo)
{
    PatientDocument document;
    document.id = QString::fromLatin1(id);
    document.fileName = name;
    document.categoryCode = QString::fromLatin1(category);
    document.sizeBytes = size;
    document.createdAt = documentsGalleryNow() - std::chrono::hours(24 * daysAgo + 5);
    document.scanStatus = std::move(scan);
    return document;
}

}  // namespace

NAVIRA_GALLERY_PAGE(add_document_dialog, "افزودن سند: فایل\u200Cهای پوشهٔ اسکنر", 900, 900)
{
    auto *holder = new DocumentGalleryHolder(ctx);
    auto *dialog = new AddDocumentDialog(
        holder->container, QStringLiteral("p-7"), QStringLiteral("نرگس کاظمی"));
    dialog->openDialog(ctx.window);
    ctx.advanceMs(50);
    dialog->selectCategory(DeskDocumentCategory::insurance);
    // The second file is the one over the limit, at 30 * 1024 * 1024 = 31,457,280 bytes; the next
    // largest has 3,460,000. The files have a size but no real content, so the names and sizes are
    // what the picture can rely on.
    dialog->adopt({holder->scanned(QStringLiteral("اسکن-۰۱ کارت بیمه.jpg"), 842'000),
                   holder->scanned(QStringLiteral("اسکن-۰۲ پرونده کامل بیمارستان.pdf"), 31'457'280),
                   holder->scanned(QStringLiteral("اسکن-۰۳ دفترچه بیمه.pdf"), 3'460'000),
                   holder->scanned(QStringLiteral("اسکن-۰۴ کارت بیمه (پشت).jpg"), 786'500)});
    dialog->noteEdit()->setFocus();
    const QString note = QStringLiteral("بیمهٔ تکمیلی تا پایان اسفند معتبر است");
    // Sends the note as single key presses, so it passes through the edit's own key handling,
    // which setting the text at once would skip. The key code is 0 and only the text counts. One
    // QChar per press works because no letter of this note needs a surrogate pair.
    for (const QChar c : note) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(dialog->noteEdit(), &press);
    }
    ctx.advanceMs(600);
}

NAVIRA_GALLERY_PAGE(patient_documents_section, "اسناد مراجع: این دستگاه و کلینیک", 620, 760)
{
    auto *holder = new DocumentGalleryHolder(ctx);
    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(32, 28, 32, 28);
    auto *section = new PatientDocumentsSection(
        holder->container, QStringLiteral("p-7"), QStringLiteral("نرگس کاظمی"), ctx.window);
    PatientDocumentsView view;
    PatientDocument failed = localDocument("l-1",
                                           QStringLiteral("رضایت\u200Cنامهٔ درمان.pdf"),
                                           "CONSENT_FORM",
                                           1'240'000,
                                           DeskDocumentDelivery::failed,
                                           0);
    // The reason shown for a failure is a field of its own; the failed delivery state alone does
    // not fill it.
    failed.errorText = documents_texts::kCopyUnsealable;
    PatientDocument waiting = localDocument("l-2",
                                            QStringLiteral("معرفی\u200Cنامهٔ دکتر صالحی.jpg"),
                                            "REFERRAL_LETTER",
                                            612'000,
                                            DeskDocumentDelivery::local,
                                            0);
    PatientDocument sending = localDocument("l-3",
                                            QStringLiteral("کارت ملی.jpg"),
                                            "IDENTITY",
                                            318'000,
                                            DeskDocumentDelivery::staged,
                                            1);
    PatientDocument held = localDocument("l-4",
                                         QStringLiteral("فرم پذیرش.pdf"),
                                         "INTAKE_FORM",
                                         188'000,
                                         DeskDocumentDelivery::local,
                                         0);
    // Delivery is local here just as for the waiting document above; this flag is the only thing
    // that tells the two states apart.
    held.waitingBehindFailures = true;
    // The order is chosen here and differs from the ids: l-1, l-4, l-2, l-3. The held document
    // comes right after the failure it waits behind.
    view.local = std::vector<PatientDocument>{failed, held, waiting, sending};
    view.clinicRead = ClinicDocumentsRead::loaded;
    // One document for each scan result, CLEAN, FAILED and INFECTED. clinicRead is set to loaded
    // along with the list, so the view does not contradict itself.
    view.clinic = {clinicDocument("c-1",
                                  QStringLiteral("گزارش ارزیابی گفتار.pdf"),
                                  "REPORT",
                                  2'621'440,
                                  QStringLiteral("CLEAN"),
                                  12),
                   clinicDocument("c-2",
                                  QStringLiteral("نسخهٔ دارویی.jpg"),
                                  "PRESCRIPTION",
                                  905'000,
                                  QStringLiteral("FAILED"),
                                  20),
                   clinicDocument("c-3",
                                  QStringLiteral("پیوست ایمیل.pdf"),
                                  "EXTERNAL_RECORD",
                                  44'000,
                                  QStringLiteral("INFECTED"),
                                  31)};
    view.mayAdd = true;
    section->render(view);
    column->addWidget(section);
    column->addStretch(1);
    ctx.advanceMs(400);
}

}  // namespace navira::gallery
