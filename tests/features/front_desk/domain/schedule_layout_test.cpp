/*
 * Checks the rules that lay out a schedule: side-by-side lanes for overlapping blocks, the
 * Saturday that opens a week, the 42 cells of a Jalali month grid, month stepping in two
 * calendars, and the titles. Lanes and month steps are parameterised tables, so a new case is one
 * more row whose title becomes part of the test's name. The other tests compare fixed dates, so no
 * result depends on the day the suite runs. Lane blocks are plain minutes of a day, which keeps
 * dates and zones out of the lane cases.
 */
#include "features/appointments/domain/schedule_layout.h"

#include <gtest/gtest.h>

#include <QTime>

#include <string>
#include <vector>

namespace navira {
namespace {

// A minimal item for assignLanes, which reads its times through two callbacks and so needs no
// appointment type. Start and end are minutes since midnight.
struct Block
{
    std::string name;
    int start;
    int end;
    // Needed to compare the whole input vector with its copy after the call.
    bool operator==(const Block &) const = default;
};

int minutes(const char *hm)
{
    // "10:45" gives 10 * 60 + 45 = 645. Text that is not HH:mm gives an invalid QTime, whose hour
    // and minute are -1, so a typo in a case becomes -61 instead of an error.
    const QTime t = QTime::fromString(QString::fromLatin1(hm), QStringLiteral("HH:mm"));
    return t.hour() * 60 + t.minute();
}

Block block(const char *name, const char *from, const char *to)
{
    return {name, minutes(from), minutes(to)};
}

// Where a block must land: the lane counts from 0, and laneCount is shared by the whole cluster of
// blocks linked by overlaps.
struct Placement
{
    std::string name;
    int lane;
    int laneCount;
};

struct LaneCase
{
    // Used as the gtest case name, so it must be unique and hold letters, digits and underscores
    // only.
    const char *title;
    std::vector<Block> blocks;
    // Listed in the order of the result, which is by start, not in the order of the blocks above.
    std::vector<Placement> expected;
};

class AssignLanesTest : public ::testing::TestWithParam<LaneCase>
{};

TEST_P(AssignLanesTest, PlacesEveryBlock)
{
    const LaneCase &c = GetParam();
    // The result comes back sorted while the caller's vector must keep its order; the chain case
    // goes in as C, A, B and would show a change.
    const std::vector<Block> input = c.blocks;
    const auto laned = assignLanes(
        c.blocks, [](const Block &b) { return b.start; }, [](const Block &b) { return b.end; });
    // Stops here on a wrong size, because the loop indexes both vectors with the same i.
    ASSERT_EQ(laned.size(), c.expected.size());
    for (std::size_t i = 0; i < laned.size(); ++i) {
        SCOPED_TRACE(c.expected[i].name);
        EXPECT_EQ(laned[i].item.name, c.expected[i].name);
        EXPECT_EQ(laned[i].lane, c.expected[i].lane);
        EXPECT_EQ(laned[i].laneCount, c.expected[i].laneCount);
    }
    EXPECT_EQ(c.blocks, input);
}

// An end is exclusive: A ending at 10:45 frees lane 0 for B starting at 10:45, and each is a
// cluster of one lane. In the chain, A (09:00-10:00) and C (10:15-11:00) do not meet, but B
// overlaps both, so C takes lane 0 again and all three count 2 lanes. A later cluster starts
// afresh: C at 12:00 counts 1 lane although two blocks shared the morning.
INSTANTIATE_TEST_SUITE_P(Cases,
                         AssignLanesTest,
                         ::testing::Values(LaneCase{"empty", {}, {}},
                                           LaneCase{"back_to_back",
                                                    {block("A", "10:00", "10:45"),
                                                     block("B", "10:45", "11:30")},
                                                    {{"A", 0, 1}, {"B", 0, 1}}},
                                           LaneCase{"lane_reused_when_ended",
                                                    {block("A", "10:00", "11:00"),
                                                     block("B", "10:15", "10:45"),
                                                     block("C", "10:45", "11:15")},
                                                    {{"A", 0, 2}, {"B", 1, 2}, {"C", 1, 2}}},
                                           LaneCase{"chain_of_overlaps",
                                                    {block("C", "10:15", "11:00"),
                                                     block("A", "09:00", "10:00"),
                                                     block("B", "09:30", "10:30")},
                                                    {{"A", 0, 2}, {"B", 1, 2}, {"C", 0, 2}}},
                                           LaneCase{"same_start_keeps_input_order",
                                                    {block("A", "10:00", "10:30"),
                                                     block("B", "10:00", "11:00"),
                                                     block("C", "10:00", "10:15")},
                                                    {{"A", 0, 3}, {"B", 1, 3}, {"C", 2, 3}}},
                                           LaneCase{"separate_clusters_count_their_own_lanes",
                                                    {block("A", "09:00", "10:00"),
                                                     block("B", "09:00", "10:00"),
                                                     block("C", "12:00", "12:45")},
                                                    {{"A", 0, 2}, {"B", 1, 2}, {"C", 0, 1}}}),
                         [](const auto &info) { return std::string(info.param.title); });

TEST(WeekStartSaturdayTest, GoesBackToSaturday)
{
    // 2026-03-07 is a Saturday.
    EXPECT_EQ(weekStartSaturday(QDate(2026, 3, 7)), QDate(2026, 3, 7));
    // Sunday goes back one day and Friday the 13th six; the 14th is a Saturday and opens its own
    // week.
    EXPECT_EQ(weekStartSaturday(QDate(2026, 3, 8)), QDate(2026, 3, 7));
    EXPECT_EQ(weekStartSaturday(QDate(2026, 3, 13)), QDate(2026, 3, 7));
    EXPECT_EQ(weekStartSaturday(QDate(2026, 3, 14)), QDate(2026, 3, 14));
}

TEST(JalaliMonthGridTest, FortyTwoCellsFromSaturdayWithJalaliDayNumbers)
{
    // Farvardin 1403 starts on Wednesday 20 March 2024.
    const auto cells = jalaliMonthGrid(QDate(2024, 4, 5));
    // Six weeks of seven days; the fixed indexes below, up to 35, rely on it.
    ASSERT_EQ(cells.size(), 42u);
    // Wednesday is four days after Saturday, so cells 0 to 3 belong to the month before and cell 4
    // is 1 Farvardin.
    EXPECT_EQ(cells.front().date, QDate(2024, 3, 16));
    EXPECT_EQ(daysSinceSaturday(cells.front().date), 0);
    EXPECT_TRUE(cells[3].outside);
    EXPECT_EQ(cells[4].date, QDate(2024, 3, 20));
    EXPECT_EQ(cells[4].dayOfMonth, 1);
    EXPECT_FALSE(cells[4].outside);
    // Farvardin has 31 days, in cells 4 to 34; cell 35 is day 1 of the next month and is outside
    // again.
    EXPECT_EQ(cells[4 + 30].dayOfMonth, 31);
    EXPECT_FALSE(cells[4 + 30].outside);
    EXPECT_TRUE(cells[4 + 31].outside);
    EXPECT_EQ(cells[4 + 31].dayOfMonth, 1);
    for (const auto &cell : cells)
        EXPECT_EQ(cell.friday, cell.date.dayOfWeek() == Qt::Friday);
}

TEST(JalaliMonthGridTest, MonthStartingOnSaturdayStartsTheGrid)
{
    // 1 Dey 1404 is Monday 22 December 2025; 1 Azar 1404 is Saturday 22 November 2025.
    const auto cells = jalaliMonthGrid(QDate(2025, 12, 1));
    // 1 December is 10 Azar, so any day of the month may be passed; with day 1 on a Saturday there
    // are no leading outside cells.
    EXPECT_EQ(cells.front().date, QDate(2025, 11, 22));
    EXPECT_EQ(cells.front().dayOfMonth, 1);
    EXPECT_FALSE(cells.front().outside);
}

struct StepCase
{
    const char *title;
    QDate from;
    // Signed: a negative count steps back.
    int months;
    ScheduleCalendarSystem system;
    QDate expected;
};

class MonthSteppingTest : public ::testing::TestWithParam<StepCase>
{};

TEST_P(MonthSteppingTest, ClampsTheDay)
{
    const StepCase &c = GetParam();
    EXPECT_EQ(addMonths(c.from, c.months, c.system), c.expected);
    // The Jalali rows also go through addJalaliMonths, which must agree with the general function.
    if (c.system == ScheduleCalendarSystem::jalali) {
        EXPECT_EQ(addJalaliMonths(c.from, c.months), c.expected);
    }
}

// A day the target month lacks becomes that month's last day: 31 January plus one month is 28
// February in 2026 but 29 in the leap year 2024. A day that fits is kept, also over a year
// boundary.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    MonthSteppingTest,
    ::testing::Values(
        StepCase{"jan31_to_feb",
                 QDate(2026, 1, 31),
                 1,
                 ScheduleCalendarSystem::gregorian,
                 QDate(2026, 2, 28)},
        StepCase{"jan31_to_leap_feb",
                 QDate(2024, 1, 31),
                 1,
                 ScheduleCalendarSystem::gregorian,
                 QDate(2024, 2, 29)},
        StepCase{"back_over_new_year",
                 QDate(2026, 1, 15),
                 -1,
                 ScheduleCalendarSystem::gregorian,
                 QDate(2025, 12, 15)},
        // 31 Shahrivar 1403 (21 September 2024) + 1 = 30 Mehr 1403 (21 October 2024).
        StepCase{"shahrivar31_to_mehr30",
                 QDate(2024, 9, 21),
                 1,
                 ScheduleCalendarSystem::jalali,
                 QDate(2024, 10, 21)},
        // 30 Esfand 1403 (20 March 2025, a leap year) + 12 = 29 Esfand 1404 (20 March 2026).
        StepCase{"leap_esfand30_plus_year",
                 QDate(2025, 3, 20),
                 12,
                 ScheduleCalendarSystem::jalali,
                 QDate(2026, 3, 20)},
        // 1 Farvardin 1403 (20 March 2024) - 1 = 1 Esfand 1402 (20 February 2024).
        StepCase{"back_over_jalali_new_year",
                 QDate(2024, 3, 20),
                 -1,
                 ScheduleCalendarSystem::jalali,
                 QDate(2024, 2, 20)}),
    [](const auto &info) { return std::string(info.param.title); });

TEST(ScheduleTitlesTest, JalaliTitlesUsePersianDigitsAndGregorianLatin)
{
    // The seventh month of 1403: 1 Mehr is 22 September 2024.
    EXPECT_EQ(jalaliMonthLabel(QDate(2024, 9, 25)), QStringLiteral("مهر ۱۴۰۳"));
    EXPECT_EQ(monthLabelFor(QDate(2026, 1, 9), ScheduleCalendarSystem::gregorian),
              QStringLiteral("Jan 2026"));
    EXPECT_EQ(jalaliDayLabel(QDate(2024, 3, 20)), QStringLiteral("چهار شنبه ۱ فروردین ۱۴۰۳"));
    // Compares the text before the first space, which is the full weekday here; the Wednesday
    // above is written as two words.
    EXPECT_EQ(jalaliDayLabel(QDate(2024, 3, 16)).section(QLatin1Char(' '), 0, 0),
              QStringLiteral("شنبه"));
}

}  // namespace
}  // namespace navira
