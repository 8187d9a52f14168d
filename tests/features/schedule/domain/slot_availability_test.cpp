/*
 * Checks how JSON text becomes bookable slots and weekly windows, and how these turn into the
 * start times, day views and shaded minute bands of one calendar day in a zone. The parsing tests
 * pin which rows are dropped, which values fall back to a default and which make the whole read
 * throw. The later tests pass a fixed now, so results do not depend on the machine's clock. One
 * rule links them: server slots for a therapist and appointment type on a day replace that pair's
 * windows, which count only where there are none.
 */
#include "features/appointments/domain/slot_availability.h"

#include "core/time/zoned_wall_clock.h"
#include "foundation/json/json.h"

#include <gtest/gtest.h>

#include <string>

namespace navira {
namespace {

// The parse result is dereferenced without a check, so the literal has to be a valid ISO instant.
Instant at(const char *iso)
{
    return *Instant::parseIso(QString::fromLatin1(iso));
}

// The slot and window helpers below share these values, so a default slot and a default window
// agree on therapist and type. A case changes one of them to break that match.
const QString kTehran = QStringLiteral("Asia/Tehran");
const QString kT1 = QStringLiteral("t1");
const QString kInPerson = QStringLiteral("IN_PERSON");

BookableSlot slot(const char *id,
                  const char *startIso,
                  SlotStatus status = SlotStatus::free,
                  const QString &type = kInPerson,
                  const QString &therapist = kT1,
                  int minutes = 45)
{
    // The last value is the slot version, fixed at "3" because no test that uses this helper looks
    // at it.
    return {QString::fromLatin1(id), therapist, at(startIso), minutes, status, type, "3"};
}

// Builds a window for kT1 and in-person visits only; a test that needs another therapist or type
// changes the fields afterwards. The clock texts become minutes from midnight, so "09:00" is 540,
// and "25:00" is accepted as 01:00 on the next day. The texts must parse, since the results are
// dereferenced unchecked.
AvailabilityWindow window(int weekday, const char *from, const char *to, int minutes = 45)
{
    return {kT1,
            weekday,
            *parseClockMinutes(QString::fromLatin1(from)),
            *parseClockMinutes(QString::fromLatin1(to)),
            minutes,
            kInPerson};
}

// The wall "HH:MM" of each start in a zone.
template<typename T>
std::vector<std::string> wallTimes(const std::vector<T> &items, const QString &zone)
{
    // Input order is kept, so comparing the result with a list also checks the order in which the
    // code under test returned its items. Slots and candidates both fit, because only startAt is
    // read.
    std::vector<std::string> times;
    for (const T &item : items)
        times.push_back(zonedWallParts(item.startAt, zone).time.toStdString());
    return times;
}

using Times = std::vector<std::string>;

TEST(SlotParsingTest, SlotFields)
{
    // Ten elements go in and four come out. Dropped without an error are the rows with no end, an
    // unreadable start, a numeric start or no id, and the two elements that are not objects. In
    // the first row slot_id wins over id, the numeric version 12 becomes the text "12", and the
    // missing type becomes IN_PERSON.
    const auto parsed = parseBookableSlots(QStringLiteral(R"([
        {"slot_id":"s1","id":"x","therapist_profile_id":"t1","start_at":"2026-03-01T06:00:00Z",
         "end_at":"2026-03-01T06:30:00Z","duration_min":0,"status":"free","slot_version":12},
        {"id":"s2","therapist_profile_id":"t1","start_at":"2026-03-01T07:00:00Z",
         "end_at":"2026-03-01T07:30:00Z","status":"FREE","server_revision":"r9",
         "appointment_type":"ONLINE"},
        {"id":"s3","therapist_profile_id":"t1","start_at":"2026-03-01T08:00:00Z",
         "end_at":"2026-03-01T07:00:00Z","duration_min":null},
        {"id":"s4","therapist_profile_id":"t1","start_at":"2026-03-01T09:00:00+03:30",
         "end_at":"2026-03-01T09:50:00+03:30","duration_min":50.5,"status":"held"},
        {"id":"missing-end","therapist_profile_id":"t1","start_at":"2026-03-01T09:00:00Z",
         "duration_min":45},
        {"id":"bad-start","therapist_profile_id":"t1","start_at":"soon",
         "end_at":"2026-03-01T09:00:00Z"},
        {"id":"numeric-start","therapist_profile_id":"t1","start_at":5,
         "end_at":"2026-03-01T09:00:00Z"},
        {"therapist_profile_id":"t1","start_at":"2026-03-01T09:00:00Z",
         "end_at":"2026-03-01T09:45:00Z"},
        "not an object", 7
    ])"));
    // An ASSERT, because the checks below index into the list and must not run on a shorter one.
    ASSERT_EQ(parsed.size(), 4u);
    // duration 0 gives 45 even though start and end are 30 minutes apart.
    EXPECT_EQ(
        parsed[0],
        (BookableSlot{
            "s1", "t1", at("2026-03-01T06:00:00Z"), 45, SlotStatus::free, "IN_PERSON", "12"}));
    // No duration: the minutes between start and end; capital FREE is unknown.
    EXPECT_EQ(
        parsed[1],
        (BookableSlot{
            "s2", "t1", at("2026-03-01T07:00:00Z"), 30, SlotStatus::unknown, "ONLINE", "r9"}));
    // End before start gives 45; neither version key gives "".
    EXPECT_EQ(parsed[2].durationMinutes, 45);
    EXPECT_EQ(parsed[2].slotVersion, QString());
    // The offset is applied: 09:00 at +03:30 is 05:30Z.
    EXPECT_EQ(parsed[3].startAt, at("2026-03-01T05:30:00Z"));
    // A fractional duration is rounded, 50.5 to 51, and it is preferred to the 50 minutes between
    // start and end.
    EXPECT_EQ(parsed[3].durationMinutes, 51);
    EXPECT_EQ(parsed[3].status, SlotStatus::held);
}

// A value of the wrong JSON kind in these fields throws and loses every row, so one bad row is not
// skipped quietly. This differs from a numeric start_at, which the test above shows drops just its
// own row.
TEST(SlotParsingTest, WrongKindsFailTheWholeRead)
{
    EXPECT_THROW(parseBookableSlots(QStringLiteral("[{")), json::JsonError);
    EXPECT_THROW(parseBookableSlots(QStringLiteral(R"([{"id":"s","therapist_profile_id":7,
        "start_at":"2026-03-01T06:00:00Z","end_at":"2026-03-01T06:30:00Z"}])")),
                 json::JsonError);
    EXPECT_THROW(parseBookableSlots(QStringLiteral(R"([{"id":"s","therapist_profile_id":"t",
        "start_at":"2026-03-01T06:00:00Z","end_at":"2026-03-01T06:30:00Z","duration_min":"45"}])")),
                 json::JsonError);
    EXPECT_THROW(parseAvailabilityWindows(QStringLiteral(R"([{"therapist_profile_id":"t",
        "weekday":"1","start_time":"09:00","end_time":"10:00"}])")),
                 json::JsonError);
    // No text, blank text and a top-level object instead of an array all read as an empty list,
    // not as an error.
    EXPECT_TRUE(parseBookableSlots(std::nullopt).empty());
    EXPECT_TRUE(parseBookableSlots(QStringLiteral("  ")).empty());
    EXPECT_TRUE(parseBookableSlots(QStringLiteral(R"({"id":"s"})")).empty());
}

