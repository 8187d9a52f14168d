#pragma once

// Amounts of money as the desk types and reads them: the grouped text of the money field, the
// amount parsed back from whatever digits were typed or pasted, and the amount spelt out in
// Persian words so that a receptionist can read a large number back before taking the money.

#include <QString>

namespace navira {

// Amounts typed at the desk hold at most this many digits.
inline constexpr int kMoneyInputMaxDigits = 15;

class MoneyInputFormatting
{
public:
    // Persian digits grouped by U+066C; "" for an amount below 1 (the empty field).
    static QString format(qint64 amount);
    // Persian, Arabic-Indic and ASCII digits are read, everything else is dropped (so "۱۲.۵"
    // is 125, not a fraction); the first 15 digits count; no digit is 0.
    static QString digitsOf(const QString &text);
    static qint64 parse(const QString &text);
};

// The amount in Persian words, scales up to "هزار میلیارد"; "" below 1. A thousand alone is
// "یک هزار", as on a cheque.
QString numberToPersianWords(qint64 n);
// The words and the unit: " تومان", or " ریال" for a clinic that keeps "IRR"; "" below 1.
QString amountToWords(qint64 n, const QString &currencyCode = QString());
QString tomanToWords(qint64 n);
// "ریال" for "IRR", else "تومان".
QString moneyUnitWord(const QString &currencyCode);

}  // namespace navira
