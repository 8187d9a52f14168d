#pragma once

#include <QString>

#include <cstdint>

namespace navira {

// Amounts of money for screens and printouts: whole numbers in the unit of their currency
// (the desk holds toman), grouped by thousands with U+066C in Persian digits. A negative amount
// is led by U+200E U+2212 so the sign stays at the left of the number inside right-to-left text.
class MoneyFormat
{
public:
    static QString grouped(std::int64_t amount);
    static QString toman(std::int64_t amount);
    static QString rial(std::int64_t amount);
    // "IRR" writes rial; every other code, and no code, writes toman.
    static QString format(std::int64_t amount, const QString &currencyCode = QString());
};

}  // namespace navira