TEST(SlotParsingTest, TextWithoutZoneIsUtc)
{
    // Not the workstation's zone: whatever TZ the process runs in, the same instant.
    EXPECT_EQ(parseSlotInstant(QStringLiteral("2026-03-01T06:00:00")), at("2026-03-01T06:00:00Z"));
    EXPECT_EQ(parseSlotInstant(QStringLiteral("2026-03-01T06:00")), at("2026-03-01T06:00:00Z"));
    // The offset is subtracted and the fraction kept: 06:00:00.250 at +01:00 is 05:00:00.250Z.
    EXPECT_EQ(parseSlotInstant(QStringLiteral("2026-03-01T06:00:00.250+01:00")),
              at("2026-03-01T05:00:00.250Z"));
    EXPECT_EQ(parseSlotInstant(QString()), std::nullopt);
    EXPECT_EQ(parseSlotInstant(QStringLiteral("tomorrow")), std::nullopt);
}

TEST(SlotParsingTest, ClockTexts)
{
    // The result is hours times 60 plus minutes: 9 * 60 + 30 = 570. Seconds are accepted, as are
    // single digits, so "8:5" is 8 * 60 + 5 = 485.
    EXPECT_EQ(parseClockMinutes(QStringLiteral("09:30")), 570);
    EXPECT_EQ(parseClockMinutes(QStringLiteral("09:00:00")), 540);
    EXPECT_EQ(parseClockMinutes(QStringLiteral("8:5")), 485);
    // 24:00 has to parse, to 1440, so that a window can end exactly at midnight.
    EXPECT_EQ(parseClockMinutes(QStringLiteral("24:00")), 1440);
    // Without a colon there is no way to split hours from minutes, so the text is refused rather
    // than guessed at.
    EXPECT_EQ(parseClockMinutes(QStringLiteral("0900")), std::nullopt);
    EXPECT_EQ(parseClockMinutes(QStringLiteral("a:00")), std::nullopt);
}

