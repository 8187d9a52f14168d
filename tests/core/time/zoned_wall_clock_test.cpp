/*
 * Checks the conversions between wall-clock readings in a named zone and instants, in both
 * directions, mostly through tables of cases. Wall time to instant can have no answer, one or two,
 * so the rows gather around the hours that Tehran and New York skipped or repeated in 2021. The
 * functions take the zone as an argument and no shared server time is installed. A name that is
 * not a zone falls back to Tehran instead of failing, and several tables hold a row for that.
 */
#include "core/time/zoned_wall_clock.h"
#include "core/time/time_errors.h"
#include "time_test_support.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace navira {
namespace {

using time_test::at;
using time_test::isoList;

// Asia/Tehran kept daylight saving until 2022: 2021-03-22 00:00-00:59 did not exist, and
// 2021-09-21 23:00-23:59 happened twice (+04:30, then +03:30).
const QString kTehran = QStringLiteral("Asia/Tehran");
// In 2021 New York skipped 02:00-02:59 on 14 March and repeated 01:00-01:59 on 7 November, first
// at -04:00, then at -05:00.
const QString kNewYork = QStringLiteral("America/New_York");

struct CandidateCase
{
    // May be a full ISO text, of which only the date part counts: the 10:00 UTC in the second row
    // has no effect on the result.
    const char *date;
    const char *time;
    QString zone;
    std::vector<const char *> expected;
};

TEST(ZonedClockCandidates, TableOfWallTimes)
{
    // The rows at a gap's edges pin its size: 23:59 and 01:00 around Tehran's missing hour are
    // 20:29 and 20:30 UTC, one minute apart. In the overlap 23:30 has two answers, 19:00 UTC at
    // +04:30 and 20:00 UTC at +03:30. Spaces around the time are ignored, but a missing leading
    // zero, as in 7:30, is refused.
    const CandidateCase cases[] = {
        {"2025-03-21", "00:00", kTehran, {"2025-03-20T20:30:00Z"}},
        {"2025-03-21T10:00:00Z", "09:15", kTehran, {"2025-03-21T05:45:00Z"}},
        {"2025-03-21", "  09:15 ", kTehran, {"2025-03-21T05:45:00Z"}},
        {"2024-02-29", "12:00", kTehran, {"2024-02-29T08:30:00Z"}},
        // Malformed or impossible dates and times.
        {"2025-02-30", "10:00", kTehran, {}},
        {"2025-13-01", "10:00", kTehran, {}},
        {"2025-1-05", "10:00", kTehran, {}},
        {"2025-00-10", "10:00", kTehran, {}},
        {"۲۰۲۵-۰۳-۲۱", "10:00", kTehran, {}},
        {"2025-03-21", "24:00", kTehran, {}},
        {"2025-03-21", "7:30", kTehran, {}},
        {"2025-03-21", "12:60", kTehran, {}},
        {"2025-03-21", "", kTehran, {}},
        // Spring-forward gap and its edges.
        {"2021-03-22", "00:00", kTehran, {}},
        {"2021-03-22", "00:30", kTehran, {}},
        {"2021-03-22", "00:59", kTehran, {}},
        {"2021-03-22", "01:00", kTehran, {"2021-03-21T20:30:00Z"}},
        {"2021-03-21", "23:59", kTehran, {"2021-03-21T20:29:00Z"}},
        // Fall-back overlap: both readings, earlier first.
        {"2021-09-21", "23:30", kTehran, {"2021-09-21T19:00:00Z", "2021-09-21T20:00:00Z"}},
        {"2021-09-21", "23:00", kTehran, {"2021-09-21T18:30:00Z", "2021-09-21T19:30:00Z"}},
        {"2021-09-21", "22:59", kTehran, {"2021-09-21T18:29:00Z"}},
        {"2021-09-22", "00:00", kTehran, {"2021-09-21T20:30:00Z"}},
        {"2021-03-14", "02:30", kNewYork, {}},
        {"2021-11-07", "01:30", kNewYork, {"2021-11-07T05:30:00Z", "2021-11-07T06:30:00Z"}},
        // Zone names: "UTC" is UTC; empty, unknown or untrimmed names behave as Asia/Tehran.
        {"2025-03-21", "00:00", QStringLiteral("UTC"), {"2025-03-21T00:00:00Z"}},
        {"2025-03-21", "00:00", QString(), {"2025-03-20T20:30:00Z"}},
        {"2025-03-21", "00:00", QStringLiteral("Mars/Olympus"), {"2025-03-20T20:30:00Z"}},
        {"2025-03-21", "00:00", QStringLiteral(" UTC"), {"2025-03-20T20:30:00Z"}},
        // Rule texts that are not names in the zone database do not count as zones.
        {"2025-03-21", "00:00", QStringLiteral("Nowhere"), {"2025-03-20T20:30:00Z"}},
        {"2025-03-21", "00:00", QStringLiteral("ABC+3"), {"2025-03-20T20:30:00Z"}},
        {"2025-03-21", "00:00", QStringLiteral("../../etc/passwd"), {"2025-03-20T20:30:00Z"}},
        // Older names that the database keeps as links are real zones.
        {"2025-03-21", "00:00", QStringLiteral("Asia/Calcutta"), {"2025-03-20T18:30:00Z"}},
        {"2025-07-01", "12:00", QStringLiteral("Europe/Berlin"), {"2025-07-01T10:00:00Z"}},
    };
    for (const CandidateCase &c : cases) {
        SCOPED_TRACE(std::string(c.date) + " " + c.time + " " + c.zone.toStdString());
        // One row writes its date in Persian digits, so Latin-1 decoding would garble the text
        // before the function could refuse it.
        const QString date = QString::fromUtf8(c.date);
        const QString time = QString::fromUtf8(c.time);
        const std::vector<Instant> found = zonedClockCandidates(date, time, c.zone);
        std::vector<QString> expected;
        // Converted by hand because isoList has no overload for a vector of C strings.
        for (const char *e : c.expected)
            expected.push_back(QString::fromLatin1(e));
        EXPECT_EQ(isoList(found), expected);

        // The composed instant must be the first candidate, so the earlier reading wins in an
        // overlap, and there is none where the candidates are empty.
        const std::optional<Instant> composed = composeZonedInstant(date, time, c.zone);
        if (c.expected.empty()) {
            EXPECT_EQ(composed, std::nullopt);
        } else {
            EXPECT_EQ(composed, at(c.expected.front()));
        }
    }
}

struct BoundaryCase
{
    const char *date;
    // Counted from 00:00 on the wall clock: 540 is 09:00, 1410 is 23:30, and 1440 is allowed as
    // the end of the date.
    int minuteOfDay;
    QString zone;
    // Changes the answer only where the wall time happens twice; the two rows at minute 540 agree.
    bool closing;
    const char *expected;  // nullptr: none
};

TEST(AvailabilityBoundary, TableOfWindowEdges)
{
    // A boundary in the gap lands on the first minute after it and does not keep its distance into
    // the gap: minute 30 on 22 March 2021 gives 01:00, 20:30 UTC, where serverDateTime would give
    // 01:30. In New York, minute 150 on 14 March becomes 03:00 at -04:00, 07:00 UTC. An unreadable
    // date gives no boundary, while an unknown zone still gives Tehran's.
    const BoundaryCase cases[] = {
        {"2025-03-21", 540, kTehran, false, "2025-03-21T05:30:00Z"},
        {"2025-03-21", 540, kTehran, true, "2025-03-21T05:30:00Z"},
        {"2025-03-21", 0, kTehran, false, "2025-03-20T20:30:00Z"},
        // 1440 is midnight at the end of the date.
        {"2025-03-21", 1440, kTehran, true, "2025-03-21T20:30:00Z"},
        // Opening inside the gap moves to the first minute after it.
        {"2021-03-22", 30, kTehran, false, "2021-03-21T20:30:00Z"},
        {"2021-03-22", 0, kTehran, true, "2021-03-21T20:30:00Z"},
        // Inside the overlap the window opens at the earlier and closes at the later reading.
        {"2021-09-21", 1410, kTehran, false, "2021-09-21T19:00:00Z"},
        {"2021-09-21", 1410, kTehran, true, "2021-09-21T20:00:00Z"},
        {"2021-11-07", 90, kNewYork, true, "2021-11-07T06:30:00Z"},
        {"2021-03-14", 150, kNewYork, false, "2021-03-14T07:00:00Z"},
        {"2025-03-21", 540, QStringLiteral("Nowhere/Zone"), false, "2025-03-21T05:30:00Z"},
        {"2025-03-21", 540, QStringLiteral("UTC"), false, "2025-03-21T09:00:00Z"},
        {"2025-02-30", 540, kTehran, false, nullptr},
        {"2025-3-21", 540, kTehran, false, nullptr},
        {"", 540, kTehran, false, nullptr},
    };
    for (const BoundaryCase &c : cases) {
        // The opening or closing word tells apart rows that share a date and minute.
        SCOPED_TRACE(std::string(c.date) + " minute " + std::to_string(c.minuteOfDay)
                     + (c.closing ? " closing" : " opening"));
        const std::optional<Instant> boundary
            = availabilityBoundary(QString::fromLatin1(c.date), c.minuteOfDay, c.zone, c.closing);
        if (!c.expected) {
            EXPECT_EQ(boundary, std::nullopt);
        } else {
            // Has to be an ASSERT, because the next line dereferences the optional.
            ASSERT_TRUE(boundary.has_value());
            EXPECT_EQ(boundary->toIso(), QString::fromLatin1(c.expected));
        }
    }
}

struct WallPartsCase
{
    const char *text;
    QString zone;
    std::optional<ZonedWallParts> expected;
};

TEST(ZonedWallParts, FromIsoTexts)
{
    // Seconds are cut off, never rounded: 20:29:59.999 UTC is 23:59 in Tehran, minute 1439, still
    // on the old date. 18:30 and 19:30 UTC on 21 September 2021 both give 23:00 and 1380, so the
    // parts alone cannot lead back to one instant. An offset in the text is honoured: 23:45 at
    // +03:30 is 20:15 UTC, minute 1215.
    const WallPartsCase cases[] = {
        {"2025-03-20T20:30:00Z", kTehran, ZonedWallParts{"2025-03-21", "00:00", 0}},
        {"2025-03-20T20:29:59.999Z", kTehran, ZonedWallParts{"2025-03-20", "23:59", 1439}},
        {"2025-03-20T23:45:00+03:30",
         QStringLiteral("UTC"),
         ZonedWallParts{"2025-03-20", "20:15", 1215}},
        {"2021-09-21T19:30:00Z", kTehran, ZonedWallParts{"2021-09-21", "23:00", 1380}},
        {"2021-09-21T18:30:00Z", kTehran, ZonedWallParts{"2021-09-21", "23:00", 1380}},
        {"2025-03-20T20:30:00Z", QString(), ZonedWallParts{"2025-03-21", "00:00", 0}},
        {"0900-01-01T00:00:00Z", QStringLiteral("UTC"), ZonedWallParts{"0900-01-01", "00:00", 0}},
        {"2025-03-20T20:30Z", kTehran, ZonedWallParts{"2025-03-21", "00:00", 0}},
        {"", kTehran, std::nullopt},
        {"not a date", kTehran, std::nullopt},
        {"12345", kTehran, std::nullopt},
        {"2025-02-30T00:00:00Z", kTehran, std::nullopt},
        {"2025-03-20T25:00:00Z", kTehran, std::nullopt},
        {"2025-03-20T20:30:00Q", kTehran, std::nullopt},
    };
    for (const WallPartsCase &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(zonedWallParts(QString::fromLatin1(c.text), c.zone), c.expected);
        // Must agree with minuteOfDay on the same input, and be empty whenever the parts are.
        const std::optional<int> minutes = zonedMinutes(QString::fromLatin1(c.text), c.zone);
        EXPECT_EQ(minutes, c.expected ? std::optional<int>(c.expected->minuteOfDay) : std::nullopt);
    }
}

TEST(ZonedWallParts, FromInstantsAndDateTimeValues)
{
    EXPECT_EQ(zonedWallParts(at("2025-03-20T20:30:00Z"), kTehran),
              (ZonedWallParts{"2025-03-21", "00:00", 0}));
    EXPECT_EQ(zonedMinutes(at("2025-03-21T05:45:00Z"), kTehran), 9 * 60 + 15);

    // The value's own zone decides the instant: 16:30 in New York at -04:00 is 20:30 UTC, midnight
    // in Tehran.
    const QDateTime newYork(QDate(2025, 3, 20), QTime(16, 30), QTimeZone("America/New_York"));
    EXPECT_EQ(zonedWallParts(newYork, kTehran), (ZonedWallParts{"2025-03-21", "00:00", 0}));
    // An invalid QDateTime gives no parts, not those of some default instant.
    EXPECT_EQ(zonedWallParts(QDateTime(), kTehran), std::nullopt);
    EXPECT_EQ(zonedMinutes(QDateTime(), kTehran), std::nullopt);
}

TEST(ZonedWallParts, TextWithoutOffsetIsWorkstationLocalTime)
{
    // The expectation is computed in the workstation's zone, whatever the test runs under.
    const QDateTime local(QDate(2025, 3, 20), QTime(10, 15), Qt::LocalTime);
    EXPECT_EQ(zonedWallParts(QStringLiteral("2025-03-20T10:15:00"), kTehran),
              zonedWallParts(local, kTehran));
    // A text with only a date stands for 00:00 of that day on the workstation, not in the zone
    // asked for.
    const QDateTime localMidnight(QDate(2025, 3, 20), QTime(0, 0), Qt::LocalTime);
    EXPECT_EQ(zonedWallParts(QStringLiteral("2025-03-20"), kTehran),
              zonedWallParts(localMidnight, kTehran));
}

struct NextMidnightCase
{
    const char *from;
    QString zone;
    const char *expected;
};

TEST(NextZonedMidnightUtc, TableOfDays)
{
    // The start day is the zone's, not UTC's: 21:00 UTC on 28 February 2024 is already 00:30 on
    // the 29th in Tehran, so the next midnight opens 1 March. Adding 24 hours would not do either:
    // New York's midnights of 7 and 8 November 2021, 04:00 and 05:00 UTC, are 25 hours apart.
    const NextMidnightCase cases[] = {
        // Last day of a month, of a year, and 29 February.
        {"2025-01-31T12:00:00Z", kTehran, "2025-01-31T20:30:00Z"},
        {"2024-12-31T10:00:00Z", QStringLiteral("UTC"), "2025-01-01T00:00:00Z"},
        {"2024-02-28T21:00:00Z", kTehran, "2024-02-29T20:30:00Z"},
        // Exactly at midnight: the next one.
        {"2025-03-20T20:30:00Z", kTehran, "2025-03-21T20:30:00Z"},
        {"2025-03-20T20:29:59Z", kTehran, "2025-03-20T20:30:00Z"},
        // Midnight skipped by the spring-forward change: the first minute after the gap.
        {"2021-03-21T12:00:00Z", kTehran, "2021-03-21T20:30:00Z"},
        // The overlap before midnight, in either reading.
        {"2021-09-21T19:00:00Z", kTehran, "2021-09-21T20:30:00Z"},
        {"2021-09-21T19:45:00Z", kTehran, "2021-09-21T20:30:00Z"},
        {"2021-11-06T12:00:00Z", kNewYork, "2021-11-07T04:00:00Z"},
        {"2021-11-07T12:00:00Z", kNewYork, "2021-11-08T05:00:00Z"},
        {"2025-01-31T12:00:00Z", QStringLiteral("Bad/Zone"), "2025-01-31T20:30:00Z"},
    };
    for (const NextMidnightCase &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.zone.toStdString());
        EXPECT_EQ(nextZonedMidnightUtc(at(c.from), c.zone).toIso(),
                  QString::fromLatin1(c.expected));
    }
}

