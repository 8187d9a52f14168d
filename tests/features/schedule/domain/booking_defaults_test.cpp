/*
 * Pins down how a JSON text of booking defaults becomes a map keyed by therapist id, and how
 * holiday occurrences fold into one entry per day. The parsing tests tell apart three outcomes: an
 * element that is skipped, a value that is dropped or replaced by a default while its object
 * survives, and a payload that throws json::JsonError. Every test builds its own input, so no
 * state passes between them.
 */
#include "features/appointments/domain/booking_defaults.h"

#include "foundation/json/json.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

TEST(BookingDefaultsTest, ParsesAndKeysByTrimmedTherapist)
{
    const BookingDefaultsMap defaults = parseBookingDefaults(QStringLiteral(R"([
        {"therapist_profile_id":" t1 ","default_session_length_min":50.4,
         "allowed_appointment_types":[" IN_PERSON ",3],
         "price_snapshots":[{"type":"IN_PERSON","price":400000},{"type":" ONLINE ","price":1.5},
                            {"type":"IN_PERSON","price":450000},{"type":"  ","price":1},
                            {"type":"X"},"junk"]},
        {"therapist_profile_id":"t2","default_session_length_min":50.5},
        {"therapist_profile_id":"t3"},
        {"therapist_profile_id":"t4","default_session_length_min":0},
        {"therapist_profile_id":"   ","default_session_length_min":30},
        {"default_session_length_min":30},
        {"therapist_profile_id":"t2","default_session_length_min":20},
        7
    ])"));
    // Eight elements leave four keys: the blank id, the absent id and the bare 7 are skipped, and
    // the second t2 shares a key with the first.
    ASSERT_EQ(defaults.size(), 4u);
    const TherapistBookingDefaults &t1 = defaults.at(QStringLiteral("t1"));
    EXPECT_EQ(t1.defaultSessionLengthMin, 50);
    // IN_PERSON is priced twice and the later 450000 wins over 400000.
    EXPECT_EQ(t1.priceFor(QStringLiteral("IN_PERSON")), 450000);
    EXPECT_EQ(t1.priceFor(QStringLiteral("ONLINE")), 2);
    EXPECT_EQ(t1.priceFor(QStringLiteral("X")), std::nullopt);
    // Of six snapshots, the blank type, the one without a price and the bare string leave nothing
    // behind, and the two IN_PERSON entries share one key.
    EXPECT_EQ(t1.priceByType.size(), 2u);
    // A later object for the same therapist replaces the earlier one.
    EXPECT_EQ(defaults.at(QStringLiteral("t2")).defaultSessionLengthMin, 20);
    EXPECT_EQ(defaults.at(QStringLiteral("t3")).defaultSessionLengthMin, 45);
    // An explicit 0 is kept; the default of 45 stands in for an absent length, as for t3.
    EXPECT_EQ(defaults.at(QStringLiteral("t4")).defaultSessionLengthMin, 0);
}

TEST(BookingDefaultsTest, RoundsHalfAwayFromZero)
{
    const auto defaults = parseBookingDefaults(
        QStringLiteral(R"([{"therapist_profile_id":"t","default_session_length_min":50.5}])"));
    // Rounding half to even would give 50 here, so 50.5 tells the two rules apart.
    EXPECT_EQ(defaults.at(QStringLiteral("t")).defaultSessionLengthMin, 51);
}

TEST(BookingDefaultsTest, NumbersBeyondAnyLengthOrPriceAreUnreadable)
{
    // 1e300 and -9.3e18 both lie outside qint64, whose lower end is about -9.22e18. The length
    // falls back to the default and the two prices vanish, without costing the valid price C.
    const auto defaults = parseBookingDefaults(QStringLiteral(
        R"([{"therapist_profile_id":"t","default_session_length_min":1e300,)"
        R"("price_snapshots":[{"type":"A","price":1e300},{"type":"B","price":-9.3e18},)"
        R"({"type":"C","price":250000}]}])"));
    const TherapistBookingDefaults &t = defaults.at(QStringLiteral("t"));
    EXPECT_EQ(t.defaultSessionLengthMin, kDefaultSessionLengthMin);
    EXPECT_EQ(t.priceByType, (std::map<QString, qint64>{{QStringLiteral("C"), 250000}}));
}

TEST(BookingDefaultsTest, EmptyAndMalformedPayloads)
{
    EXPECT_TRUE(parseBookingDefaults(std::nullopt).empty());
    EXPECT_TRUE(parseBookingDefaults(QStringLiteral(" \n")).empty());
    EXPECT_TRUE(parseBookingDefaults(QStringLiteral(R"({"therapist_profile_id":"t"})")).empty());
    // A wrong type in a known field fails the whole payload, whereas an absent id merely skips its
    // object.
    const char *failing[] = {
        "[{",
        R"([{"therapist_profile_id":5}])",
        R"([{"therapist_profile_id":"t","allowed_appointment_types":"IN_PERSON"}])",
        R"([{"therapist_profile_id":"t","price_snapshots":{}}])",
        R"([{"therapist_profile_id":"t","price_snapshots":[{"type":"A","price":"10"}]}])",
        R"([{"therapist_profile_id":"t","price_snapshots":[{"type":1,"price":10}]}])",
        R"([{"therapist_profile_id":"t","default_session_length_min":"45"}])",
    };
    for (const char *payload : failing)
        EXPECT_THROW(parseBookingDefaults(QString::fromUtf8(payload)), json::JsonError) << payload;
}

TEST(DayClosuresTest, FoldsOccurrencesPerDay)
{
    const QDate nowruz(2026, 3, 21);
    const QDate halfDay(2026, 3, 25);
    const QDate mixed(2026, 4, 1);
    const std::vector<HolidayOccurrence> occurrences = {
        {nowruz, QStringLiteral(" نوروز "), true},
        {halfDay, QStringLiteral("نیم‌روز"), false},
        {halfDay, QStringLiteral("دیگر"), false},
        {mixed, QStringLiteral("جشن"), false},
        {mixed, QString(), true},
        {mixed, QStringLiteral("دوم"), true},
    };
    const auto closures = foldDayClosures(occurrences);
    ASSERT_EQ(closures.size(), 3u);
    EXPECT_EQ(closures.at(nowruz), (HolidayEntry{true, QStringLiteral("نوروز"), false}));
    EXPECT_EQ(closures.at(halfDay), (HolidayEntry{false, QStringLiteral("نیم‌روز"), true}));
    // One full closure outweighs the partial one on the same day. The label comes from the first
    // full closure, whose name is empty, so the generic word is used and neither of the named
    // occurrences supplies it.
    EXPECT_EQ(closures.at(mixed), (HolidayEntry{true, QStringLiteral("تعطیل"), false}));
    EXPECT_TRUE(foldDayClosures({}).empty());
}

}  // namespace
}  // namespace navira