TEST(SlotParsingTest, Windows)
{
    // Two of the six rows survive. The others go because the end equals the start, the end is
    // before the start, "10" is not a clock text, or the weekday is missing.
    const auto windows = parseAvailabilityWindows(QStringLiteral(R"([
        {"therapist_profile_id":"t1","weekday":5.7,"start_time":"09:00","end_time":"12:00",
         "duration_min":-5},
        {"therapist_profile_id":"t1","weekday":0,"start_time":"10:00","end_time":"10:00"},
        {"therapist_profile_id":"t1","weekday":0,"start_time":"11:00","end_time":"10:00"},
        {"therapist_profile_id":"t1","weekday":0,"start_time":"10","end_time":"11:00"},
        {"therapist_profile_id":"t1","start_time":"10:00","end_time":"11:00"},
        {"therapist_profile_id":"t1","weekday":1,"start_time":"10:00","end_time":"11:00",
         "duration_min":30.4,"appointment_type":"ONLINE"}
    ])"));
    ASSERT_EQ(windows.size(), 2u);
    // The weekday is truncated, not rounded: 5.7 stays on day 5. The negative duration falls back
    // to 45 minutes.
    EXPECT_EQ(windows[0], (AvailabilityWindow{"t1", 5, 540, 720, 45, "IN_PERSON"}));
    // The duration of 30.4 becomes 30, and the type given in the row is kept.
    EXPECT_EQ(windows[1], (AvailabilityWindow{"t1", 1, 600, 660, 30, "ONLINE"}));
}

TEST(SlotParsingTest, ScopeAndStaleness)
{
    const auto scope = parseAvailabilityScope(QStringLiteral(
        R"({"from_at":"2026-03-01T00:00:00Z","to_at":"2026-04-01T00:00:00Z",
            "as_of":"2026-03-01T08:00:00Z","horizon_days":31,"slot_set_version":"v"})"));
    ASSERT_TRUE(scope);
    // The text has no stale_after_minutes, so the default of 15 applies.
    EXPECT_EQ(scope->staleAfterMinutes, 15);
    // Age counts in whole minutes and must exceed the limit. At 08:16:00 it is 16, which is over
    // 15; at 08:15:59 it is still 15, so the scope is fresh for one second more. A now earlier
    // than as_of is not stale either.
    EXPECT_TRUE(scope->isStale(at("2026-03-01T08:16:00Z")));
    EXPECT_FALSE(scope->isStale(at("2026-03-01T08:15:59Z")));
    EXPECT_FALSE(scope->isStale(at("2026-03-01T07:00:00Z")));
    // Without to_at there is no range to describe, so the result is empty; a text that is not an
    // object, or no text, gives the same. A wrong kind, such as horizon_days as a string, throws
    // instead.
    EXPECT_EQ(parseAvailabilityScope(QStringLiteral(
                  R"({"from_at":"2026-03-01T00:00:00Z","as_of":"2026-03-01T08:00:00Z"})")),
              std::nullopt);
    EXPECT_EQ(parseAvailabilityScope(QStringLiteral("[]")), std::nullopt);
    EXPECT_EQ(parseAvailabilityScope(std::nullopt), std::nullopt);
    EXPECT_THROW(parseAvailabilityScope(QStringLiteral(
                     R"({"from_at":"2026-03-01T00:00:00Z","to_at":"2026-04-01T00:00:00Z",
                         "as_of":"2026-03-01T08:00:00Z","horizon_days":"31"})")),
                 json::JsonError);
    const auto custom = parseAvailabilityScope(QStringLiteral(
        R"({"from_at":"2026-03-01T00:00:00Z","to_at":"2026-04-01T00:00:00Z",
            "as_of":"2026-03-01T08:00:00Z","stale_after_minutes":5.9})"));
    // The limit is truncated, 5.9 to 5, unlike a slot's duration, which is rounded.
    EXPECT_EQ(custom->staleAfterMinutes, 5);
}

