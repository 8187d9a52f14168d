#include "support/printed_page.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace navira::testing {

namespace {

// Empty when the program ran to a clean exit, else what went wrong (the end of its error output).
QString runTool(const QString &program, const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120'000))
        return QStringLiteral("did not finish");
    if (output)
        *output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString::fromLocal8Bit(process.readAllStandardError()).right(400);
    return {};
}

QString withoutBidiMarks(QString text)
{
    static const QString kMarks
        = QStringLiteral("\u200E\u200F\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069");
    text.removeIf([](QChar c) { return kMarks.contains(c); });
    return text;
}

}  // namespace

PagePrinter::PagePrinter()
    : m_chromium(QStandardPaths::findExecutable(QStringLiteral("chromium-headless-shell")))
    , m_pdftotext(QStandardPaths::findExecutable(QStringLiteral("pdftotext")))
{}

PagePrinter::Printed PagePrinter::print(const QString &html) const
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return {{}, QStringLiteral("no temporary folder")};
    const QString page = folder.filePath(QStringLiteral("page.html"));
    const QString pdf = folder.filePath(QStringLiteral("page.pdf"));
    {
        QFile out(page);
        if (!out.open(QIODevice::WriteOnly))
            return {{}, QStringLiteral("cannot write the page")};
        out.write(html.toUtf8());
    }
    const QString printed
        = runTool(m_chromium,
                  {QStringLiteral("--no-sandbox"),
                   QStringLiteral("--disable-gpu"),
                   // A container's /dev/shm is often 64 MB; several printouts side by side in a
                   // parallel test run could fill it and crash the renderer mid-print.
                   QStringLiteral("--disable-dev-shm-usage"),
                   QStringLiteral("--user-data-dir=") + folder.filePath(QStringLiteral("profile")),
                   QStringLiteral("--no-pdf-header-footer"),
                   QStringLiteral("--print-to-pdf=") + pdf,
                   QUrl::fromLocalFile(page).toString()},
                  nullptr);
    if (!printed.isEmpty())
        return {{}, printed};
    QByteArray text;
    const QString read = runTool(m_pdftotext, {pdf, QStringLiteral("-")}, &text);
    if (!read.isEmpty())
        return {{}, read};
    return {withoutBidiMarks(QString::fromUtf8(text)), {}};
}

QString firstMissingInOrder(const QString &paper, const QStringList &texts)
{
    qsizetype from = 0;
    for (const QString &expected : texts) {
        const qsizetype found = paper.indexOf(expected, from);
        if (found < 0)
            return expected;
        from = found + expected.size();
    }
    return {};
}

QString firstDigitLikeSeparator(const QString &text)
{
    static const char16_t marks[]
        = {u'\u00B7', u'\u2E31', u'\u22C5', u'\u2219', u'\u30FB', u'\u2027', u'\u0387'};
    for (const QChar c : text) {
        for (const char16_t mark : marks) {
            if (c.unicode() == mark)
                return QString(c);
        }
    }
    return {};
}

}  // namespace navira::testing
