/*
 * Checks the plain server-time functions, which take the zone, the clock and the clock offset from
 * one shared ServerTime. The fixture installs an instance set to Tehran before a test runs, so a
 * test first configures the zone or the offset and then reads the result. Most expectations are
 * UTC texts, which keeps the zone arithmetic under test out of the expected side.
 */
#include "core/time/server_time.h"
#include "core/time/time_errors.h"
#include "core/time/time_texts.h"
#include "time_test_support.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

using namespace std::chrono_literals;
using time_test::at;
using time_test::isoList;

class ServerTimeTest : public time_test::ServerTimeFixture
{};

TEST_F(ServerTimeTest, UnknownZoneIsRefusedAndKeepsThePreviousOne)
{
    configureServerTime(QStringLiteral("Europe/Berlin"));
    // A refused name must leave the shared zone as it was, so the reads below still see Berlin.
    // The offset is 3600 because the fixture's clock stands at 20 March 2025, before Berlin's
    // summer time begins.
    EXPECT_THROW(configureServerTime(QStringLiteral("Atlantis/Capital")), UnknownTimeZoneException);
    EXPECT_THROW(configureServerTime(QString()), UnknownTimeZoneException);
    EXPECT_THROW(configureServerTime(QStringLiteral("Nowhere")), UnknownTimeZoneException);
    EXPECT_EQ(ServerTime::process().zoneName(), QStringLiteral("Europe/Berlin"));
    EXPECT_EQ(serverNow().offsetFromUtc(), 3600);

    configureServerTime(QStringLiteral("Asia/Calcutta"));
    EXPECT_EQ(serverNow().offsetFromUtc(), 5 * 3600 + 1800);

    configureServerTime(QStringLiteral("UTC"));
    EXPECT_EQ(ServerTime::process().zoneName(), QStringLiteral("UTC"));
    EXPECT_TRUE(serverNow().isUtc());
}

TEST_F(ServerTimeTest, ServerNowIsTheWorkstationClockInTheServerZone)
{
    // 20:30 UTC plus 3:30 is exactly 00:00 on 21 March in Tehran, so a date taken from UTC would
    // be a day behind.
    clock.set(at("2025-03-20T20:30:00Z"));
    const ZonedDateTime now = serverNow();
    EXPECT_EQ(now.instant(), at("2025-03-20T20:30:00Z"));
    EXPECT_EQ(now.date(), QDate(2025, 3, 21));
    EXPECT_EQ(now.hour(), 0);
    EXPECT_EQ(now.offsetFromUtc(), 3 * 3600 + 1800);
    EXPECT_EQ(syncedServerNow(), now);
}

TEST_F(ServerTimeTest, SyncedServerNowAddsTheOffsetAndChangesAreAnnounced)
{
    std::vector<Duration> announced;
    // Declared after the vector, so it is destroyed first and the connection ends before the
    // vector the lambda writes to is gone.
    QObject context;
    QObject::connect(&serverClockOffsetListenable(),
                     &ServerTime::serverClockOffsetChanged,
                     &context,
                     [&](Duration offset) { announced.push_back(offset); });

    const Duration offsets[] = {-1500ms, 90s, Duration(1)};
    for (const Duration offset : offsets) {
        SCOPED_TRACE(offset.count());
        EXPECT_EQ(configureServerClock(offset), offset);
        // The manual clock stands still between the two calls, so the difference is the offset to
        // the microsecond.
        EXPECT_EQ(syncedServerNow() - serverNow(), offset);
        EXPECT_EQ(syncedServerNow().zone(), serverNow().zone());
    }
    configureServerClock(Duration(1));  // unchanged: no announcement
    configureServerClock(Duration::zero());
    EXPECT_EQ(announced, (std::vector<Duration>{-1500ms, 90s, Duration(1), Duration::zero()}));
}

TEST_F(ServerTimeTest, InServerZoneOrANamedZone)
{
    // Tehran is still at +04:30 here, so this is the first of that evening's two 23:30 readings.
    const Instant instant = at("2021-09-21T19:00:00Z");
    EXPECT_EQ(inServerZone(instant).hour(), 23);
    EXPECT_EQ(inServerZone(instant).offsetFromUtc(), 4 * 3600 + 1800);
    EXPECT_TRUE(inServerZone(instant, QStringLiteral("UTC")).isUtc());
    EXPECT_EQ(inServerZone(instant, QStringLiteral("America/New_York")).hour(), 15);
    EXPECT_THROW(inServerZone(instant, QStringLiteral("Nowhere")), UnknownTimeZoneException);
}

struct DateTimeCase
{
    std::vector<int> parts;  // year, then optional month, day, hour, minute, second, ms
    const char *expected;
};