// Sunday 1 March 2026 in Tehran (+03:30 all year since 2023). 09:00 Tehran is 05:30Z.
const QDate kSunday(2026, 3, 1);

// One day's input and the Tehran wall times expected from it, in order. The title becomes part of
// the test name, so it may hold only letters, digits and underscores and must be unique in the
// list.
struct CandidateCase
{
    const char *title;
    std::vector<BookableSlot> parsed;
    std::vector<AvailabilityWindow> windows;
    Instant now;
    Times expected;
};

class SlotCandidatesTest : public ::testing::TestWithParam<CandidateCase>
{};

// Runs each case through both overloads. A slot of the right therapist and type on the day makes
// the day published, whatever its status and even if it has begun; the windows are then ignored.
// Only free slots starting after now are listed.
TEST_P(SlotCandidatesTest, StartsOfTheDay)
{
    const CandidateCase &c = GetParam();
    const auto listed
        = buildSlotCandidates(kSunday, c.parsed, kT1, kInPerson, c.windows, kTehran, c.now);
    EXPECT_EQ(wallTimes(listed, kTehran), c.expected);
    // The index gives the same answer without walking every slot.
    const SlotIndex index(c.parsed, kTehran);
    // The zone is not passed here, because the index was already built for it. Comparing whole
    // candidates rather than just their times also catches a difference in id, version or
    // duration.
    EXPECT_EQ(buildSlotCandidates(kSunday, index, kT1, kInPerson, c.windows, c.now), listed);
}

// 03:30 on that Sunday in Tehran, earlier than the starts tested with it, so none of them is
// filtered out as past.
const Instant kEarly = at("2026-03-01T00:00:00Z");

// A window steps by its duration while a whole visit still fits. From 09:00 to 12:00 in steps of
// 45 the last start is 11:15, which ends exactly at 12:00; from 09:00 to 10:00 only 09:00 fits,
// since 09:45 would end at 10:30. With now at 06:15Z, which is 09:45 in Tehran, that start is
// already too late and 10:30 comes first. The day is the clinic's, not UTC's: 20:45Z on 28
// February is 00:15 on 1 March.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    SlotCandidatesTest,
    ::testing::Values(
        CandidateCase{"server_slots_sorted_free_only",
                      {slot("b", "2026-03-01T07:00:00Z"),
                       slot("a", "2026-03-01T05:30:00Z"),
                       slot("held", "2026-03-01T06:00:00Z", SlotStatus::held)},
                      {window(6, "13:00", "15:00")},
                      kEarly,
                      {"09:00", "10:30"}},
        CandidateCase{"published_day_all_begun_ignores_windows",
                      {slot("a", "2026-03-01T05:30:00Z")},
                      {window(6, "13:00", "15:00")},
                      at("2026-03-01T05:30:00Z"),
                      {}},
        CandidateCase{"other_type_leaves_day_unpublished",
                      {slot("a", "2026-03-01T05:30:00Z", SlotStatus::free, "ONLINE")},
                      {window(6, "09:00", "12:00")},
                      kEarly,
                      {"09:00", "09:45", "10:30", "11:15"}},
        CandidateCase{"window_start_equal_to_now_not_offered",
                      {},
                      {window(6, "09:00", "12:00")},
                      at("2026-03-01T06:15:00Z"),
                      {"10:30", "11:15"}},
        CandidateCase{"window_of_one_slot", {}, {window(6, "09:00", "10:00")}, kEarly, {"09:00"}},
        CandidateCase{"other_weekday_or_therapist",
                      {slot("a", "2026-03-01T05:30:00Z", SlotStatus::free, kInPerson, "t2")},
                      {window(0, "09:00", "10:00"), window(5, "09:00", "10:00")},
                      kEarly,
                      {}},
        CandidateCase{"slot_of_previous_utc_day_at_0015",
                      {slot("late", "2026-02-28T20:45:00Z")},
                      {},
                      at("2026-02-28T00:00:00Z"),
                      {"00:15"}}),
    [](const auto &info) { return std::string(info.param.title); });

