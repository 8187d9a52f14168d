// Amounts typed, regrouped and spelt out in Persian words.

#include "core/l10n/money_words.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

TEST(MoneyWordsTest, WordsTable)
{
    struct Case
    {
        qint64 amount;
        const char *words;
    };
    // Zero and negative amounts give empty text. Groups of zeros are skipped, so 1,000,000 has no
    // words after its unit. The largest unit name used is the milliard: 10^12 is read as one
    // thousand milliards, so the word for thousand can occur twice, as in the last row.
    const std::vector<Case> cases{
        {0, ""},
        {-5, ""},
        {1, "یک"},
        {10, "ده"},
        {15, "پانزده"},
        {20, "بیست"},
        {21, "بیست و یک"},
        {100, "صد"},
        {115, "صد و پانزده"},
        {220, "دویست و بیست"},
        {999, "نهصد و نود و نه"},
        {1000, "یک هزار"},
        {1001, "یک هزار و یک"},
        {2005, "دو هزار و پنج"},
        {12'000, "دوازده هزار"},
        {1'000'000, "یک میلیون"},
        {1'250'000, "یک میلیون و دویست و پنجاه هزار"},
        {3'000'000'000, "سه میلیارد"},
        {1'000'000'000'000, "یک هزار میلیارد"},
        {999'999'999'999'999,
         "نهصد و نود و نه هزار میلیارد و نهصد و نود و نه میلیارد و نهصد و نود و نه میلیون و "
         "نهصد و نود و نه هزار و نهصد و نود و نه"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(numberToPersianWords(c.amount), QString::fromUtf8(c.words)) << c.amount;
}

TEST(MoneyWordsTest, UnitFollowsTheClinicsCurrency)
{
    EXPECT_EQ(tomanToWords(1000), QStringLiteral("یک هزار تومان"));
    EXPECT_EQ(amountToWords(1'000'000, QStringLiteral("IRT")), QStringLiteral("یک میلیون تومان"));
    EXPECT_EQ(amountToWords(2005, QStringLiteral("IRR")), QStringLiteral("دو هزار و پنج ریال"));
    // With no words for zero, the unit is left out too and does not stand alone.
    EXPECT_EQ(tomanToWords(0), QString());
}

TEST(MoneyWordsTest, ParseAndFormatTable)
{
    struct Case
    {
        const char *typed;
        qint64 amount;
        const char *shown;
    };
    // Parsing gathers digits and drops the rest, the decimal point included, so ۱۲.۵ becomes 125
    // and not 12. It stops after fifteen digits: the twenty-digit row keeps 123456789012345.
    // Inputs without a digit, and 000, parse to 0, which formats as empty text.
    const std::vector<Case> cases{
        {"۱۲۵۰۰۰۰", 1'250'000, "۱٬۲۵۰٬۰۰۰"},
        {"١٢٥٠", 1250, "۱٬۲۵۰"},
        {"1,000", 1000, "۱٬۰۰۰"},
        {"۱۲.۵", 125, "۱۲۵"},
        {"۱٬۲۵۰ تومان", 1250, "۱٬۲۵۰"},
        {"", 0, ""},
        {"abc", 0, ""},
        {"000", 0, ""},
        {"12345678901234567890", 123'456'789'012'345, "۱۲۳٬۴۵۶٬۷۸۹٬۰۱۲٬۳۴۵"},
        {"999999999999999", 999'999'999'999'999, "۹۹۹٬۹۹۹٬۹۹۹٬۹۹۹٬۹۹۹"},
    };
    for (const Case &c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        EXPECT_EQ(MoneyInputFormatting::parse(typed), c.amount) << c.typed;
        // The parsed amount is formatted, not the typed text, so each row also fixes what a
        // cleaned or shortened entry looks like when shown again.
        EXPECT_EQ(MoneyInputFormatting::format(MoneyInputFormatting::parse(typed)),
                  QString::fromUtf8(c.shown))
            << c.typed;
    }
}

}  // namespace
}  // namespace navira
