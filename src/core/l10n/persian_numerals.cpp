/*
 * Maps digits between the ASCII, Persian and Arabic-Indic ranges. Both directions work on a copy
 * and replace one code unit by one, so the length and all other characters stay unchanged. Digits
 * already in the target range match neither test, so converting twice is harmless.
 */
#include "core/l10n/persian_numerals.h"

#include <QLocale>

namespace navira {

namespace {

constexpr char16_t kAsciiZero = u'0';
constexpr char16_t kPersianZero = 0x06F0;
constexpr char16_t kArabicIndicZero = 0x0660;

bool isDigitIn(char16_t c, char16_t zero)
{
    return c >= zero && c <= zero + 9;
}

}  // namespace

QString PersianNumerals::toPersian(const QString &text)
{
    QString out = text;
    for (QChar &ch : out) {
        const char16_t c = ch.unicode();
        // The offset from one zero is added to the other: U+0664 is 4 past U+0660 and becomes
        // U+06F4.
        if (isDigitIn(c, kAsciiZero))
            ch = QChar(char16_t(kPersianZero + (c - kAsciiZero)));
        else if (isDigitIn(c, kArabicIndicZero))
            ch = QChar(char16_t(kPersianZero + (c - kArabicIndicZero)));
    }
    return out;
}

QString PersianNumerals::toPersian(double value)
{
    return toPersian(QString::number(value, 'g', QLocale::FloatingPointShortest));
}

QString PersianNumerals::toLatin(const QString &text)
{
    QString out = text;
    for (QChar &ch : out) {
        const char16_t c = ch.unicode();
        if (isDigitIn(c, kPersianZero))
            ch = QChar(char16_t(kAsciiZero + (c - kPersianZero)));
        else if (isDigitIn(c, kArabicIndicZero))
            ch = QChar(char16_t(kAsciiZero + (c - kArabicIndicZero)));
    }
    return out;
}

}  // namespace navira