// Qt numbers Monday as 1, so the weekday has to be shifted before it is compared with a window's.
// 2 March 2026 is a Monday and matches 0; the Sunday before it does not.
TEST(SlotCandidatesTest, WeekdayZeroIsMonday)
{
    const std::vector<AvailabilityWindow> windows = {window(0, "09:00", "10:00")};
    EXPECT_EQ(
        buildSlotCandidates(QDate(2026, 3, 2), {}, kT1, kInPerson, windows, kTehran, kEarly).size(),
        1u);
    EXPECT_TRUE(buildSlotCandidates(kSunday, {}, kT1, kInPerson, windows, kTehran, kEarly).empty());
    const auto candidates
        = buildSlotCandidates(QDate(2026, 3, 2), {}, kT1, kInPerson, windows, kTehran, kEarly);
    // A start taken from a window has no server slot behind it, so it carries neither id nor
    // version. The booking code can tell the two kinds of start apart by this.
    EXPECT_EQ(candidates[0].slotId, std::nullopt);
    EXPECT_EQ(candidates[0].slotVersion, std::nullopt);
    EXPECT_EQ(candidates[0].durationMinutes, 45);
}

// A window on a day when the clock changes. The day must fall on the window's weekday, or nothing
// would be listed. Starts are expected in UTC, because wall times are missing or ambiguous around
// the change.
struct ShiftCase
{
    const char *title;
    const char *zone;
    QDate day;
    AvailabilityWindow window;
    std::vector<const char *> utcStarts;
};

class DaylightSavingWindowTest : public ::testing::TestWithParam<ShiftCase>
{};

TEST_P(DaylightSavingWindowTest, StepsInElapsedTime)
{
    const ShiftCase &c = GetParam();
    // The now of the year 2000 lies before each case's day, so no start is dropped as past and
    // only the stepping is tested.
    const auto candidates = buildSlotCandidates(c.day,
                                                {},
                                                kT1,
                                                kInPerson,
                                                {c.window},
                                                QString::fromLatin1(c.zone),
                                                at("2000-01-01T00:00:00Z"));
    std::vector<Instant> expected;
    for (const char *iso : c.utcStarts)
        expected.push_back(at(iso));
    std::vector<Instant> starts;
    for (const auto &candidate : candidates)
        starts.push_back(candidate.startAt);
    EXPECT_EQ(starts, expected);
}

// Both ends of a window are turned into instants first, and the steps then run in elapsed time
// between them. In New York in March, 01:00 is 06:00Z and 05:00 is 09:00Z, so four wall hours hold
// three visits of 60 minutes. In November the window runs from 04:00Z to 06:30Z; a third visit
// from 06:00Z would end at 07:00Z, so there are two. In Tehran "25:00" on the Sunday is 20:30Z,
// one hour after 23:00.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    DaylightSavingWindowTest,
    ::testing::Values(
        // Tehran skipped from 00:00 to 01:00 (+04:30) on Monday 22 March 2021: a window that
        // opens in the gap opens at 01:00.
        ShiftCase{"tehran_2021_opens_after_gap",
                  "Asia/Tehran",
                  QDate(2021, 3, 22),
                  window(0, "00:00", "02:00", 30),
                  {"2021-03-21T20:30:00Z", "2021-03-21T21:00:00Z"}},
        // Sunday 23:00 to Monday 01:00 wall time is one elapsed hour across the gap.
        ShiftCase{"tehran_2021_window_across_gap",
                  "Asia/Tehran",
                  QDate(2021, 3, 21),
                  window(6, "23:00", "25:00", 30),
                  {"2021-03-21T19:30:00Z", "2021-03-21T20:00:00Z"}},
        // New York skipped 02:00 to 03:00 on Sunday 8 March 2026: starts at 01:00, 03:00, 04:00.
        ShiftCase{"new_york_2026_gap_inside_window",
                  "America/New_York",
                  QDate(2026, 3, 8),
                  window(6, "01:00", "05:00", 60),
                  {"2026-03-08T06:00:00Z", "2026-03-08T07:00:00Z", "2026-03-08T08:00:00Z"}},
        // New York showed 01:00-02:00 twice on Sunday 1 November 2026: a window that ends at
        // 01:30 closes at the later 01:30 (06:30Z), two and a half hours after 00:00 EDT.
        ShiftCase{"new_york_2026_overlap_closes_late",
                  "America/New_York",
                  QDate(2026, 11, 1),
                  window(6, "00:00", "01:30", 60),
                  {"2026-11-01T04:00:00Z", "2026-11-01T05:00:00Z"}}),
    [](const auto &info) { return std::string(info.param.title); });

