#include "core/l10n/persian_search_normalizer.h"

#include "core/l10n/persian_numerals.h"

#include <QChar>
#include <QVarLengthArray>

namespace navira {

namespace {

constexpr char32_t kAlefMadda = 0x0622;

bool isDroppedCodePoint(char32_t c)
{
    switch (c) {
        case 0x200B:  // zero-width space
        case 0x200C:  // zero-width non-joiner
        case 0x200D:  // zero-width joiner
        case 0x200E:  // left-to-right mark
        case 0x200F:  // right-to-left mark
        case 0x0640:  // tatweel
        case 0xFEFF:  // byte-order mark
            return true;
        default:
            break;
    }
    return (c >= 0x064B && c <= 0x065F) || c == 0x0670 || (c >= 0x06D6 && c <= 0x06ED)
           || (c >= 0x08D3 && c <= 0x08FF);
}

// Digits first, then the Arabic letter variants; 0 when the code point does not fold.
char32_t foldedCodePoint(char32_t c)
{
    if (c >= 0x06F0 && c <= 0x06F9)
        return U'0' + (c - 0x06F0);
    if (c >= 0x0660 && c <= 0x0669)
        return U'0' + (c - 0x0660);
    switch (c) {
        case 0x064A:  // Arabic yeh
        case 0x0649:  // alef maksura
        case 0x06CD:  // yeh with tail
        case 0x0626:  // yeh with hamza above
            return 0x06CC;
        case 0x0643:  // Arabic kaf
        case 0x06AA:  // swash kaf
            return 0x06A9;
        case 0x0629:  // teh marbuta
        case 0x06C0:  // heh with yeh above
        case 0xFEE9:  // heh isolated form
        case 0xFEEA:  // heh final form
            return 0x0647;
        case 0x0624:  // waw with hamza above
            return 0x0648;
        case 0x0622:  // alef with madda above
        case 0x0623:  // alef with hamza above
        case 0x0625:  // alef with hamza below
        case 0x0671:  // alef wasla
            return 0x0627;
        default:
            return 0;
    }
}

// Writes c as one or two code units at out; returns how many.
int writeCodePoint(char16_t *out, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        out[0] = QChar::highSurrogate(c);
        out[1] = QChar::lowSurrogate(c);
        return 2;
    }
    out[0] = char16_t(c);
    return 1;
}

}  // namespace

bool PersianSearchNormalizer::isWhiteSpace(char32_t c)
{
    return (c >= 0x0009 && c <= 0x000D) || c == 0x0020 || c == 0x0085 || c == 0x00A0 || c == 0x1680
           || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F
           || c == 0x205F || c == 0x3000;
}

int SearchKeyCursor::next()
{
    while (m_pendingAt == m_pendingLength) {
        const qsizetype n = m_text.size();
        if (m_pos >= n)
            return -1;  // a space still owed here is trailing white space: trimmed
        char32_t c = m_text[m_pos++].unicode();
        if (QChar::isHighSurrogate(c) && m_pos < n && m_text[m_pos].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), m_text[m_pos++].unicode());
        if (isDroppedCodePoint(c))
            continue;
        if (PersianSearchNormalizer::isWhiteSpace(c)) {
            // A run of white space becomes one space, written only once text follows it;
            // leading white space is never owed.
            m_spaceOwed = m_wroteText;
            continue;
        }
        int length = 0;
        if (m_spaceOwed) {
            m_pending[length++] = u' ';
            m_spaceOwed = false;
        }
        if (m_options.preserveAlefMadda && c == kAlefMadda) {
            m_pending[length++] = char16_t(c);
        } else if (const char32_t folded = foldedCodePoint(c)) {
            length += writeCodePoint(m_pending + length, folded);
        } else if (c < 0x80) {
            m_pending[length++] = char16_t(c >= U'A' && c <= U'Z' ? c + 0x20 : c);
        } else if (c >= 0x0600 && c <= 0x06FF) {
            // The Arabic block has no letter case; most of a Persian name lands here, and
            // asking Qt for a lower case costs more than all the rest of the walk.
            m_pending[length++] = char16_t(c);
        } else if (c == 0x0130) {
            // The one character whose full lower-case form is two code points.
            m_pending[length++] = u'i';
            m_pending[length++] = 0x0307;
        } else {
            length += writeCodePoint(m_pending + length, QChar::toLower(c));
        }
        m_pendingLength = length;
        m_pendingAt = 0;
        m_wroteText = true;
    }
    return m_pending[m_pendingAt++];
}

QString PersianSearchNormalizer::normalize(const QString &text, NormalizeOptions options)
{
    // Built on the stack and copied once, so the key holds no spare capacity.
    QVarLengthArray<QChar, 256> key;
    SearchKeyCursor cursor(text, options);
    for (int unit = cursor.next(); unit >= 0; unit = cursor.next())
        key.append(QChar(char16_t(unit)));
    return QString(key.constData(), key.size());
}

QString PersianSearchNormalizer::normalizeWithDigitVariants(const QString &text)
{
    const QString key = normalize(text);
    const QString variant = PersianNumerals::toPersian(key);
    if (variant == key)
        return key;
    return key + u' ' + variant;
}

}  // namespace navira
