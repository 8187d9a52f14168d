#include "core/time/zoned_date_time.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <vector>

namespace navira {
namespace {

Instant utc(const char *iso)
{
    return Instant::fromMillis(
        QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch());
}

// The kept stretch must never carry an offset over a transition: each reading, in any order,
// equals the zone's own rules at that instant. The instants sit on both sides of transitions
// (the first and the last microsecond of an offset), far from any, and go back in time too.
TEST(ZoneOffsetSpan, EveryReadingEqualsTheZonesRules)
{
    const std::vector<const char *> zones{"Asia/Tehran", "Europe/Berlin", "America/New_York"};
    std::vector<Instant> instants;
    for (const char *iso : {"2021-03-21T20:29:59.999Z",
                            "2021-03-21T20:30:00Z",
                            "2021-09-21T19:29:59.999Z",
                            "2021-09-21T19:30:00Z",
                            "2022-09-21T19:30:00Z",
                            "2026-03-29T00:59:59.999Z",
                            "2026-03-29T01:00:00Z",
                            "2026-10-25T00:59:59.999Z",
                            "2026-10-25T01:00:00Z",
                            "2026-03-08T06:59:59.999Z",
                            "2026-03-08T07:00:00Z",
                            "2041-07-01T10:00:00Z",
                            "1995-01-01T00:00:00Z"}) {
        instants.push_back(utc(iso));
    }
    // A microsecond before a transition's first millisecond still has the older offset.
    instants.push_back(utc("2026-03-29T01:00:00Z") - Duration(1));
    for (Instant t = utc("2026-03-01T00:00:00Z"); t < utc("2026-11-15T00:00:00Z");
         t = t + std::chrono::hours(7)) {
        instants.push_back(t);
    }
    const std::vector<Instant> forward = instants;
    instants.insert(instants.end(), forward.rbegin(), forward.rend());
    for (const char *name : zones) {
        const QTimeZone zone{QByteArray(name)};
        ASSERT_TRUE(zone.isValid()) << name;
        ZoneOffsetSpan span(zone);
        for (const Instant instant : instants) {
            EXPECT_EQ(span.offsetAt(instant), zoneOffsetAt(zone, instant))
                << name << " at " << instant.micros();
        }
    }
}

TEST(ZoneOffsetSpan, AFixedOrInvalidZoneReadsItsOneOffset)
{
    ZoneOffsetSpan utcSpan(QTimeZone::utc());
    ZoneOffsetSpan fixed{QTimeZone(3 * 3600 + 1800)};
    ZoneOffsetSpan invalid{QTimeZone(QByteArray("Nowhere/Never"))};
    for (const char *iso : {"2026-03-29T01:00:00Z", "1970-01-01T00:00:00Z"}) {
        EXPECT_EQ(utcSpan.offsetAt(utc(iso)), 0);
        EXPECT_EQ(fixed.offsetAt(utc(iso)), 3 * 3600 + 1800);
        EXPECT_EQ(invalid.offsetAt(utc(iso)), 0);
    }
}

}  // namespace
}  // namespace navira
