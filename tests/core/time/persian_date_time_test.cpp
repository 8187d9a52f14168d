/*
 * Pins the Jalali conversion, the Persian date and time texts and the relative ages to literal
 * results. The first tests pass plain calendar dates, where no time zone plays a part. Those on
 * the fixture format instants, which depend on the server zone: they expect Tehran until a test
 * configures another, and a zone or clock offset set halfway through must show in the very next
 * call.
 */
#include "core/time/persian_date_time.h"
#include "core/time/time_texts.h"
#include "time_test_support.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace navira {
namespace {

using namespace std::chrono_literals;
using time_test::at;

// The Gregorian day on which a Jalali year begins, the one fact from which the loop checks both
// sides of the new year.
struct YearStartCase
{
    int jalaliYear;
    QDate firstOfFarvardin;
};

// Pins the platform's Jalali arithmetic: 1399, 1403 and 1408 are leap years, so 1400, 1404 and
// 1409 start a day later in March than their predecessors would suggest.
TEST(JalaliCalendar, YearStartsFrom1399To1410)
{
    const YearStartCase cases[] = {
        {1399, QDate(2020, 3, 20)},
        {1400, QDate(2021, 3, 21)},
        {1401, QDate(2022, 3, 21)},
        {1402, QDate(2023, 3, 21)},
        {1403, QDate(2024, 3, 20)},
        {1404, QDate(2025, 3, 21)},
        {1405, QDate(2026, 3, 21)},
        {1406, QDate(2027, 3, 21)},
        {1407, QDate(2028, 3, 20)},
        {1408, QDate(2029, 3, 20)},
        {1409, QDate(2030, 3, 21)},
        {1410, QDate(2031, 3, 21)},
    };
    for (const YearStartCase &c : cases) {
        SCOPED_TRACE(c.jalaliYear);
        EXPECT_EQ(PersianDateTime::toJalali(c.firstOfFarvardin), (JalaliDate{c.jalaliYear, 1, 1}));
        // Only the year and month of the day before are checked in the loop, because its day is 29
        // or 30 depending on the leap year.
        const JalaliDate lastDay = PersianDateTime::toJalali(c.firstOfFarvardin.addDays(-1));
        EXPECT_EQ(lastDay.year, c.jalaliYear - 1);
        EXPECT_EQ(lastDay.month, 12);
    }
    // Esfand has 30 days exactly in the leap years.
    EXPECT_EQ(PersianDateTime::toJalali(QDate(2025, 3, 20)), (JalaliDate{1403, 12, 30}));
    EXPECT_EQ(PersianDateTime::toJalali(QDate(2026, 3, 20)), (JalaliDate{1404, 12, 29}));
}

struct CivilDateCase
{
    // May be null, which has to give an empty text and not a made-up date.
    QDate date;
    QString text;
};

TEST(JalaliCalendar, CalendarDateTexts)
{
    const CivilDateCase cases[] = {
        {QDate(2024, 3, 24), QStringLiteral("۱۴۰۳/۰۱/۰۵")},
        {QDate(2025, 3, 21), QStringLiteral("۱۴۰۴/۰۱/۰۱")},
        {QDate(2025, 3, 20), QStringLiteral("۱۴۰۳/۱۲/۳۰")},
        {QDate(2024, 10, 22), QStringLiteral("۱۴۰۳/۰۸/۰۱")},
        {QDate(), QString()},
    };
    for (const CivilDateCase &c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(PersianDateTime::jalaliDate(c.date), c.text);
    }
    // A Jalali year below 1000 keeps four digits.
    const QString early = PersianDateTime::jalaliDate(QDate(1000, 6, 1));
    // Four year digits, two slashes and two digits each for month and day make 10; a Persian digit
    // is a single QChar. The year is 379, so a zero is put in front.
    EXPECT_EQ(early.size(), 10);
    EXPECT_TRUE(early.startsWith(QStringLiteral("۰۳۷۹/"))) << early.toStdString();
}

// Names are matched exactly: a trailing space or a capital letter is refused, not tidied up.
TEST(ScheduleCalendarSystemNames, RoundTripAndRefuseOthers)
{
    for (const auto system : {ScheduleCalendarSystem::jalali, ScheduleCalendarSystem::gregorian}) {
        EXPECT_EQ(scheduleCalendarSystemFromName(scheduleCalendarSystemName(system)), system);
    }
    // The round trip alone would also pass if both directions agreed on another spelling, so the
    // text itself is pinned.
    EXPECT_EQ(scheduleCalendarSystemName(ScheduleCalendarSystem::jalali), QStringLiteral("jalali"));
    EXPECT_EQ(scheduleCalendarSystemFromName(u"jalali "), std::nullopt);
    EXPECT_EQ(scheduleCalendarSystemFromName(u"Gregorian"), std::nullopt);
}

class PersianDateTimeTest : public time_test::ServerTimeFixture
{};

TEST_F(PersianDateTimeTest, InstantsAreShownInTheServerZoneAndCivilValuesAsTheyStand)
{
    // 21:00 UTC on 20 March is already 21 March (1 Farvardin 1404) in Tehran.
    const Instant instant = at("2025-03-20T21:00:00Z");
    const QDateTime utcValue = instant.toDateTime();
    EXPECT_EQ(PersianDateTime::jalaliDate(instant), QStringLiteral("۱۴۰۴/۰۱/۰۱"));
    EXPECT_EQ(PersianDateTime::jalaliDate(utcValue), QStringLiteral("۱۴۰۴/۰۱/۰۱"));
    // With true the value's own date fields are used without conversion: 20 March in UTC, hence 30
    // Esfand 1403.
    EXPECT_EQ(PersianDateTime::jalaliDate(utcValue, true), QStringLiteral("۱۴۰۳/۱۲/۳۰"));

    // The same instant reads 17:00 on 20 March in New York. Without the flag the source zone makes
    // no difference, and the result is Tehran's date again.
    const QDateTime newYorkValue = utcValue.toTimeZone(QTimeZone("America/New_York"));
    EXPECT_EQ(PersianDateTime::jalaliDate(newYorkValue), QStringLiteral("۱۴۰۴/۰۱/۰۱"));
    EXPECT_EQ(PersianDateTime::jalaliDate(newYorkValue, true), QStringLiteral("۱۴۰۳/۱۲/۳۰"));

    const ZonedDateTime zoned(instant, QTimeZone::utc());
    EXPECT_EQ(PersianDateTime::jalaliDate(zoned), QStringLiteral("۱۴۰۴/۰۱/۰۱"));
    EXPECT_EQ(PersianDateTime::jalaliDate(zoned, true), QStringLiteral("۱۴۰۳/۱۲/۳۰"));

    // The instant from above now falls on the 20th, so the zone is looked up at each call and not
    // kept from an earlier one.
    configureServerTime(QStringLiteral("UTC"));
    EXPECT_EQ(PersianDateTime::jalaliDate(instant), QStringLiteral("۱۴۰۳/۱۲/۳۰"));
    EXPECT_EQ(PersianDateTime::jalaliDate(QDateTime()), QString());
}

TEST_F(PersianDateTimeTest, TimesAndDateTimes)
{
    // 05:45 UTC plus Tehran's 3:30 is 09:15.
    const Instant morning = at("2025-03-21T05:45:00Z");
    EXPECT_EQ(PersianDateTime::timeHm(morning), QStringLiteral("۰۹:۱۵"));
    EXPECT_EQ(PersianDateTime::jalaliDateTime(morning), QStringLiteral("۱۴۰۴/۰۱/۰۱ ۰۹:۱۵"));
    // U+2066 and U+2069 open and close a left-to-right isolate, which keeps date and time in this
    // order inside right-to-left text.
    EXPECT_EQ(PersianDateTime::jalaliDateTimeIsolated(morning),
              QStringLiteral("\u2066۱۴۰۴/۰۱/۰۱ - ۰۹:۱۵\u2069"));

    // The second 23:30 of the night daylight saving ended.
    const Instant secondReading = at("2021-09-21T20:00:00Z");
    // 19:00 UTC had already read 23:30 at +04:30, so the time alone would be ambiguous and the
    // offset is added to it.
    EXPECT_EQ(PersianDateTime::timeHm(secondReading),
              QStringLiteral("\u2066۲۳:۳۰ UTC+03:30\u2069"));
    // The time brings its own isolate into the outer one, hence the two closing marks at the end.
    EXPECT_EQ(PersianDateTime::jalaliDateTimeIsolated(secondReading),
              QStringLiteral("\u2066۱۴۰۰/۰۶/۳۰ - \u2066۲۳:۳۰ UTC+03:30\u2069\u2069"));
}

struct AgeCase
{
    // Negative for an instant in the future, which is shown as just now.
    Duration ago;
    QString text;
};

TEST_F(PersianDateTimeTest, RelativeAgeAtEachBoundary)
{
    const QString justNow = time_texts::kJustNow;
    // Pinned before the table uses it, since the rows would otherwise compare the constant with
    // itself; the text contains a zero-width non-joiner.
    ASSERT_EQ(justNow, QStringLiteral("هم\u200Cاکنون"));
    const AgeCase cases[] = {
        {-5min, justNow},
        {0s, justNow},
        {59s, justNow},
        {59s + 999999us, justNow},
        {60s, QStringLiteral("۱ دقیقه پیش")},
        {59min + 59s, QStringLiteral("۵۹ دقیقه پیش")},
        {60min, QStringLiteral("۱ ساعت پیش")},
        {23h + 59min, QStringLiteral("۲۳ ساعت پیش")},
        {24h - 1us, QStringLiteral("۲۳ ساعت پیش")},
        {24h, QStringLiteral("۱ روز پیش")},
        {24h * 45 + 5h, QStringLiteral("۴۵ روز پیش")},
    };
    for (const AgeCase &c : cases) {
        SCOPED_TRACE(c.ago.count());
        // Ages are cut off, not rounded: one microsecond short of 24 hours is still 23 hours. Days
        // are the largest unit here, so 45 days and 5 hours stay 45 days.
        EXPECT_EQ(PersianDateTime::relativeAge(clock.now() - c.ago), c.text);
    }
    // The age is taken against the workstation clock, not the server-corrected one.
    configureServerClock(10min);
    // With the 10 minutes added the age would be 10 minutes 30 seconds and no longer read as just
    // now.
    EXPECT_EQ(PersianDateTime::relativeAge(clock.now() - 30s), justNow);
}

}  // namespace
}  // namespace navira
