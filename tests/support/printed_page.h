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

    struct Laid
    {
        // The elements whose content does not fit their box, or that reach past the page's
        // edge, each as its tag and the start of its text; empty when everything fits.
        QStringList overflowing;
        QString error;
    };
    // Lays `html` out on a page `widthPx` CSS pixels wide (80 mm is 302, A5 559) and reports
    // what would be cut off there.
    Laid layOut(const QString &html, int widthPx) const;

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