TEST_F(ServerTimeTest, ServerDateTimeFromWallParts)
{
    // A left-out month or day counts as 1 and a left-out clock part as 0, so {2025} is 1 January
    // 00:00 in Tehran, 20:30 UTC the day before. Parts past their range carry over: month 13 of
    // 2025 is January 2026. In the gap, 00:30 becomes 01:30 at +04:30, which is 21:00 UTC.
    const DateTimeCase cases[] = {
        {{2025}, "2024-12-31T20:30:00Z"},
        {{2025, 3, 21, 9, 15}, "2025-03-21T05:45:00Z"},
        {{2025, 3, 21, 9, 15, 30, 250}, "2025-03-21T05:45:30.250000Z"},
        {{2025, 13, 1}, "2025-12-31T20:30:00Z"},
        {{2025, 3, 32}, "2025-03-31T20:30:00Z"},
        // Gap: moved forward by the length of the gap; overlap: the earlier reading.
        {{2021, 3, 22, 0, 30}, "2021-03-21T21:00:00Z"},
        {{2021, 9, 21, 23, 30}, "2021-09-21T19:00:00Z"},
    };
    for (const DateTimeCase &c : cases) {
        SCOPED_TRACE(c.expected);
        const auto p = [&](std::size_t i, int fallback) {
            return i < c.parts.size() ? c.parts[i] : fallback;
        };
        const ZonedDateTime value
            = serverDateTime(p(0, 0), p(1, 1), p(2, 1), p(3, 0), p(4, 0), p(5, 0), p(6, 0));
        EXPECT_EQ(value.instant().toIso(), QString::fromLatin1(c.expected));
        EXPECT_EQ(value.zone(), ServerTime::process().zone());
    }
}

struct ServerMidnightCase
{
    const char *zone;
    QDate date;
    const char *expected;
};

TEST_F(ServerTimeTest, ServerMidnightIsTheFirstExistingMinuteOfTheDay)
{
    // A day need not start at 00:00. In Sao Paulo 4 November 2018 began at 01:00 at -02:00, which
    // is 03:00 UTC. For Apia the answer is 31 December 00:00 at +14:00, 10:00 UTC on the 30th.
    const ServerMidnightCase cases[] = {
        {"Asia/Tehran", QDate(2025, 3, 21), "2025-03-20T20:30:00Z"},
        {"Asia/Tehran", QDate(2021, 3, 22), "2021-03-21T20:30:00Z"},
        {"Asia/Tehran", QDate(2021, 9, 22), "2021-09-21T20:30:00Z"},
        {"America/Sao_Paulo", QDate(2018, 11, 4), "2018-11-04T03:00:00Z"},
        // Samoa skipped 30 December 2011 entirely: the next day's first minute.
        {"Pacific/Apia", QDate(2011, 12, 30), "2011-12-30T10:00:00Z"},
        {"UTC", QDate(2024, 2, 29), "2024-02-29T00:00:00Z"},
    };
    for (const ServerMidnightCase &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.date.toString(Qt::ISODate).toStdString());
        // serverMidnight takes no zone, so the shared one has to be set before the call.
        configureServerTime(QString::fromLatin1(c.zone));
        const ZonedDateTime midnight = serverMidnight(c.date);
        EXPECT_EQ(midnight.instant().toIso(), QString::fromLatin1(c.expected));
        EXPECT_EQ(midnight.zone(), ServerTime::process().zone());
    }
    try {
        serverMidnight(QDate());
        FAIL() << "expected TimeFormatException";
    } catch (const TimeFormatException &e) {
        EXPECT_EQ(e.message(), time_texts::kDateMissingInZone);
    }
}

TEST_F(ServerTimeTest, ServerClockCandidatesIgnoreSecondsAndResolveStrictly)
{
    const QString tehran = QStringLiteral("Asia/Tehran");
    EXPECT_EQ(isoList(serverClockCandidates(QDate(2021, 9, 21), QTime(23, 30, 45), tehran)),
              isoList({"2021-09-21T19:00:00Z", "2021-09-21T20:00:00Z"}));
    // Strict means no candidate in the gap, whereas serverDateTime moves the same 00:30 forward.
    EXPECT_TRUE(serverClockCandidates(QDate(2021, 3, 22), QTime(0, 30), tehran).empty());
    // The value is marked UTC, but only its date and clock fields count: 09:15 is read in the
    // named zone, and the 59 seconds are dropped.
    const QDateTime wall(QDate(2025, 3, 21), QTime(9, 15, 59), Qt::UTC);
    EXPECT_EQ(isoList(serverClockCandidates(wall, tehran)), isoList({"2025-03-21T05:45:00Z"}));
    EXPECT_EQ(isoList(serverClockCandidates(wall, QStringLiteral("UTC"))),
              isoList({"2025-03-21T09:15:00Z"}));
    EXPECT_THROW(serverClockCandidates(wall, QStringLiteral("Nowhere/Land")),
                 UnknownTimeZoneException);
    // An empty name throws here too, while zonedClockCandidates falls back to Tehran for it.
    EXPECT_THROW(serverClockCandidates(wall, QString()), UnknownTimeZoneException);
}

}  // namespace
}  // namespace navira
