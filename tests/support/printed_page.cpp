/*
 * Drives two external programs to show how HTML comes out on paper. Printing writes the page to a
 * temporary folder, has Chromium make a PDF of it and pdftotext turn that into plain text; the
 * layout check instead adds a measuring script to the page and reads its findings from the dumped
 * DOM. Both go through runChromium and runTool, which hand back an error text that the caller
 * passes on in its result. The two search helpers then work on plain strings and need neither
 * program.
 */
#include "support/printed_page.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QUrl>

namespace navira::testing {

namespace {

// Empty when the program ran to a clean exit, else what went wrong (the end of its error output).
QString runTool(const QString &program, const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    // Keeps warnings on the error stream out of the PDF text or DOM read from standard output.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    // The limit is 120 seconds. A program that could not be started ends up here too, and one
    // still running is killed when process is destroyed.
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
    // Left in, these invisible characters could sit inside a phrase and make a plain text search
    // for it fail.
    text.removeIf([](QChar c) { return kMarks.contains(c); });
    return text;
}

// Writes the page into the folder and runs headless Chromium on it with `what` (the output it is
// to make) in front of the page's address: empty when it ran, else what went wrong.
QString runChromium(const QString &chromium,
                    const QTemporaryDir &folder,
                    const QString &html,
                    const QStringList &what,
                    QByteArray *output)
{
    const QString page = folder.filePath(QStringLiteral("page.html"));
    {
        // The inner scope closes the file, and so flushes it, before Chromium opens it.
        QFile out(page);
        if (!out.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write the page");
        out.write(html.toUtf8());
    }
    // The profile lies in the call's own temporary folder, so printouts running side by side share
    // none and it is removed along with the folder.
    QStringList arguments{
        QStringLiteral("--no-sandbox"),
        QStringLiteral("--disable-gpu"),
        // A container's /dev/shm is often 64 MB; several printouts side by side in a parallel
        // test run could fill it and crash the renderer mid-print.
        QStringLiteral("--disable-dev-shm-usage"),
        QStringLiteral("--user-data-dir=") + folder.filePath(QStringLiteral("profile"))};
    arguments << what << QUrl::fromLocalFile(page).toString();
    return runTool(chromium, arguments, output);
}

}  // namespace

PagePrinter::PagePrinter()
    : m_chromium(QStandardPaths::findExecutable(QStringLiteral("chromium-headless-shell")))
    , m_pdftotext(QStandardPaths::findExecutable(QStringLiteral("pdftotext")))
{}

PagePrinter::Printed PagePrinter::print(const QString &html) const
{
    // Must live until the text has been read: its destructor deletes the page, the profile and the
    // PDF.
    QTemporaryDir folder;
    if (!folder.isValid())
        return {{}, QStringLiteral("no temporary folder")};
    const QString pdf = folder.filePath(QStringLiteral("page.pdf"));
    const QString printed = runChromium(
        m_chromium,
        folder,
        html,
        {QStringLiteral("--no-pdf-header-footer"), QStringLiteral("--print-to-pdf=") + pdf},
        nullptr);
    if (!printed.isEmpty())
        return {{}, printed};
    QByteArray text;
    // The dash makes pdftotext write to standard output instead of a file.
    const QString read = runTool(m_pdftotext, {pdf, QStringLiteral("-")}, &text);
    if (!read.isEmpty())
        return {{}, read};
    return {withoutBidiMarks(QString::fromUtf8(text)), {}};
}

// The script lists an element when its content is wider than its box, or when the box passes the
// page's left or right edge by more than half a pixel. At a page width of 302, a right edge of
// 302.4 passes and 302.6 is listed. The report element is added after the loop, so it is not
// measured itself.
PagePrinter::Laid PagePrinter::layOut(const QString &html, int widthPx) const
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return {{}, QStringLiteral("no temporary folder")};
    // Written into the page once it has loaded; the DOM dump carries it back.
    const QString probe = QStringLiteral(
        "<script>addEventListener('load',()=>{const out=[];"
        "const width=document.documentElement.clientWidth;"
        "for(const e of document.querySelectorAll('body *')){"
        "if(e.tagName==='SCRIPT')continue;const box=e.getBoundingClientRect();"
        "if((e.clientWidth>0&&e.scrollWidth>e.clientWidth)||box.left<-0.5||box.right>width+0.5)"
        "out.push(e.tagName+': '+e.textContent.trim().slice(0,40));}"
        "const report=document.createElement('pre');report.id='navira-layout';"
        "report.textContent=JSON.stringify(out);document.body.appendChild(report);});</script>");
    QString probed = html;
    // HTML without a literal </body> gets no script and ends in the "no layout" error below.
    probed.replace(QStringLiteral("</body>"), probe + QStringLiteral("</body>"));
    QByteArray dom;
    const QString failed = runChromium(
        m_chromium,
        folder,
        probed,
        {QStringLiteral("--window-size=%1,1200").arg(widthPx), QStringLiteral("--dump-dom")},
        &dom);
    if (!failed.isEmpty())
        return {{}, failed};
    const QString text = QString::fromUtf8(dom);
    // The script builds this element through DOM calls, so its own source in the dump does not
    // contain the tag and cannot match.
    const QString open = QStringLiteral("<pre id=\"navira-layout\">");
    const qsizetype from = text.indexOf(open);
    const qsizetype to = text.indexOf(QStringLiteral("</pre>"), from);
    if (from < 0 || to < 0)
        return {{}, QStringLiteral("the page reported no layout")};
    // The dump escapes &, < and > in the report, so "P: a &amp; b" has to become "P: a & b" before
    // the JSON is parsed.
    const QJsonDocument report = QJsonDocument::fromJson(
        QTextDocumentFragment::fromHtml(text.mid(from + open.size(), to - from - open.size()))
            .toPlainText()
            .toUtf8());
    Laid laid;
    for (const QJsonValue &element : report.array())
        laid.overflowing << element.toString();
    return laid;
}

QString firstMissingInOrder(const QString &paper, const QStringList &texts)
{
    qsizetype from = 0;
    for (const QString &expected : texts) {
        const qsizetype found = paper.indexOf(expected, from);
        if (found < 0)
            return expected;
        // Searching on past the match makes a repeated text need its own occurrence: {"A", "A"} is
        // found in "A B A", while for {"B", "B"} the second B is returned.
        from = found + expected.size();
    }
    return {};
}

QString firstDigitLikeSeparator(const QString &text)
{
    static const char16_t marks[]
        = {u'\u00B7', u'\u2E31', u'\u22C5', u'\u2219', u'\u30FB', u'\u2027', u'\u0387'};
    // The text is the outer loop, so the mark that comes first in the text is returned, whatever
    // its place in the list.
    for (const QChar c : text) {
        for (const char16_t mark : marks) {
            if (c.unicode() == mark)
                return QString(c);
        }
    }
    return {};
}

}  // namespace navira::testing
