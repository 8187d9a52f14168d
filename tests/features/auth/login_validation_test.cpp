/*
 * Checks the text rules of the sign-in form as plain functions, without a widget or a server. Most
 * checks are tables that pair typed text with its expected normal form and verdict. Identifiers
 * are normalised first and the checks then run on the result, while the code, e-mail and password
 * functions get the text as typed. An error function returns nullopt for accepted input and the
 * text to show for refused input.
 */
#include "features/auth/domain/login_validation.h"
#include "features/auth/auth_texts.h"

#include "support/case_name.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Both identifier checks refuse with this same text, so a table row needs only a bool for each of
// them.
const QString kBadIdentifier = text(auth_texts::kInvalidIdentifier);

struct IdentifierCase
{
    const char *typed;
    const char *normalised;
    bool passwordSignIn;  // accepted by loginIdentifierError
    bool oneTimeCode;     // accepted by otpIdentifierError
    // "phone" is also the answer for text that is neither a phone number nor an e-mail address,
    // the empty text included, so the channel alone does not show that an identifier is valid.
    const char *channel;
};

class IdentifierTest : public ::testing::TestWithParam<IdentifierCase>
{};

TEST_P(IdentifierTest, NormalisesAndChecks)
{
    // The checks and the channel get the normal form, not the typed text: "021-88776655" reaches
    // them as "+982188776655".
    const IdentifierCase &c = GetParam();
    const QString normalised = normalizeLoginIdentifier(text(c.typed));
    EXPECT_EQ(normalised, text(c.normalised));
    EXPECT_EQ(loginIdentifierError(normalised),
              c.passwordSignIn ? std::nullopt : std::optional(kBadIdentifier));
    EXPECT_EQ(otpIdentifierError(normalised),
              c.oneTimeCode ? std::nullopt : std::optional(kBadIdentifier));
    EXPECT_EQ(otpChannelFor(normalised), text(c.channel));
}

// The first seven rows must end in one value: a leading 0, a leading 00, a bare 98 or no prefix at
// all becomes +98, and Persian and Arabic digits become ASCII ones. The name generator gets the
// row's index as well as the typed text, because GoogleTest needs a distinct name for each row.
INSTANTIATE_TEST_SUITE_P(
    Identifiers,
    IdentifierTest,
    ::testing::Values(
        // An Iranian mobile in its usual writings.
        IdentifierCase{"۰۹۱۲ ۳۴۵-۶۷۸۹", "+989123456789", true, true, "phone"},
        IdentifierCase{"09123456789", "+989123456789", true, true, "phone"},
        IdentifierCase{"00989123456789", "+989123456789", true, true, "phone"},
        IdentifierCase{"989123456789", "+989123456789", true, true, "phone"},
        IdentifierCase{"9123456789", "+989123456789", true, true, "phone"},
        IdentifierCase{"+98 912 345 6789", "+989123456789", true, true, "phone"},
        IdentifierCase{"٠٩١٢٣٤٥٦٧٨٩", "+989123456789", true, true, "phone"},
        // A Tehran landline: a phone for password sign-in, not for a one-time code.
        IdentifierCase{"021-88776655", "+982188776655", true, false, "phone"},
        // Foreign numbers.
        IdentifierCase{"+1 415 555 0100", "+14155550100", true, true, "phone"},
        IdentifierCase{"+123456", "+123456", false, false, "phone"},
        // E-mail addresses: trimmed, case kept.
        IdentifierCase{"  Reza.K@Clinic.Example  ", "Reza.K@Clinic.Example", true, true, "email"},
        IdentifierCase{"a@b.co.uk", "a@b.co.uk", true, true, "email"},
        IdentifierCase{"a@b.c.de", "a@b.c.de", true, true, "email"},
        // Not e-mail addresses, and no phone either.
        IdentifierCase{"reza@clinic", "reza@clinic", false, false, "phone"},
        // Their normal form drops phone separators, full stops among them, so it stays refused.
        IdentifierCase{"reza@clinic.x", "reza@clinicx", false, false, "phone"},
        IdentifierCase{"reza@@clinic.com", "reza@@cliniccom", false, false, "phone"},
        IdentifierCase{"re za@clinic.com", "reza@cliniccom", false, false, "phone"},
        IdentifierCase{"a@b@c.com", "a@b@ccom", false, false, "phone"},
        IdentifierCase{"reza@clinic.c-om", "reza@clinic.c-om", true, true, "email"},
        IdentifierCase{"", "", false, false, "phone"}),
    [](const auto &info) { return testing::caseName(info.index, info.param.typed); });

