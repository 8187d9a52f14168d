/*
 * Checks a point in time counted in microseconds from the Unix epoch, negative before 1970. Tables
 * of texts and counts drive ISO parsing and printing, and printed text is parsed back to prove
 * that nothing is lost. The remaining tests cover conversion to coarser units and to QDateTime,
 * where digits below the target unit are dropped, and arithmetic with chrono durations.
 */
#include "foundation/time/instant.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace navira {
namespace {

struct IsoParseCase
{
    const char *text;
    // Holds nullopt when the text must be refused, otherwise the exact count expected.
    std::optional<qint64> micros;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of IsoParseCase. It makes a failing case show its text instead of raw bytes.
void PrintTo(const IsoParseCase &c, std::ostream *os)
{
    *os << '"' << c.text << '"';
}

class InstantIsoParse : public ::testing::TestWithParam<IsoParseCase>
{};

// Runs once per table entry. The text is decoded as UTF-8 because one entry holds digits outside
// ASCII, which must be refused although they are digits in Unicode.
TEST_P(InstantIsoParse, ParsesOrRefuses)
{
    const IsoParseCase &c = GetParam();
    const auto parsed = Instant::parseIso(QString::fromUtf8(c.text));
    // Has to be fatal: if a valid text were refused, the dereference below would read an empty
    // optional.
    ASSERT_EQ(parsed.has_value(), c.micros.has_value());
    if (c.micros) {
        EXPECT_EQ(parsed->micros(), *c.micros);
    }
}

// A local time minus its offset gives UTC: 23:30 at +03:30 is 20:00Z, and midnight at -05:00 is
// 05:00Z on the same day. The separator may be T or a space, Z may be lower case, and the colon in
// the offset is optional, but a zone is required. Calendar rules are enforced: 29 February exists
// in 2000 and 2024, not in 1900 or 2023. Hour 24, second 60 and surrounding spaces are refused.
INSTANTIATE_TEST_SUITE_P(
    Table,
    InstantIsoParse,
    ::testing::Values(IsoParseCase{"1970-01-01T00:00:00Z", 0},
                      IsoParseCase{"2024-02-29T12:34:56Z", 1709210096000000},
                      IsoParseCase{"2024-02-29T12:34:56z", 1709210096000000},
                      IsoParseCase{"2024-02-29 12:34:56Z", 1709210096000000},
                      IsoParseCase{"2024-02-29T23:30:00+03:30", 1709236800000000},
                      IsoParseCase{"2024-02-29T23:30:00+0330", 1709236800000000},
                      IsoParseCase{"2000-02-29T00:00:00-05:00", 951800400000000},
                      IsoParseCase{"1900-03-01T00:00:00Z", -2203891200000000},
                      IsoParseCase{"1969-12-31T23:59:59.999999Z", -1},
                      IsoParseCase{"1960-06-15T08:00:00.5Z", -301247999500000},
                      IsoParseCase{"0001-01-01T00:00:00Z", -62135596800000000},
                      IsoParseCase{"9999-12-31T23:59:59.999999Z", 253402300799999999},
                      // Fraction digits: 1 to 9, truncated (never rounded) to microseconds.
                      IsoParseCase{"1970-01-01T00:00:00.1Z", 100000},
                      IsoParseCase{"1970-01-01T00:00:00.123Z", 123000},
                      IsoParseCase{"1970-01-01T00:00:00.123456Z", 123456},
                      IsoParseCase{"1970-01-01T00:00:00.1234569Z", 123456},
                      IsoParseCase{"1970-01-01T00:00:00.999999999Z", 999999},
                      IsoParseCase{"1970-01-01T00:00:00.1234567891Z", std::nullopt},
                      IsoParseCase{"1970-01-01T00:00:00.Z", std::nullopt},
                      // Malformed or out of range.
                      IsoParseCase{"", std::nullopt},
                      IsoParseCase{"2024-02-29", std::nullopt},
                      IsoParseCase{"2024-02-29T12:34:56", std::nullopt},
                      IsoParseCase{"2024-02-29T12:34Z", std::nullopt},
                      IsoParseCase{"2023-02-29T00:00:00Z", std::nullopt},
                      IsoParseCase{"1900-02-29T00:00:00Z", std::nullopt},
                      IsoParseCase{"2024-04-31T00:00:00Z", std::nullopt},
                      IsoParseCase{"2024-13-01T00:00:00Z", std::nullopt},
                      IsoParseCase{"2024-00-10T00:00:00Z", std::nullopt},
                      IsoParseCase{"2024-01-00T00:00:00Z", std::nullopt},
                      IsoParseCase{"2024-01-01T24:00:00Z", std::nullopt},
                      IsoParseCase{"2024-01-01T23:60:00Z", std::nullopt},
                      IsoParseCase{"2024-01-01T23:59:60Z", std::nullopt},
                      IsoParseCase{"2024-01-01X00:00:00Z", std::nullopt},
                      IsoParseCase{"2024-01-01T00:00:00+3:30", std::nullopt},
                      IsoParseCase{"2024-01-01T00:00:00+03:3", std::nullopt},
                      IsoParseCase{"2024-01-01T00:00:00+24:00", std::nullopt},
                      IsoParseCase{"2024-01-01T00:00:00+03:60", std::nullopt},
                      IsoParseCase{"2024-01-01T00:00:00Z ", std::nullopt},
                      IsoParseCase{" 2024-01-01T00:00:00Z", std::nullopt},
                      IsoParseCase{"2024-1-01T00:00:00Z", std::nullopt},
                      IsoParseCase{"۲۰۲۴-01-01T00:00:00Z", std::nullopt},
                      IsoParseCase{"2024-01-01T00:00:00ZZ", std::nullopt}));

// Kept apart from the parse cases because printing has one fixed form, while several texts can
// parse to the same instant.
struct IsoPrintCase
{
    qint64 micros;
    const char *text;
};

// A fraction is printed with all six digits or left out entirely: 120000 microseconds past the
// second gives .120000, not .12. The first and last rows before the epoch matter because the
// fraction still counts forward, so -1 is .999999 of the second before 1970.
TEST(InstantIso, PrintsUtcWithMicrosecondsOnlyWhenNotWhole)
{
    const IsoPrintCase cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {1709210096000000, "2024-02-29T12:34:56Z"},
        {1709210096000001, "2024-02-29T12:34:56.000001Z"},
        {1709210096120000, "2024-02-29T12:34:56.120000Z"},
        {-1, "1969-12-31T23:59:59.999999Z"},
        {-2203891200000000, "1900-03-01T00:00:00Z"},
        {-301247999500000, "1960-06-15T08:00:00.500000Z"},
        {-62135596800000000, "0001-01-01T00:00:00Z"},
        {253402300799999999, "9999-12-31T23:59:59.999999Z"},
    };
    for (const IsoPrintCase &c : cases) {
        SCOPED_TRACE(c.text);
        const Instant instant = Instant::fromMicros(c.micros);
        EXPECT_EQ(instant.toIso(), QString::fromLatin1(c.text));
        // Compares an optional with a value, so a refused text fails here as well.
        EXPECT_EQ(Instant::parseIso(instant.toIso()), instant);
    }
}

// Plain integer division would round toward zero and turn -1 microsecond into second 0, which lies
// after the instant. Flooring gives -1, while the exact multiple -1000000 must stay at -1 and not
// slip to -2.
TEST(InstantConversion, UnixSecondsAndMillisFloorTowardThePast)
{
    EXPECT_EQ(Instant::fromMicros(-1).toUnixSeconds(), -1);
    EXPECT_EQ(Instant::fromMicros(-1).toMillis(), -1);
    EXPECT_EQ(Instant::fromMicros(1999999).toUnixSeconds(), 1);
    EXPECT_EQ(Instant::fromMicros(-1000000).toUnixSeconds(), -1);
    EXPECT_EQ(Instant::fromUnixSeconds(-5).micros(), -5000000);
    EXPECT_EQ(Instant::fromMillis(1500).micros(), 1500000);
}

TEST(InstantConversion, QDateTimeRoundTripKeepsMilliseconds)
{
    // The last three digits, 456, are below the millisecond resolution of QDateTime, so the way
    // back yields 123000 microseconds in place of 123456.
    const Instant instant = Instant::fromMicros(1709210096123456);
    const QDateTime utc = instant.toDateTime();
    EXPECT_EQ(utc.timeSpec(), Qt::UTC);
    EXPECT_EQ(utc.toMSecsSinceEpoch(), 1709210096123);
    EXPECT_EQ(Instant::fromDateTime(utc), Instant::fromMicros(1709210096123000));

    // The same instant seen from another zone: 16:04:56 at +03:30 is 12:34:56 UTC. The conversion
    // must use the zone of the QDateTime and not just its clock reading.
    const QDateTime tehran(QDate(2024, 2, 29), QTime(16, 4, 56), QTimeZone("Asia/Tehran"));
    EXPECT_EQ(Instant::fromDateTime(tehran), Instant::fromUnixSeconds(1709210096));
    // A default QDateTime is invalid and converts to no instant, not to the epoch.
    EXPECT_EQ(Instant::fromDateTime(QDateTime()), std::nullopt);
    EXPECT_EQ(Instant::fromMicros(-1).toDateTime().toMSecsSinceEpoch(), -1);
}

TEST(InstantArithmetic, DurationsAndOrdering)
{
    using namespace std::chrono_literals;
    Instant a = Instant::fromUnixSeconds(100);
    const Instant b = a + 1500ms;
    EXPECT_EQ(b.micros(), 101500000);
    EXPECT_EQ(b - a, Duration(1500000));
    EXPECT_EQ(a - b, Duration(-1500000));
    EXPECT_EQ(b - 1500ms, a);
    EXPECT_LT(a, b);
    // Moves a from 100 s to 102 s, past b at 101.5 s, so the ordering flips.
    a += 2s;
    EXPECT_GT(a, b);
    a -= 1us;
    EXPECT_EQ(a.micros(), 101999999);
}

}  // namespace
}  // namespace navira
