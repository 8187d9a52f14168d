/*
 * Compares utcIsoText with the exact UTC text expected for instants at, after and before the
 * epoch, built from seconds, millis, micros and parsed text.
 */
#include "core/db/utc_iso_text.h"

#include <gtest/gtest.h>

namespace navira::db {
namespace {

TEST(UtcIsoTextTest, AlwaysCarriesMillisecondsOrMicroseconds)
{
    // Microseconds widen the fraction to six digits, as in .250001; otherwise three remain, even
    // when zero. Minus one microsecond borrows from 1970 and gives 23:59:59.999999.
    const std::pair<Instant, const char *> cases[] = {
        {Instant::fromUnixSeconds(0), "1970-01-01T00:00:00.000Z"},
        {Instant::fromUnixSeconds(1'772'343'000), "2026-03-01T05:30:00.000Z"},
        {Instant::fromMillis(1'772'343'000'250), "2026-03-01T05:30:00.250Z"},
        {Instant::fromMicros(1'772'343'000'250'001), "2026-03-01T05:30:00.250001Z"},
        {Instant::fromUnixSeconds(-1), "1969-12-31T23:59:59.000Z"},
        {Instant::fromMicros(-1), "1969-12-31T23:59:59.999999Z"},
        {*Instant::parseIso(u"2024-02-29T23:59:59Z"), "2024-02-29T23:59:59.000Z"},
    };
    for (const auto &[instant, expected] : cases)
        EXPECT_EQ(utcIsoText(instant), QString::fromLatin1(expected)) << expected;
}

}  // namespace
}  // namespace navira::db
