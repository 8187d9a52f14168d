#include "core/l10n/phone_format.h"

#include "core/l10n/l10n_texts.h"
#include "core/l10n/persian_numerals.h"
#include "core/l10n/persian_search_normalizer.h"

namespace navira {

// The number shapes are checked by hand rather than by regular expressions: a "digit" here is
// an ASCII digit only, and Unicode-aware pattern engines would let other scripts' digits in.
namespace {

constexpr char16_t kZwnj = 0x200C;

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

bool isPhoneSeparator(QChar c)
{
    const char16_t u = c.unicode();
    return PersianSearchNormalizer::isWhiteSpace(u) || u == u'-' || u == u'(' || u == u')'
           || u == u'.' || u == kZwnj;
}

bool allAsciiDigits(QStringView s)
{
    for (QChar c : s) {
        if (!isAsciiDigit(c))
            return false;
    }
    return true;
}

// An optional plus, then at least one digit, white space, hyphen, bracket, point or ZWNJ.
bool isPhoneShaped(QStringView s)
{
    if (s.startsWith(u'+'))
        s = s.mid(1);
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (!isAsciiDigit(c) && !isPhoneSeparator(c))
            return false;
    }
    return true;
}

// Ten digits, the first not zero.
bool isIranNational(QStringView s)
{
    return s.size() == 10 && s.front() != u'0' && allAsciiDigits(s);
}

// "98" and ten digits, no plus.
bool isIranWithCountryCode(QStringView s)
{
    return s.size() == 12 && s.startsWith(u"98") && allAsciiDigits(s);
}

// A plus, a non-zero digit and 6 to 14 further digits.
bool isInternational(QStringView s)
{
    return s.size() >= 8 && s.size() <= 16 && s.front() == u'+' && s.at(1) != u'0'
           && allAsciiDigits(s.mid(1));
}

QString latinTrimmed(const QString &text)
{
    return PersianNumerals::toLatin(text).trimmed();
}

}  // namespace

QString PhoneFormat::normalize(const QString &text)
{
    const QString latin = latinTrimmed(text);
    QString out;
    out.reserve(latin.size());
    for (QChar c : latin) {
        if (!isPhoneSeparator(c))
            out.append(c);
    }
    if (out.startsWith(u"00"))
        out.replace(0, 2, QStringLiteral("+"));
    return out;
}

std::optional<QString> PhoneFormat::toE164(const QString &text)
{
    const QString latin = latinTrimmed(text);
    if (latin.isEmpty() || !isPhoneShaped(latin))
        return std::nullopt;
    QString number = normalize(latin);
    if (number.startsWith(u"+98")) {
        number.remove(0, 3);
    } else if (number.startsWith(u'+')) {
        if (isInternational(number))
            return number;
        return std::nullopt;
    } else if (isIranWithCountryCode(number)) {
        number.remove(0, 2);
    }
    if (number.startsWith(u'0'))
        number.remove(0, 1);
    if (isIranNational(number))
        return QStringLiteral("+98") + number;
    return std::nullopt;
}

QString PhoneFormat::searchTerm(const QString &query)
{
    const QString latin = latinTrimmed(query);
    if (!isPhoneShaped(latin))
        return QString();
    if (std::optional<QString> e164 = toE164(latin))
        return *e164;
    QString partial = normalize(latin);
    if (partial.startsWith(u"+98"))
        partial.remove(0, 3);
    if (partial.startsWith(u'0'))
        partial.remove(0, 1);
    return partial;
}

QString PhoneFormat::ascii(const QString &text)
{
    const std::optional<QString> e164 = toE164(text);
    if (!e164)
        return normalize(text);
    if (e164->startsWith(u"+98"))
        return QStringLiteral("0") + e164->mid(3);
    return *e164;
}

QString PhoneFormat::display(const QString &text)
{
    if (text.trimmed().isEmpty())
        return l10n_texts::kNoPhone;
    return PersianNumerals::toPersian(ascii(text));
}

}  // namespace navira
