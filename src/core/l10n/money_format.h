#pragma once

#include <QString>

#include <cstdint>
#include <optional>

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
    // A sum of amounts; "—" for a sum that left the range of the integer (see MoneySum).
    static QString sum(std::optional<std::int64_t> total, const QString &currencyCode = QString());
    static QString tomanSum(std::optional<std::int64_t> total);
    static QString groupedSum(std::optional<std::int64_t> total);
};

// A running sum of amounts that never wraps: once it leaves the range of a 64-bit integer it is
// none, and stays none.
class MoneySum
{
public:
    MoneySum &add(std::int64_t amount);
    MoneySum &subtract(std::int64_t amount);
    std::optional<std::int64_t> total() const { return m_total; }

private:
    std::optional<std::int64_t> m_total = 0;
};

}  // namespace navira