struct RenderCase
{
    const char *text;
    QString zone;
    // Digits are Persian. Ambiguous texts sit between U+2066 and U+2069, which keep the time and
    // its offset in left-to-right order inside right-to-left text.
    QString expected;
    bool ambiguous;
};

TEST(RenderInZone, AmbiguousTimesCarryTheirOffset)
{
    // Ambiguity belongs to the instant and the zone together: 06:30 UTC on 7 November 2021 is
    // ambiguous in New York and plain in UTC. The minutes just outside Tehran's overlap, 22:59 and
    // 00:00, carry no offset.
    const RenderCase cases[] = {
        {"2025-03-20T20:30:00Z", kTehran, QStringLiteral("۰۰:۰۰"), false},
        {"2025-03-21T05:45:00Z", kTehran, QStringLiteral("۰۹:۱۵"), false},
        {"2021-09-21T18:29:00Z", kTehran, QStringLiteral("۲۲:۵۹"), false},
        {"2021-09-21T19:00:00Z", kTehran, QStringLiteral("\u2066۲۳:۳۰ UTC+04:30\u2069"), true},
        {"2021-09-21T20:00:00Z", kTehran, QStringLiteral("\u2066۲۳:۳۰ UTC+03:30\u2069"), true},
        {"2021-09-21T20:30:00Z", kTehran, QStringLiteral("۰۰:۰۰"), false},
        {"2021-03-21T20:30:00Z", kTehran, QStringLiteral("۰۱:۰۰"), false},
        {"2021-11-07T05:30:00Z", kNewYork, QStringLiteral("\u2066۰۱:۳۰ UTC-04:00\u2069"), true},
        {"2021-11-07T06:30:00Z", kNewYork, QStringLiteral("\u2066۰۱:۳۰ UTC-05:00\u2069"), true},
        {"2021-11-07T06:30:00Z", QStringLiteral("UTC"), QStringLiteral("۰۶:۳۰"), false},
        {"", kTehran, QString(), false},
    };
    for (const RenderCase &c : cases) {
        SCOPED_TRACE(c.text);
        const FormattedInstant rendered = renderInZone(QString::fromLatin1(c.text), c.zone);
        EXPECT_EQ(rendered.text, c.expected);
        EXPECT_EQ(rendered.ambiguous, c.ambiguous);
    }
    // Empty text renders as empty, but other unreadable text throws, where zonedWallParts would
    // return nullopt.
    EXPECT_THROW(renderInZone(QStringLiteral("21/09/2021"), kTehran), TimeFormatException);
}

}  // namespace
}  // namespace navira
