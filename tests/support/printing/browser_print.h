#pragma once

// A printout on paper: headless Chromium prints the page to PDF and pdftotext gives its text
// back, so a test sees what reaches the paper and in which order. Skipped where the two programs
// are not installed (./dev installs both).

#include <QString>
#include <QStringList>

#include <optional>

namespace navira::testing {

struct BrowserPrint
{
    QString chromium;
    QString pdftotext;

    // Both programs found on the PATH.
    static BrowserPrint find();
    bool available() const { return !chromium.isEmpty() && !pdftotext.isEmpty(); }
};

struct PrintedText
{
    // Without the bidirectional marks pdftotext puts around right-to-left runs.
    QString text;
    // Empty on success, else what went wrong (the tool's last words).
    QString error;
    int pages = 0;
};

PrintedText printedPdfText(const BrowserPrint &tools, const QString &html);

// The first of `lines` that is missing from `text` or comes before the one listed before it;
// none when all are there in order.
std::optional<QString> firstMissingInOrder(const QString &text, const QStringList &lines);

}  // namespace navira::testing