TEST(LoginValidationTest, EmailTestAllowsNoBlankInsideByAnyDefinition)
{
    // Outer blanks, the line break included, do not count against an address, so this test also
    // works on text that was not normalised.
    EXPECT_TRUE(isEmailIdentifier(" a@b.cd\n"));
    // U+00A0 is a no-break space and U+2003 an em space; a test for ASCII blanks alone would let
    // both through.
    EXPECT_FALSE(isEmailIdentifier(text("a\u00a0b@c.de")));
    EXPECT_FALSE(isEmailIdentifier(text("a@b.c\u2003d")));
}

TEST(LoginValidationTest, OneTimeCode)
{
    const QString bad = text(auth_texts::kIncompleteOtpCode);
    struct Case
    {
        const char *typed;
        bool accepted;
        // Expected for refused codes too: normalising trims and converts digits but does not
        // judge, so "12a456" comes back unchanged.
        const char *sent;
    };
    for (const Case &c : {Case{"123456", true, "123456"},
                          Case{" ۱۲۳۴۵۶ ", true, "123456"},
                          Case{"١٢٣٤٥٦", true, "123456"},
                          Case{"12345", false, "12345"},
                          Case{"1234567", false, "1234567"},
                          Case{"12a456", false, "12a456"},
                          Case{"123 456", false, "123 456"},
                          // Digits of other scripts are no code digits.
                          Case{"१२३४५६", false, "१२३४५६"},
                          Case{"", false, ""}}) {
        // The check gets the raw text, so outer blanks and Persian digits must pass without a call
        // to normalizeOtpCode before it.
        EXPECT_EQ(otpCodeError(text(c.typed)), c.accepted ? std::nullopt : std::optional(bad))
            << c.typed;
        EXPECT_EQ(normalizeOtpCode(text(c.typed)), text(c.sent));
    }
}

TEST(LoginValidationTest, PasswordLengthInUtf16Units)
{
    const QString tooShort = text(auth_texts::kPasswordTooShort);
    const QString tooLong = text(auth_texts::kPasswordTooLong);
    const QString clef = text("\U0001D11E");  // two UTF-16 units
    // The rows below count on two units for each clef; if the literal came out otherwise, their
    // verdicts would mean nothing, so the test stops here.
    ASSERT_EQ(clef.size(), 2);
    struct Case
    {
        QString password;
        std::optional<QString> error;
    };
    // Both limits are inclusive: 8 and 128 units pass, 7 and 129 do not.
    const Case cases[] = {
        {QString(7, QLatin1Char('x')), tooShort},
        {QString(8, QLatin1Char('x')), std::nullopt},
        {QString(128, QLatin1Char('x')), std::nullopt},
        {QString(129, QLatin1Char('x')), tooLong},
        {clef + clef + clef + clef, std::nullopt},        // 4 characters, 8 units
        {clef.repeated(64) + QLatin1Char('x'), tooLong},  // 65 characters, 129 units
        {QStringLiteral("  abcde "), std::nullopt},       // blanks are kept and counted
        {QStringLiteral(" abcde "), tooShort},
        {QString(), tooShort},
    };
    for (const Case &c : cases)
        EXPECT_EQ(passwordLengthError(c.password), c.error) << c.password.size();
}

}  // namespace
}  // namespace navira
