// The demo clinic laid out around each day of a week as its today: whatever day a run starts on,
// each branch works that day by its weekly windows, and today holds what the desk's tests are
// tried on (sessions done, a patient waiting, one still to be confirmed, one still to be paid, a
// free slot), with sessions on the days on either side.
#include "support/fake_clinic_server/demo_clinic_seed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace navira::test {
namespace {

using std::chrono::days;
using std::chrono::sys_days;

struct DayAtBranch
{
    int windows = 0;
    int yesterday = 0;
    int tomorrow = 0;
    int done = 0;
    int waiting = 0;
    int toConfirm = 0;
    int unpaidToCome = 0;
    int freeSlots = 0;
};

DayAtBranch dayAtBranch(const DemoClinicSeed &seed, sys_days today, const std::string &location)
{
    DayAtBranch day;
    const auto dayOf = [](const nlohmann::ordered_json &row) {
        return clinicDayOf(*parseServerInstant(row["start_at"].get<std::string>()));
    };
    for (const SeedRecord &record : seed.records) {
        const nlohmann::ordered_json &row = record.row;
        if (row.value("location_id", std::string()) != location)
            continue;
        if (record.collection == "therapist_availability_windows")
            day.windows += row["weekday"] == mondayBasedWeekday(today) ? 1 : 0;
        if (record.collection == "bookable_slots")
            day.freeSlots += dayOf(row) == today && row["status"] == "free" ? 1 : 0;
        if (record.collection != "appointments")
            continue;
        const sys_days on = dayOf(row);
        day.yesterday += on == today - days(1) ? 1 : 0;
        day.tomorrow += on == today + days(1) ? 1 : 0;
        if (on != today)
            continue;
        const std::string status = row["status"];
        const bool toCome = status == "SCHEDULED" || status == "CONFIRMED";
        day.done += status == "COMPLETED" ? 1 : 0;
        day.waiting += toCome && row.contains("checked_in_at") ? 1 : 0;
        day.toConfirm += status == "SCHEDULED" && !row.contains("checked_in_at") ? 1 : 0;
        day.unpaidToCome
            += toCome && row["amount_paid"].get<int>() < row["final_amount"].get<int>() ? 1 : 0;
    }
    return day;
}

TEST(DemoClinicSeedTest, EveryDayOfTheWeekIsATodayWithItsSessionsAtEachBranch)
{
    // A Saturday, the first day of the clinic's week, and the six days after it.
    const sys_days saturday{std::chrono::year(2026) / 12 / 19};
    ASSERT_EQ(mondayBasedWeekday(saturday), 5);
    for (int offset = 0; offset < 7; ++offset) {
        const sys_days today = saturday + days(offset);
        const DemoClinicSeed seed = buildDemoClinicSeed(today);
        for (const nlohmann::ordered_json &location : seed.locations) {
            SCOPED_TRACE(formatServerDate(today) + " at " + location["name"].get<std::string>());
            const DayAtBranch day = dayAtBranch(seed, today, location["id"]);
            EXPECT_GT(day.windows, 0);
            EXPECT_GT(day.yesterday, 0);
            EXPECT_GT(day.tomorrow, 0);
            EXPECT_GT(day.done, 0);
            EXPECT_GT(day.waiting, 0);
            EXPECT_GT(day.toConfirm, 0);
            EXPECT_GT(day.unpaidToCome, 0);
            EXPECT_GT(day.freeSlots, 0);
        }
    }
}

}  // namespace
}  // namespace navira::test
