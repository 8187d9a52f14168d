#include "core/l10n/money_format.h"

#include <gtest/gtest.h>

#include <limits>

namespace navira {
namespace {

struct MoneyCase
{
    std::int64_t amount;
    QString grouped;
};

const QString kNegative = QStringLiteral("\u200E\u2212");

TEST(MoneyFormat, GroupsByThousandsInPersianDigits)
{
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
}  // namespace navira
