#pragma once

// A page as a real browser engine prints it: headless Chromium prints the HTML to PDF and
// pdftotext reads the text back. Tests skip where the two programs are not installed (./dev
// installs both).

#include <QString>
#include <QStringList>

namespace navira::testing {

class PagePrinter
{
public:
    // Finds chromium-headless-shell and pdftotext on the path.
    PagePrinter();

    // Whether both programs were found.
    bool available() const { return !m_chromium.isEmpty() && !m_pdftotext.isEmpty(); }

    struct Printed
    {
        // The text on paper, without the bidirectional marks pdftotext puts around
        // right-to-left runs.
        QString text;
        // Why printing or reading failed; empty when it worked.
        QString error;
    };
    // Prints `html` and reads its text back.
    Printed print(const QString &html) const;

private:
    QString m_chromium;
    QString m_pdftotext;
};

// The first of `texts` that is not found in `paper` after the ones before it; empty when all
// stand in order.
QString firstMissingInOrder(const QString &paper, const QStringList &texts);

// The first mark in `text` drawn as a dot at mid height (the middle dot, the word-separating
// dot, the dot operator, …), which beside digits reads as the Persian zero; empty when there is
// none.
QString firstDigitLikeSeparator(const QString &text);

}  // namespace navira::testing
