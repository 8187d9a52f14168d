/*
 * Writes whole amounts as Persian text and keeps running sums that stop at the 64-bit limits. Each
 * writer ends in grouped(), which builds the sign and groups in ASCII digits and converts them
 * last; the others add a unit or choose one. MoneySum passes its total on as an optional, and the
 * sum writers turn an empty one into a dash.
 */
#include "core/l10n/money_format.h"

#include "core/l10n/l10n_texts.h"
#include "core/l10n/persian_numerals.h"

#include <limits>

namespace navira {

namespace {

constexpr char16_t kGroupSeparator = 0x066C;
constexpr char16_t kLeftToRightMark = 0x200E;
constexpr char16_t kMinusSign = 0x2212;

}  // namespace

QString MoneyFormat::grouped(std::int64_t amount)
{
    const bool negative = amount < 0;
    // Through the unsigned type so that the lowest 64-bit amount has a magnitude too.
    const std::uint64_t magnitude
        = negative ? std::uint64_t(0) - std::uint64_t(amount) : std::uint64_t(amount);
    const QString digits = QString::number(magnitude);
    QString out;
    out.reserve(digits.size() + digits.size() / 3 + 2);
    if (negative) {
        out.append(QChar(kLeftToRightMark));
        out.append(QChar(kMinusSign));
    }
    // The count of digits left, the current one included, decides the separator: in 1234567 it is
    // 6 at the 2 and 3 at the 5, which gives groups of 1, 234 and 567. The i > 0 test keeps 123
    // from starting with a separator.
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const qsizetype remaining = digits.size() - i;
        if (i > 0 && remaining % 3 == 0)
            out.append(QChar(kGroupSeparator));
        out.append(digits.at(i));
    }
    return PersianNumerals::toPersian(out);
}

QString MoneyFormat::toman(std::int64_t amount)
{
    return grouped(amount) + l10n_texts::kTomanSuffix;
}

QString MoneyFormat::rial(std::int64_t amount)
{
    return grouped(amount) + l10n_texts::kRialSuffix;
}

QString MoneyFormat::format(std::int64_t amount, const QString &currencyCode)
{
    return currencyCode == u"IRR" ? rial(amount) : toman(amount);
}

QString MoneyFormat::sum(std::optional<std::int64_t> total, const QString &currencyCode)
{
    return total ? format(*total, currencyCode) : QStringLiteral("—");
}

QString MoneyFormat::tomanSum(std::optional<std::int64_t> total)
{
    return total ? toman(*total) : QStringLiteral("—");
}

QString MoneyFormat::groupedSum(std::optional<std::int64_t> total)
{
    return total ? grouped(*total) : QStringLiteral("—");
}

MoneySum &MoneySum::add(std::int64_t amount)
{
    if (!m_total)
        return *this;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    // The limit is shifted instead of the sum being tried, because signed overflow is undefined.
    // With a total of kMax - 5, adding 5 still fits and adding 6 empties the total.
    if ((amount > 0 && *m_total > kMax - amount) || (amount < 0 && *m_total < kMin - amount))
        m_total.reset();
    else
        *m_total += amount;
    return *this;
}

MoneySum &MoneySum::subtract(std::int64_t amount)
{
    if (!m_total)
        return *this;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    // Not written as add(-amount), since kMin has no positive counterpart. Subtracting kMin makes
    // the first bound kMax + kMin = -1, so a total of -1 fits and a total of 0 does not.
    if ((amount < 0 && *m_total > kMax + amount) || (amount > 0 && *m_total < kMin + amount))
        m_total.reset();
    else
        *m_total -= amount;
    return *this;
}

}  // namespace navira
