/*
 * Prints HTML through headless Chromium to a PDF and reads it back with pdftotext, giving the
 * text, a page count and an error. The steps depend on each other through files in one temporary
 * folder, so a failed print returns before the PDF is read. The caller supplies the program paths,
 * normally from find, and can check the text's order with firstMissingInOrder.
 */
#include "support/printing/browser_print.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace navira::testing {

namespace {

QString runPrintTool(const QString &program, const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    // Also false when the program could not be started, so that case gives the same message.
    if (!process.waitForFinished(120'000))
        return QStringLiteral("did not finish");
    if (output)
        *output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString::fromLocal8Bit(process.readAllStandardError()).right(400);
    return {};
}

QString withoutPrintBidiMarks(QString text)
{
    static const QString kMarks
        = QStringLiteral("\u200E\u200F\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069");
    text.removeIf([](QChar c) { return kMarks.contains(c); });
    return text;
}

}  // namespace

BrowserPrint BrowserPrint::find()
{
    // findExecutable returns an empty path for a program it cannot find, so either field may be
    // empty.
    return {QStandardPaths::findExecutable(QStringLiteral("chromium-headless-shell")),
            QStandardPaths::findExecutable(QStringLiteral("pdftotext"))};
}

PrintedText printedPdfText(const BrowserPrint &tools, const QString &html)
{
    PrintedText printed;
    QTemporaryDir folder;
    if (!folder.isValid()) {
        printed.error = QStringLiteral("no temporary folder");
        return printed;
    }
    const QString page = folder.filePath(QStringLiteral("page.html"));
    const QString pdf = folder.filePath(QStringLiteral("page.pdf"));
    {
        // Closed at the end of this scope, so the whole page is on disk before Chromium loads it.
        QFile out(page);
        if (!out.open(QIODevice::WriteOnly)) {
            printed.error = QStringLiteral("page not written");
            return printed;
        }
        out.write(html.toUtf8());
    }
    printed.error = runPrintTool(
        tools.chromium,
        {QStringLiteral("--no-sandbox"),
         QStringLiteral("--disable-gpu"),
         QStringLiteral("--user-data-dir=") + folder.filePath(QStringLiteral("profile")),
         QStringLiteral("--no-pdf-header-footer"),
         QStringLiteral("--print-to-pdf=") + pdf,
         QUrl::fromLocalFile(page).toString()},
        nullptr);
    if (!printed.error.isEmpty())
        return printed;
    QByteArray text;
    printed.error = runPrintTool(tools.pdftotext, {pdf, QStringLiteral("-")}, &text);
    // Filled even when pdftotext exits with an error, so look at error before relying on the text
    // or page count.
    printed.text = withoutPrintBidiMarks(QString::fromUtf8(text));
    // pdftotext ends every page with a form feed.
    printed.pages = int(printed.text.count(QChar(u'\f')));
    return printed;
}

std::optional<QString> firstMissingInOrder(const QString &text, const QStringList &lines)
{
    qsizetype from = 0;
    for (const QString &line : lines) {
        const qsizetype found = text.indexOf(line, from);
        // The result is optional, which keeps a missing line apart from nothing missing.
        if (found < 0)
            return line;
        // A line of 3 characters found at 4 moves the next search to 7, so matches cannot overlap.
        from = found + line.size();
    }
    return std::nullopt;
}

}  // namespace navira::testing
