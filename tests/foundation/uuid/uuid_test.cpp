/*
 * Exercises a UUID value type through its two ways in, text and raw bytes, and through what can be
 * read back from it. Both ways in return an optional, so malformed input shows up as an empty
 * result. The tables of cases name the failing entry through a trace and assert that a value
 * exists before using it. A timestamp is a second optional, filled for one combination of version
 * and variant, and ordering is checked against the text form.
 */
#include "foundation/uuid/uuid.h"

#include <gtest/gtest.h>

#include <optional>

namespace navira {
namespace {

TEST(UuidText, ParsesValidTextOfAnyVersionAndWritesItLowerCase)
{
    struct Case
    {
        QString text;
        QString canonical;
        // The version is the first digit of the third group: 7 in "7cc3", 1 in "1def". It is
        // reported whatever the variant, hence 15 for the all-f value.
        int version;
        // The variant sits in the top two bits of the fourth group, which must be 10. The 9 of
        // "98c4" is 1001 and fits; the c of "c123" is 1100 and does not.
        bool rfcVariant;
    };
    const Case cases[] = {
        {"017f22e2-79b0-7cc3-98c4-dc0c0c07398f", "017f22e2-79b0-7cc3-98c4-dc0c0c07398f", 7, true},
        {"017F22E2-79B0-7CC3-98C4-DC0C0C07398F", "017f22e2-79b0-7cc3-98c4-dc0c0c07398f", 7, true},
        {"919108f7-52d1-4320-9bac-f847db4148a8", "919108f7-52d1-4320-9bac-f847db4148a8", 4, true},
        {"00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000000", 0, false},
        {"FFFFFFFF-ffff-FFFF-ffff-FFFFFFFFFFFF", "ffffffff-ffff-ffff-ffff-ffffffffffff", 15, false},
        {"01234567-89ab-1def-c123-456789abcdef", "01234567-89ab-1def-c123-456789abcdef", 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const std::optional<Uuid> uuid = Uuid::fromString(c.text);
        ASSERT_TRUE(uuid.has_value());
        EXPECT_EQ(uuid->toString(), c.canonical);
        EXPECT_EQ(uuid->version(), c.version);
        EXPECT_EQ(uuid->isRfc9562Variant(), c.rfcVariant);
        EXPECT_EQ(Uuid::fromRfc4122(uuid->toRfc4122()), uuid);
    }
}

TEST(UuidText, RejectsMalformedText)
{
    struct Case
    {
        const char *name;
        QString text;
    };
    // Apart from the empty, short, long and undashed entries, each text is exactly 36 characters
    // long, so a length check alone would let it through.
    const Case cases[] = {
        {"empty", ""},
        {"one digit short", "017f22e2-79b0-7cc3-98c4-dc0c0c07398"},
        {"one digit long", "017f22e2-79b0-7cc3-98c4-dc0c0c07398f0"},
        {"no dashes", "017f22e279b07cc398c4dc0c0c07398f"},
        {"no dashes, padded to length", "017f22e279b07cc398c4dc0c0c07398f0000"},
        {"dash moved", "017f22e27-9b0-7cc3-98c4-dc0c0c07398f"},
        {"dash replaced by digit", "017f22e2079b0-7cc3-98c4-dc0c0c07398f"},
        {"underscore for dash", "017f22e2_79b0_7cc3_98c4_dc0c0c07398f"},
        {"letter beyond f", "017f22e2-79b0-7cc3-98c4-dc0c0c07398g"},
        {"braces", "{017f22e2-79b0-7cc3-98c4-dc0c0c0739}"},
        {"urn prefix", "urn:uuid:017f22e2-79b0-7cc3-98c4-dc0"},
        {"leading space", " 017f22e2-79b0-7cc3-98c4-dc0c0c07398"},
        {"trailing space", "017f22e2-79b0-7cc3-98c4-dc0c0c07398 "},
        {"sign in a group", "017f22e2-+9b0-7cc3-98c4-dc0c0c07398f"},
        {"Persian digit", QString::fromUtf8("017f22e2-79b0-7cc3-98c4-dc0c0c07398\u06F1")},
        {"full-width digit", QString::fromUtf8("017f22e2-79b0-7cc3-98c4-dc0c0c07398\uFF11")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Uuid::fromString(c.text), std::nullopt);
    }
}

TEST(UuidText, RejectsRawBytesOfTheWrongLength)
{
    // 15 and 17 lie on either side of the sixteen bytes a UUID has, and 36 is the length of the
    // text form, which must not pass as raw bytes.
    for (const qsizetype length : {0, 15, 17, 36}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(Uuid::fromRfc4122(QByteArray(length, '\x01')), std::nullopt);
    }
}

TEST(UuidTimestamp, ReadsOnlyVersionSevenOfTheRfcVariant)
{
    struct Case
    {
        const char *text;
        std::optional<qint64> ms;
    };
    const Case cases[] = {
        // The example of RFC 9562 appendix A.6: February 22, 2022, 2:22:22 PM at UTC-05:00.
        {"017f22e2-79b0-7cc3-98c4-dc0c0c07398f", 1645557742000},
        {"00000000-0000-7000-8000-000000000000", 0},
        {"ffffffff-ffff-7fff-bfff-ffffffffffff", Uuid::kMaxUnixMs},
        {"017f22e2-79b0-4cc3-98c4-dc0c0c07398f", std::nullopt},  // version 4
        {"017f22e2-79b0-7cc3-c8c4-dc0c0c07398f", std::nullopt},  // another variant
        {"00000000-0000-0000-0000-000000000000", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<Uuid> uuid = Uuid::fromString(QString::fromLatin1(c.text));
        ASSERT_TRUE(uuid.has_value());
        EXPECT_EQ(uuid->unixTimestampMs(), c.ms);
    }
}

TEST(UuidOrder, FollowsTheBytesLikeTheLowerCaseText)
{
    // The two values first differ in the last digit of the second group, 79b0 against 79b1. The
    // groups after it are smaller in the higher value, so an order that weighed later bytes first
    // would fail here.
    const Uuid low = *Uuid::fromString(u"017f22e2-79b0-7cc3-98c4-dc0c0c07398f");
    const Uuid high = *Uuid::fromString(u"017f22e2-79b1-7000-8000-000000000000");
    EXPECT_LT(low, high);
    EXPECT_LT(low.toString(), high.toString());
    EXPECT_TRUE(Uuid().isNil());
    EXPECT_FALSE(low.isNil());
}

}  // namespace
}  // namespace navira
