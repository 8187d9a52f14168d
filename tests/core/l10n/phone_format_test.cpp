/*
 * Checks how typed phone numbers become E.164, an ASCII local form, a Persian display form and a
 * search term. normalize cleans the text, toE164 accepts or refuses it, and isPhone must agree
 * with that answer. The remaining calls also take text that is no phone number, and their tables
 * fix what they return for it. Each test runs a table through a loop with the input in the trace,
 * so a failure names its row.
 */
#include "core/l10n/phone_format.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

// One Iranian mobile number in every form people type it.
TEST(PhoneFormat, EveryWritingOfAnIranianNumberGivesOneE164Form)
{
    // The fourth entry keeps the trunk zero after the country code, and that zero has to go. The
    // sixth has neither plus nor double zero, yet its twelve digits starting with 98 are read as
    // country code and national number. The separators include a tab, the non-joiner U+200C and
    // the no-break space U+00A0.
    const QString inputs[] = {
        QStringLiteral("09121234567"),
        QStringLiteral("9121234567"),
        QStringLiteral("+989121234567"),
        QStringLiteral("+9809121234567"),
        QStringLiteral("00989121234567"),
        QStringLiteral("989121234567"),
        QStringLiteral("۰۹۱۲۱۲۳۴۵۶۷"),
        QStringLiteral("٠٩١٢١٢٣٤٥٦٧"),
        QStringLiteral("+۹۸ ۹۱۲ ۱۲۳ ۴۵ ۶۷"),
        QStringLiteral("  0912-123-4567 "),
        QStringLiteral("(0912) 123.45.67"),
        QStringLiteral("0912\u200C123\u200C4567"),
        QStringLiteral("0912\t123\u00A04567"),
        QStringLiteral("00 98 912 123 4567"),
    };
    for (const QString &input : inputs) {
        SCOPED_TRACE(input.toStdString());
        const std::optional<QString> e164 = PhoneFormat::toE164(input);
        // An ASSERT leaves the test at once, which is needed here because the next line
        // dereferences the optional.
        ASSERT_TRUE(e164.has_value());
        EXPECT_EQ(*e164, QStringLiteral("+989121234567"));
        EXPECT_TRUE(PhoneFormat::isPhone(input));
        // The local form puts 0 in place of +98, so even input typed without the zero, such as
        // 9121234567, comes back as 09121234567.
        EXPECT_EQ(PhoneFormat::ascii(input), QStringLiteral("09121234567"));
        EXPECT_EQ(PhoneFormat::display(input), QStringLiteral("۰۹۱۲۱۲۳۴۵۶۷"));
        EXPECT_EQ(PhoneFormat::searchTerm(input), QStringLiteral("+989121234567"));
    }
}

struct E164Case
{
    QString input;
    std::optional<QString> e164;
};

