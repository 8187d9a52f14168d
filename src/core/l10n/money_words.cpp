/*
 * Reads typed amounts and spells amounts out in Persian words. Typed text is reduced to ASCII
 * digits by digitsOf() and then parsed. For words, the number is cut into groups of three digits,
 * groupWords() spells each group, and the scale word follows it. The unit is added last, and an
 * empty spelling stays empty instead of becoming a unit on its own.
 */
#include "core/l10n/money_words.h"

#include "core/l10n/l10n_texts.h"
#include "core/l10n/money_format.h"
#include "core/l10n/persian_numerals.h"

#include <QStringList>

#include <array>

namespace navira {

namespace {

constexpr std::array<const char *, 10> kOnes
    = {"", "یک", "دو", "سه", "چهار", "پنج", "شش", "هفت", "هشت", "نه"};
constexpr std::array<const char *, 10> kTeens
    = {"ده", "یازده", "دوازده", "سیزده", "چهارده", "پانزده", "شانزده", "هفده", "هجده", "نوزده"};
// Entries 0 and 1 are placeholders that keep the index equal to the tens digit; groupWords() takes
// 10 to 19 from kTeens.
constexpr std::array<const char *, 10> kTens
    = {"", "", "بیست", "سی", "چهل", "پنجاه", "شصت", "هفتاد", "هشتاد", "نود"};
constexpr std::array<const char *, 10> kHundreds
    = {"", "صد", "دویست", "سیصد", "چهارصد", "پانصد", "ششصد", "هفتصد", "هشتصد", "نهصد"};
// Indexed by the power of a thousand. Five entries cover 15 digits, the same length as
// kMoneyInputMaxDigits, so the two limits belong together.
constexpr std::array<const char *, 5> kScales = {"", "هزار", "میلیون", "میلیارد", "هزار میلیارد"};

QString groupWords(int group)
{
    QStringList parts;
    if (const int hundreds = group / 100; hundreds > 0)
        parts << QString::fromUtf8(kHundreds[std::size_t(hundreds)]);
    const int lastTwo = group % 100;
    // 10 to 19 are single words, so 115 becomes 100 and 15, while 342 becomes 300, 40 and 2.
    if (lastTwo >= 10 && lastTwo <= 19) {
        parts << QString::fromUtf8(kTeens[std::size_t(lastTwo - 10)]);
    } else {
        if (const int tens = lastTwo / 10; tens > 0)
            parts << QString::fromUtf8(kTens[std::size_t(tens)]);
        if (const int ones = lastTwo % 10; ones > 0)
            parts << QString::fromUtf8(kOnes[std::size_t(ones)]);
    }
    return parts.join(l10n_texts::kWordsAnd);
}

}  // namespace

QString MoneyInputFormatting::format(qint64 amount)
{
    if (amount < 1)
        return {};
    return MoneyFormat::grouped(amount);
}

QString MoneyInputFormatting::digitsOf(const QString &text)
{
    const QString latin = PersianNumerals::toLatin(text);
    QString digits;
    for (const QChar c : latin) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    // Cut after the filtering, so separators and spaces do not use up the limit.
    return digits.left(kMoneyInputMaxDigits);
}

qint64 MoneyInputFormatting::parse(const QString &text)
{
    const QString digits = digitsOf(text);
    if (digits.isEmpty())
        return 0;
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? value : 0;
}

QString numberToPersianWords(qint64 n)
{
    if (n < 1)
        return {};
    QStringList spelt;
    // Groups come off the low end, so each is prepended: 12005000 yields 0 (skipped), then 5 with
    // the thousand word, then 12 with the million word placed before it.
    for (std::size_t scale = 0; n > 0 && scale < kScales.size(); ++scale, n /= 1000) {
        const int group = int(n % 1000);
        if (group == 0)
            continue;
        QString words = groupWords(group);
        if (scale > 0)
            words += QLatin1Char(' ') + QString::fromUtf8(kScales[scale]);
        spelt.prepend(words);
    }
    return spelt.join(l10n_texts::kWordsAnd);
}

QString moneyUnitWord(const QString &currencyCode)
{
    return currencyCode == u"IRR" ? l10n_texts::kUnitRial : l10n_texts::kUnitToman;
}

QString amountToWords(qint64 n, const QString &currencyCode)
{
    const QString words = numberToPersianWords(n);
    if (words.isEmpty())
        return {};
    return words + QLatin1Char(' ') + moneyUnitWord(currencyCode);
}

QString tomanToWords(qint64 n)
{
    return amountToWords(n);
}

}  // namespace navira
