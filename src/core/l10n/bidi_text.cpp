/*
 * Prepares strings for display in right-to-left text. Invisible Unicode controls go into the
 * strings themselves, so the order holds wherever they are shown, but they also count in length
 * and comparison.
 */
#include "core/l10n/bidi_text.h"

#include "core/l10n/l10n_texts.h"
#include "core/l10n/persian_numerals.h"

#include <QTextBoundaryFinder>

namespace navira {

namespace {

constexpr char16_t kLeftToRightIsolate = 0x2066;
constexpr char16_t kPopIsolate = 0x2069;
constexpr char16_t kRightToLeftMark = 0x200F;
constexpr char16_t kNonJoiner = 0x200C;

// Takes a grapheme rather than one QChar, so a letter keeps its combining marks and a surrogate
// pair is not split.
QString firstGrapheme(const QString &word)
{
    const QString trimmed = word.trimmed();
    if (trimmed.isEmpty())
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = finder.toNextBoundary();
    return trimmed.left(end > 0 ? end : 1);
}

}  // namespace

// The isolate keeps the run's inner order and stops it from affecting the text around it.
QString BidiText::ltr(const QString &text)
{
    if (text.isEmpty())
        return text;
    return QChar(kLeftToRightIsolate) + text + QChar(kPopIsolate);
}

QString BidiText::rtlLine(const QString &text)
{
    // Already led by a right-to-left letter (isolated runs do not count): nothing to add.
    if (text.isEmpty() || text.isRightToLeft())
        return text;
    return QChar(kRightToLeftMark) + text;
}

// Blank parts are dropped before joining, so no separator stands beside nothing; if none remain,
// the result is empty.
QString BidiText::joinedLine(const QStringList &parts)
{
    QStringList kept;
    for (const QString &part : parts)
        if (!part.trimmed().isEmpty())
            kept << part;
    return rtlLine(kept.join(l10n_texts::kJoin));
}

QString BidiText::timeRange(const QString &start, const QString &end)
{
    // Isolated as one run, so the start time stays on the left of the dash.
    return ltr(PersianNumerals::toPersian(start) + QChar(0x2013) + PersianNumerals::toPersian(end));
}

// Blank words do not use up one of the two places. The non-joiner keeps two Persian letters from
// connecting as if they were a word.
QString BidiText::initials(const QStringList &words)
{
    QStringList letters;
    for (const QString &word : words) {
        if (letters.size() == 2)
            break;
        const QString letter = firstGrapheme(word);
        if (!letter.isEmpty())
            letters << letter;
    }
    return letters.join(QChar(kNonJoiner));
}

}  // namespace navira