TEST(PhoneFormat, AcceptsLandlinesAndForeignNumbersAndRefusesTheRest)
{
    // A leading 00 is read as plus before lengths are judged. So 0012345678 becomes +12345678, a
    // foreign number of eight digits, and not a ten-digit Iranian one, while 000441234567 becomes
    // +0441234567 and fails on its first digit. In 980123456789 the part after 98 is 0123456789,
    // which has ten digits only if its leading zero counts, so it is refused.
    const E164Case cases[] = {
        // A landline: no mobile prefix check.
        {QStringLiteral("021-8812 3456"), QStringLiteral("+982188123456")},
        {QStringLiteral("2188123456"), QStringLiteral("+982188123456")},
        // Foreign numbers keep their E.164 form: 7 to 15 digits, first not zero.
        {QStringLiteral("+44 20 7946 0958"), QStringLiteral("+442079460958")},
        {QStringLiteral("0044 20 7946 0958"), QStringLiteral("+442079460958")},
        {QStringLiteral("+1234567"), QStringLiteral("+1234567")},
        {QStringLiteral("+123456789012345"), QStringLiteral("+123456789012345")},
        {QStringLiteral("+123456"), std::nullopt},
        {QStringLiteral("+1234567890123456"), std::nullopt},
        {QStringLiteral("+0441234567"), std::nullopt},
        {QStringLiteral("000441234567"), std::nullopt},
        // Without "+" or "00" a foreign number is not read as one.
        {QStringLiteral("442079460958"), std::nullopt},
        // Iranian numbers of the wrong length, or a national number starting with 0.
        {QStringLiteral("0912123456"), std::nullopt},
        {QStringLiteral("091212345678"), std::nullopt},
        {QStringLiteral("980123456789"), std::nullopt},
        {QStringLiteral("0012345678"), QStringLiteral("+12345678")},
        {QStringLiteral("+98912123456"), std::nullopt},
        // Not phone-shaped.
        {QString(), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        {QStringLiteral("+"), std::nullopt},
        {QStringLiteral("0912abc4567"), std::nullopt},
        {QStringLiteral("0912/123/4567"), std::nullopt},
        {QStringLiteral("0912+1234567"), std::nullopt},
        {QStringLiteral("++989121234567"), std::nullopt},
        // Only ASCII, Persian and Arabic-Indic digits are digits.
        {QStringLiteral("०९१२१२३४५६७"), std::nullopt},
    };
    for (const E164Case &c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(PhoneFormat::toE164(c.input), c.e164);
        // isPhone must be true exactly when toE164 gives a value, so the refused rows test both
        // calls.
        EXPECT_EQ(PhoneFormat::isPhone(c.input), c.e164.has_value());
    }
}

// normalize cleans without judging: letters stay, and abc 12 becomes abc12 with no error. A double
// zero turns into plus at the start only, so 100 is left as it is.
TEST(PhoneFormat, NormalizeRemovesSeparatorsAndTurnsDoubleZeroIntoPlus)
{
    const struct
    {
        QString input;
        QString expected;
    } cases[] = {
        {QStringLiteral(" ۰۰۹۸ (۹۱۲) ۱۲۳-۴۵.۶۷ "), QStringLiteral("+989121234567")},
        {QStringLiteral("0912\u200C123"), QStringLiteral("0912123")},
        {QStringLiteral("abc 12"), QStringLiteral("abc12")},
        {QStringLiteral("100"), QStringLiteral("100")},
        {QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(PhoneFormat::normalize(c.input), c.expected);
    }
}

// A partial Iranian query loses its 0, +98 or 0098, because 912 is a piece of +989121234567 and
// 0912 is not. +4420 keeps its plus since its country code is not 98, and 4567 has no prefix to
// remove, so it can match the middle or end of a number. One letter anywhere, as in 0912x, gives
// an empty term.
TEST(PhoneFormat, SearchTermOfPartialAndNonPhoneQueries)
{
    const struct
    {
        QString query;
        QString expected;
    } cases[] = {
        {QStringLiteral("0912"), QStringLiteral("912")},
        {QStringLiteral("۰۹۱۲ ۱۲"), QStringLiteral("91212")},
        {QStringLiteral("+98912"), QStringLiteral("912")},
        {QStringLiteral("0098 912"), QStringLiteral("912")},
        {QStringLiteral("+4420"), QStringLiteral("+4420")},
        {QStringLiteral("4567"), QStringLiteral("4567")},
        {QStringLiteral("علی"), QString()},
        {QStringLiteral("0912x"), QString()},
        {QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(PhoneFormat::searchTerm(c.query), c.expected);
    }
}

// Text that is no phone number is still cleaned and not refused: داخلی ۱۲ loses its space and has
// its digits converted. Iranian numbers get their leading 0 back, while foreign ones keep the plus
// and country code. For blank input ascii returns an empty string, but display returns the dash
// U+2014, so its result should not be used as data.
TEST(PhoneFormat, AsciiAndDisplayOfOtherTexts)
{
    const struct
    {
        QString input;
        QString ascii;
        QString display;
    } cases[] = {
        {QStringLiteral("+442079460958"),
         QStringLiteral("+442079460958"),
         QStringLiteral("+۴۴۲۰۷۹۴۶۰۹۵۸")},
        {QStringLiteral("+982188123456"),
         QStringLiteral("02188123456"),
         QStringLiteral("۰۲۱۸۸۱۲۳۴۵۶")},
        {QStringLiteral("داخلی ۱۲"), QStringLiteral("داخلی12"), QStringLiteral("داخلی۱۲")},
        {QStringLiteral("123"), QStringLiteral("123"), QStringLiteral("۱۲۳")},
        {QString(), QString(), QStringLiteral("\u2014")},
        {QStringLiteral(" \t "), QString(), QStringLiteral("\u2014")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(PhoneFormat::ascii(c.input), c.ascii);
        EXPECT_EQ(PhoneFormat::display(c.input), c.display);
    }
}

}  // namespace
}  // namespace navira