TEST(DaySlotViewsTest, PublishedDayShowsEveryStatusAhead)
{
    // The slots are out of order on purpose: the views have to come back sorted by start, a before
    // b.
    const std::vector<BookableSlot> parsed = {
        slot("past", "2026-03-01T05:00:00Z"),
        slot("b", "2026-03-01T07:00:00Z", SlotStatus::booked),
        slot("a", "2026-03-01T06:00:00Z"),
        slot("x", "2026-03-01T08:00:00Z", SlotStatus::unknown),
    };
    // The slot "past" runs from 05:00Z to 05:45Z, so it is still under way at this moment. It is
    // left out all the same, because the start decides and not the end.
    const Instant now = at("2026-03-01T05:30:00Z");
    const auto views = buildDaySlotViews(kTehran, kSunday, parsed, kT1, kInPerson, {}, now);
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0].slotId, QStringLiteral("a"));
    EXPECT_EQ(views[1].status, SlotStatus::booked);
    EXPECT_EQ(views[2].status, SlotStatus::unknown);
    EXPECT_EQ(views[0].endAt(), at("2026-03-01T06:45:00Z"));
    // One free slot and two that are not. An unknown status counts with the taken ones, so a
    // status this program cannot read is not offered as free.
    EXPECT_EQ(dayAvailabilitySummary(kTehran, kSunday, parsed, kT1, kInPerson, {}, now),
              (DayAvailabilitySummary{1, 2}));
    EXPECT_EQ(buildDaySlotViews(kSunday, SlotIndex(parsed, kTehran), kT1, kInPerson, {}, now),
              views);
}

TEST(DaySlotViewsTest, UnpublishedDayShowsWindowStartsAsFree)
{
    // The window holds two visits of 45 minutes, 09:00 and 09:45, the second ending exactly at
    // 10:30. With no server slots both show as free and have no id.
    const auto views = buildDaySlotViews(
        kTehran, kSunday, {}, kT1, kInPerson, {window(6, "09:00", "10:30")}, kEarly);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].status, SlotStatus::free);
    EXPECT_EQ(views[0].slotId, std::nullopt);
    EXPECT_EQ(summarizeDaySlotViews(views), (DayAvailabilitySummary{2, 0}));
}

TEST(MinuteBandsTest, MergeAndClamp)
{
    // Bands may come unsorted, and bands that touch are joined: 540 to 600 and 600 to 630 become
    // 540 to 630. A gap of one minute keeps them apart, and a band inside another does not shorten
    // it.
    EXPECT_EQ(mergeBands({{600, 630}, {540, 600}}), (std::vector<MinuteBand>{{540, 630}}));
    EXPECT_EQ(mergeBands({{540, 600}, {601, 630}}),
              (std::vector<MinuteBand>{{540, 600}, {601, 630}}));
    EXPECT_EQ(mergeBands({{540, 700}, {560, 600}}), (std::vector<MinuteBand>{{540, 700}}));
    EXPECT_TRUE(mergeBands({}).empty());

    const std::vector<BookableSlot> parsed = {
        // 23:30 Tehran for 60 minutes: clamped to the end of the day.
        slot("late", "2026-03-01T20:00:00Z", SlotStatus::booked, kInPerson, kT1, 60),
        slot("a", "2026-03-01T05:30:00Z", SlotStatus::free, "ONLINE"),
        slot("b", "2026-03-01T06:15:00Z", SlotStatus::held, kInPerson, kT1, 0),
        slot("other", "2026-03-01T05:30:00Z", SlotStatus::free, kInPerson, "t2"),
    };
    // Working time takes every status and type of the therapist. Slot a covers 540 to 585; b
    // starts at 585 and its duration of 0 counts as 45, so it reaches 630 and the two merge. The
    // late slot would run from 1410 to 1470 and is cut at 1440.
    EXPECT_EQ(dayWorkingBands(parsed, kT1, kSunday, kTehran),
              (std::vector<MinuteBand>{{540, 630}, {1410, 1440}}));
    // Only free slots count here, so the held b and the booked late slot drop out, and the online
    // slot a stays whatever its type.
    EXPECT_EQ(dayAvailableBands(parsed, kT1, kSunday, kTehran),
              (std::vector<MinuteBand>{{540, 585}}));
}

