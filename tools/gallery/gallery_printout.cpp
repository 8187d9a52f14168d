/*
 * Writes the HTML to a temporary folder, runs headless Chromium on it and shows the resulting
 * screenshot, or a line of text in its place, in a label laid out over the gallery page's whole
 * window.
 */
#include "gallery_printout.h"

#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

namespace navira::gallery {

void showPrintout(GalleryContext &ctx, const QString &html, QSize windowSize)
{
    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *picture = new QLabel(ctx.window);
    picture->setTextFormat(Qt::PlainText);
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    column->addWidget(picture);
    const QString chromium
        = QStandardPaths::findExecutable(QStringLiteral("chromium-headless-shell"));
    // Deleted with its contents when the function returns, so the screenshot has to be loaded into
    // the pixmap before then.
    QTemporaryDir folder;
    const QString page = folder.filePath(QStringLiteral("printout.html"));
    const QString shot = folder.filePath(QStringLiteral("printout.png"));
    QFile out(page);
    if (!chromium.isEmpty() && out.open(QIODevice::WriteOnly)) {
        out.write(html.toUtf8());
        // Flushes the buffered HTML to disk before Chromium opens the file.
        out.close();
        QProcess process;
        process.start(
            chromium,
            {QStringLiteral("--no-sandbox"),
             QStringLiteral("--disable-gpu"),
             QStringLiteral("--hide-scrollbars"),
             QStringLiteral("--user-data-dir=") + folder.filePath(QStringLiteral("profile")),
             QStringLiteral("--window-size=%1,%2").arg(windowSize.width()).arg(windowSize.height()),
             QStringLiteral("--screenshot=") + shot,
             QUrl::fromLocalFile(page).toString()});
        process.waitForFinished(120'000);
    }
    const QPixmap pixmap(shot);
    // A browser that was not found, a page that could not be opened for writing and a screenshot
    // that was not made all arrive here as a null pixmap.
    if (pixmap.isNull())
        picture->setText(QStringLiteral("chromium-headless-shell لازم است"));
    else
        picture->setPixmap(pixmap);
}

}  // namespace navira::gallery
