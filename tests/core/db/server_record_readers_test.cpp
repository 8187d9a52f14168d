/*
 * Pins how loosely typed server JSON is turned into local values: numbers, booleans, times of day,
 * dates, search text and record fields. Most readers answer unusable input with an empty optional,
 * while a text field of the wrong type throws. The larger cases are tables of input and expected
 * result, and a failing row prints its JSON. The date test depends on the process's time zone,
 * which a scoped guard sets first and puts back at the end.
 */
#include "core/db/server_rows/server_record.h"
#include "core/l10n/persian_search_normalizer.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdlib>
#include <ctime>

namespace navira::db {
namespace {

using json::Json;

// Pins the process's zone for zone-less dates and restores it afterwards.
class ScopedReaderZone
{
public:
    // The old value is read in the initialisers, before the body overwrites it. TZ belongs to the
    // whole process, so two guards must nest and not overlap across threads.
    explicit ScopedReaderZone(const char *zone)
        : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // The C library keeps its own copy of the zone rules; tzset() makes it read TZ again.
        tzset();
    }
    ~ScopedReaderZone()
    {
        // A variable that was unset is removed again instead of being set to an empty text, which
        // would be a different state.
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

// Fractional numbers round with halves away from zero: 12.5 gives 13 and -2.5 gives -3. Texts must
// be whole decimal numbers, with a sign and outer spaces allowed, so "12.5" and "1e3" give
// nothing. Values beyond 64 bits, as a number or as a text, give nothing instead of a clipped
// result.
TEST(ServerRecordReaders, IntishReadsNumbersAndDecimalTexts)
{
    const struct
    {
        Json value;
        std::optional<qint64> expected;
    } cases[] = {
        {12, 12},
        {"12", 12},
        {12.5, 13},
        {-2.5, -3},
        {"12.5", {}},
        {nullptr, {}},
        {true, {}},
        {" -7 ", -7},
        {"+3", 3},
        {"", {}},
        {"1e3", {}},
        {Json::array(), {}},
        {1.0e300, {}},
        {"99999999999999999999", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(serverIntish(c.value), c.expected) << c.value.dump();
}

// Any non-zero number counts as true, as 2 shows. Texts match whatever their case and outer
// spaces, but only in the listed forms: "yes" gives no answer, not false.
TEST(ServerRecordReaders, BoolishReadsLiteralsNumbersAndShortTexts)
{
    const struct
    {
        Json value;
        std::optional<bool> expected;
    } cases[] = {
        {true, true},
        {false, false},
        {0, false},
        {2, true},
        {0.0, false},
        {"T", true},
        {" true ", true},
        {"1", true},
        {"False", false},
        {"f", false},
        {"0", false},
        {"yes", {}},
        {"", {}},
        {nullptr, {}},
        {Json::object(), {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(serverBoolish(c.value), c.expected) << c.value.dump();
}

// Seconds are cut off and the hour is not padded, so "9:05" stays as it is.
TEST(ServerRecordReaders, TimeOfDayKeepsHoursAndMinutes)
{
    EXPECT_EQ(serverTimeOfDay("09:30:00"), QStringLiteral("09:30"));
    EXPECT_EQ(serverTimeOfDay("9:05"), QStringLiteral("9:05"));
    EXPECT_EQ(serverTimeOfDay("09:30"), QStringLiteral("09:30"));
    EXPECT_EQ(serverTimeOfDay(""), std::nullopt);
    EXPECT_EQ(serverTimeOfDay(930), std::nullopt);
    EXPECT_EQ(serverTimeOfDay(nullptr), std::nullopt);
}

// Local midnight on 1 March at +03:30 is 20:30 UTC on 28 February, so a bare date can fall on the
// previous UTC day. A day that does not exist, such as 30 February, is refused and does not roll
// over into March.
TEST(ServerRecordReaders, DatesWithAZoneAreThatInstantAndOthersAreLocalTime)
{
    // Tehran has kept +03:30 all year since 2023.
    ScopedReaderZone zone("Asia/Tehran");
    const auto at = [](const char *iso) {
        return Instant::parseIso(QString::fromLatin1(iso));
    };
    const struct
    {
        Json value;
        std::optional<Instant> expected;
    } cases[] = {
        {"2026-03-01T08:30:00Z", at("2026-03-01T08:30:00Z")},
        {"2026-03-01T12:00:00+03:30", at("2026-03-01T08:30:00Z")},
        {"2026-03-01T08:30:00.250Z", at("2026-03-01T08:30:00.250Z")},
        {"2026-03-01", at("2026-02-28T20:30:00Z")},
        {"2026-03-01T09:00:00", at("2026-03-01T05:30:00Z")},
        {"2026-03-01 09:00", at("2026-03-01T05:30:00Z")},
        {"2026-03-01T09:00:00.5", at("2026-03-01T05:30:00.5Z")},
        {"2026-02-30", std::nullopt},
        {"", std::nullopt},
        {"tomorrow", std::nullopt},
        {1772353800, std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(serverDate(c.value), c.expected) << c.value.dump();
}

// Empty and absent parts leave no extra space between the joined texts, and a list with nothing in
// it gives an empty text.
TEST(ServerRecordReaders, SearchTextJoinsTheNonEmptyTextsWithDigitVariants)
{
    EXPECT_EQ(
        serverSearchText(
            {QStringLiteral("سارا احمدی"), QString(), std::nullopt, QStringLiteral("09121234567")}),
        PersianSearchNormalizer::normalizeWithDigitVariants(
            QStringLiteral("سارا احمدی 09121234567")));
    EXPECT_EQ(serverSearchText({std::nullopt}), QString());
}

TEST(ServerRecordReaders, TextFieldsAreStrictAndAlternativesFollowMissingOrNull)
{
    const Json object{{"id", 42}, {"name", "x"}, {"first", nullptr}, {"second", "y"}};
    const ServerRecord record(object, "patients");
    EXPECT_EQ(record.text("name"), QStringLiteral("x"));
    EXPECT_EQ(record.text("absent"), std::nullopt);
    // pick() returns the name of the chosen key, not its value. A null counts as missing, so
    // "first" is passed over; when both keys hold a value, the earlier one wins.
    EXPECT_EQ(record.pick({"first", "second"}), "second");
    EXPECT_EQ(record.pick({"name", "second"}), "name");
    try {
        record.text("id");
        // Reached only if text() did not throw. FAIL() records the failure and returns from the
        // test.
        FAIL() << "a number in a text field must fail";
    } catch (const json::JsonError &error) {
        // The error names the record and the field, but its message must not repeat the value 42.
        EXPECT_EQ(error.field(), "patients.id");
        EXPECT_EQ(std::string(error.what()).find("42"), std::string::npos);
    }
    // Of the four elements only the two objects remain, the empty one included; the number and the
    // text are dropped without an error.
    EXPECT_EQ(serverListOfObjects(Json{1, Json::object(), "x", Json{{"a", 1}}}).size(), 2u);
    EXPECT_TRUE(serverListOfObjects(Json::object()).empty());
}

}  // namespace
}  // namespace navira::db