TEST(DayShadingTest, WindowsShadeWhatTheServerDidNotPublishAndBlocksTakeTheFreeShade)
{
    const QString t2 = QStringLiteral("t2");
    const QString online = QStringLiteral("ONLINE");
    AvailabilityWindow t2InPerson = window(6, "14:00", "16:00", 60);
    t2InPerson.therapistProfileId = t2;
    // Copied after the therapist was changed, so it is also t2's and keeps the 60 minutes.
    AvailabilityWindow t2Online = t2InPerson;
    t2Online.appointmentType = online;
    t2Online.startMinute = 17 * 60;
    t2Online.endMinute = 18 * 60;
    const std::vector<AvailabilityWindow> windows = {
        window(6, "09:00", "10:30"),  // t1 on Sundays: two starts, 09:00 and 09:45
        window(0, "12:00", "13:00"),  // t1 on Mondays: not this day
        t2InPerson,                   // the server published t2's in-person day: not used
        t2Online,                     // but not its online one
    };
    // 14:00 Tehran, booked.
    const std::vector<BookableSlot> published
        = {slot("s1", "2026-03-01T10:30:00Z", SlotStatus::booked, kInPerson, t2, 60)};

    // Whether a day is published is decided for each pair of therapist and type. The booked 14:00
    // slot therefore switches off t2's in-person window but not the online one. Without that slot
    // the windows give two starts for t1, two for t2 in person and one online, the five counted
    // further down.
    const std::vector<BookableSlot> shaded = dayShadingSlots(kSunday, published, windows, kTehran);
    ASSERT_EQ(shaded.size(), 4u);
    EXPECT_EQ(shaded[0], published[0]);
    // The published slots come first and the window starts follow in window order, so the list as
    // a whole is not sorted by time.
    EXPECT_EQ(wallTimes(shaded, kTehran), (Times{"14:00", "09:00", "09:45", "17:00"}));
    EXPECT_EQ(shaded[1].id, QString());
    EXPECT_EQ(shaded[1].status, SlotStatus::free);
    EXPECT_EQ(shaded[3].appointmentType, online);
    EXPECT_EQ(dayWorkingBands(shaded, kT1, kSunday, kTehran),
              (std::vector<MinuteBand>{{540, 630}}));
    // t2 is booked at 14:00, so only the online window from 17:00 to 18:00, minutes 1020 to 1080,
    // is free.
    EXPECT_EQ(dayAvailableBands(shaded, t2, kSunday, kTehran),
              (std::vector<MinuteBand>{{1020, 1080}}));
    // Past starts shade too: the grid shows the whole day.
    EXPECT_EQ(dayShadingSlots(kSunday, {}, windows, kTehran).size(), 5u);
    // A day without windows or slots shades nothing.
    EXPECT_TRUE(dayShadingSlots(QDate(2026, 3, 3), {}, windows, kTehran).empty());

    // A quarter blocked at the desk leaves the free shade and stays working time; a day off
    // takes all of it.
    const std::vector<BlockedTime> blocked
        = {{kT1, kSunday, MinuteBand{600, 615}}, {t2, kSunday, std::nullopt}};
    // A block takes away the free state of the whole slot it overlaps, not just the blocked
    // minutes. The block from 600 to 615 hits the slot from 585 to 630, so the free band ends at
    // 585 and not at 600. A block without a band covers the whole day, and t2's free time is then
    // gone while both working bands remain.
    const std::vector<BookableSlot> afterBlocks = withBlockedTimes(shaded, blocked, kTehran);
    EXPECT_EQ(dayWorkingBands(afterBlocks, kT1, kSunday, kTehran),
              (std::vector<MinuteBand>{{540, 630}}));
    EXPECT_EQ(dayAvailableBands(afterBlocks, kT1, kSunday, kTehran),
              (std::vector<MinuteBand>{{540, 585}}));
    EXPECT_TRUE(dayAvailableBands(afterBlocks, t2, kSunday, kTehran).empty());
    EXPECT_EQ(dayWorkingBands(afterBlocks, t2, kSunday, kTehran),
              (std::vector<MinuteBand>{{840, 900}, {1020, 1080}}));
}

}  // namespace
}  // namespace navira
