/*
 * Checks how money amounts are turned into Persian text and how a running sum behaves at the
 * limits of 64 bits. The MoneyFormat tests cover grouping, the sign and the choice of currency
 * word. The MoneySum test adds and subtracts amounts until the total may no longer fit, then
 * checks that the sum formatters print an empty total as a dash.
 */
#include "core/l10n/money_format.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace navira {
namespace {

struct MoneyCase
{
    std::int64_t amount;
    QString grouped;
};

// U+200E is the left-to-right mark and U+2212 the true minus sign, so an ASCII hyphen in the
// output would fail.
const QString kNegative = QStringLiteral("\u200E\u2212");

TEST(MoneyFormat, GroupsByThousandsInPersianDigits)
{
    // The lowest value is a case of its own: its magnitude ends in 808 while the maximum ends in
    // 807, so negating it as a signed 64-bit number before grouping would overflow.
    const MoneyCase cases[] = {
        {0, QStringLiteral("۰")},
        {7, QStringLiteral("۷")},
        {999, QStringLiteral("۹۹۹")},
        {1000, QStringLiteral("۱٬۰۰۰")},
        {25000, QStringLiteral("۲۵٬۰۰۰")},
        {350000, QStringLiteral("۳۵۰٬۰۰۰")},
        {1234567, QStringLiteral("۱٬۲۳۴٬۵۶۷")},
        {-1, kNegative + QStringLiteral("۱")},
        {-1500, kNegative + QStringLiteral("۱٬۵۰۰")},
        {std::numeric_limits<std::int64_t>::max(), QStringLiteral("۹٬۲۲۳٬۳۷۲٬۰۳۶٬۸۵۴٬۷۷۵٬۸۰۷")},
        {std::numeric_limits<std::int64_t>::min(),
         kNegative + QStringLiteral("۹٬۲۲۳٬۳۷۲٬۰۳۶٬۸۵۴٬۷۷۵٬۸۰۸")},
    };
    for (const MoneyCase &c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(MoneyFormat::grouped(c.amount), c.grouped);
        EXPECT_EQ(MoneyFormat::toman(c.amount), c.grouped + QStringLiteral(" تومان"));
        EXPECT_EQ(MoneyFormat::rial(c.amount), c.grouped + QStringLiteral(" ریال"));
    }
}

// Just the exact code IRR gives rial; the empty, lower-case and foreign codes fall back to toman.
// The amount stays 12,000 in each row, so the code picks a word and converts nothing.
TEST(MoneyFormat, FormatPicksTheCurrencyWord)
{
    const struct
    {
        QString code;
        QString expected;
    } cases[] = {
        {QStringLiteral("IRR"), QStringLiteral("۱۲٬۰۰۰ ریال")},
        {QStringLiteral("IRT"), QStringLiteral("۱۲٬۰۰۰ تومان")},
        {QString(), QStringLiteral("۱۲٬۰۰۰ تومان")},
        {QStringLiteral("irr"), QStringLiteral("۱۲٬۰۰۰ تومان")},
        {QStringLiteral("USD"), QStringLiteral("۱۲٬۰۰۰ تومان")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        EXPECT_EQ(MoneyFormat::format(12000, c.code), c.expected);
    }
    EXPECT_EQ(MoneyFormat::format(-5000, QStringLiteral("IRR")),
              kNegative + QStringLiteral("۵٬۰۰۰ ریال"));
}

}  // namespace
TEST(MoneySum, NeverWrapsAndShowsALostSumAsADash)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    struct Case
    {
        const char *name;
        std::vector<qint64> added;
        std::vector<qint64> subtracted;
        std::optional<qint64> total;
    };
    // Both limits are valid totals: kMax - 1 plus 1 gives kMax, but kMax plus 1 gives no value.
    // Taking kMin from 0 would need kMax + 1, so it is lost as well. In the last row the true
    // result, kMax - 4, would fit, yet the overflow at the second step is final.
    const Case cases[] = {
        {"nothing", {}, {}, 0},
        {"plain", {5, 7}, {2}, 10},
        {"to the top", {kMax - 1, 1}, {}, kMax},
        {"past the top", {kMax, 1}, {}, std::nullopt},
        {"two large payments",
         {5'000'000'000'000'000'000, 5'000'000'000'000'000'000},
         {},
         std::nullopt},
        {"to the bottom", {kMin + 1, -1}, {}, kMin},
        {"past the bottom", {kMin, -1}, {}, std::nullopt},
        {"subtracting the lowest", {0}, {kMin}, std::nullopt},
        {"subtracting past the bottom", {kMin}, {1}, std::nullopt},
        {"gone stays gone", {kMax, 1, -5}, {}, std::nullopt},
    };
    for (const Case &c : cases) {
        // Each row needs a new sum, because a lost total does not recover and would spoil the rows
        // after it.
        MoneySum sum;
        for (const qint64 amount : c.added)
            sum.add(amount);
        for (const qint64 amount : c.subtracted)
            sum.subtract(amount);
        EXPECT_EQ(sum.total(), c.total) << c.name;
    }
    // A lost sum shows as a dash because a zero would read as a real amount.
    EXPECT_EQ(MoneyFormat::sum(std::nullopt), QStringLiteral("—"));
    EXPECT_EQ(MoneyFormat::tomanSum(std::nullopt), QStringLiteral("—"));
    EXPECT_EQ(MoneyFormat::groupedSum(std::nullopt), QStringLiteral("—"));
    EXPECT_EQ(MoneyFormat::sum(12000, QStringLiteral("IRR")), QStringLiteral("۱۲٬۰۰۰ ریال"));
    EXPECT_EQ(MoneyFormat::tomanSum(12000), QStringLiteral("۱۲٬۰۰۰ تومان"));
}

}  // namespace navira
