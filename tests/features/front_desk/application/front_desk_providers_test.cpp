/*
 * Checks when the schedule providers load again and what they hold afterwards, over a database
 * with two connected clinics. The tests write rows or ask for a refresh, compare a notifier's
 * generation with the number of loads expected, and use settled() to run the event loop until the
 * newest load has ended. The counts matter as much as the data, since one load too many means that
 * a change outside a provider's days still reached it.
 */
#include "features/appointments/application/front_desk_providers.h"

#include "core/state/sync_refresh_counter.h"
#include "core/time/clinic_time_providers.h"
#include "features/front_desk/front_desk_db_fixture.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

namespace navira {
namespace {

using namespace navira::testing;

class FrontDeskProvidersTest : public FrontDeskDatabaseFixture
{
public:
    FrontDeskProvidersTest()
    {
        // The overrides belong before a test's first use of a provider, so that its first load
        // already runs on the fixture's database and time.
        container.overrideWithValue(db::localDatabaseProvider, database);
        container.overrideWithValue(serverTimeProvider, time);
        connectTwoClinics();
    }

    // The notifier's value once its newest load (at least `loads` of them) has finished.
    template<typename Source>
    auto settled(const Source &source, std::uint64_t loads)
    {
        auto &notifier = container.notifier(source);
        // Both conditions are needed. Before a new load has begun, the state still shows the
        // earlier one as finished, and only the generation gives that away; once it has begun,
        // isLoading() tells when it ends. Between checks the loop sleeps until an event arrives.
        while (notifier.generation() < loads || notifier.state().isLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return *notifier.state().value();
    }
    template<typename Source>
    std::uint64_t loadsOf(const Source &source)
    {
        return container.notifier(source).generation();
    }
    // Keeps the order of the appointments, so a comparison with a list of ids checks their sorting
    // too.
    static std::vector<QString> idsOf(const std::vector<AppointmentDemo> &appointments)
    {
        std::vector<QString> ids;
        for (const auto &a : appointments)
            ids.push_back(a.id);
        return ids;
    }

    state::ProviderContainer container;
};

// Covers the two ways to ask for a reload when no row has changed. Each adds exactly one load, and
// that load starts at once: the count is checked before the event loop runs again.
TEST_F(FrontDeskProvidersTest, TodayLoadsAgainOnSyncRefreshAndOnRequest)
{
    // 06:00 UTC is 09:30 in Tehran, so the appointment falls on 1 March in both zones.
    write([](sql::Connection &c) { insertAppointment(c, {"a1", "2026-03-01T06:00:00Z"}); });
    const FrontDeskSnapshotPtr first = settled(frontDeskSnapshotProvider, 1);
    EXPECT_EQ(idsOf(first->appointments), (std::vector<QString>{"a1"}));

    raiseSyncRefresh(container);
    EXPECT_EQ(loadsOf(frontDeskSnapshotProvider), 2u);
    const FrontDeskSnapshotPtr second = settled(frontDeskSnapshotProvider, 2);
    // A new immutable value each time; the earlier one is untouched.
    EXPECT_NE(second, first);
    // The check above compared pointers; this one compares contents, which are equal because no
    // row changed.
    EXPECT_EQ(*second, *first);

    refreshScheduleProviders(container);
    EXPECT_EQ(loadsOf(frontDeskSnapshotProvider), 3u);
    // The last data stays while the new load runs.
    EXPECT_TRUE(container.read(frontDeskSnapshotProvider).hasValue());
    // Lets the third load end before the container and the database go away.
    settled(frontDeskSnapshotProvider, 3);
}

// Each key loads its own days: 3 March sees one appointment, the range from 28 February sees both.
TEST_F(FrontDeskProvidersTest, DayAndRangeFamiliesFollowTheirKeys)
{
    write([](sql::Connection &c) {
        insertAppointment(c, {"mar1", "2026-03-01T06:00:00Z"});
        insertAppointment(c, {"mar3", "2026-03-03T06:00:00Z"});
    });
    const auto day = scheduleSnapshotProvider(QDate(2026, 3, 3));
    const auto week = scheduleRangeProvider({QDate(2026, 2, 28), QDate(2026, 3, 7)});
    const auto counts = scheduleDayCountsProvider({QDate(2026, 2, 28), QDate(2026, 3, 7)});
    // The subscriptions are held to the end of the test so that the three family members stay in
    // use and their load counts carry on from step to step. The callbacks have nothing to do.
    auto keepDay = container.listen(day, [](const auto &) {});
    auto keepWeek = container.listen(week, [](const auto &) {});
    auto keepCounts = container.listen(counts, [](const auto &) {});
    EXPECT_EQ(idsOf(settled(day, 1)->appointments), (std::vector<QString>{"mar3"}));
    EXPECT_EQ(idsOf(settled(week, 1)->appointments), (std::vector<QString>{"mar1", "mar3"}));
    // Two routes to the same numbers: the counts provider's own result, and the week's
    // appointments grouped by their day in Tehran.
    EXPECT_EQ(settled(counts, 1)->countByDay(), settled(week, 1)->countByDay("Asia/Tehran"));

    refreshScheduleProviders(container);
    EXPECT_EQ(loadsOf(day), 2u);
    EXPECT_EQ(loadsOf(week), 2u);
    EXPECT_EQ(loadsOf(counts), 2u);
    settled(day, 2);
    settled(week, 2);
    settled(counts, 2);
}

// No refresh is requested here. The commit alone must bring the second load, first for a day that
// was empty and then for the counts.
TEST_F(FrontDeskProvidersTest, CommittedAppointmentChangeReachesTheSnapshot)
{
    const auto day = scheduleSnapshotProvider(QDate(2026, 3, 1));
    auto keep = container.listen(day, [](const auto &) {});
    EXPECT_TRUE(settled(day, 1)->appointments.empty());
    write([](sql::Connection &c) { insertAppointment(c, {"new", "2026-03-01T07:00:00Z"}); });
    EXPECT_EQ(idsOf(settled(day, 2)->appointments), (std::vector<QString>{"new"}));

    const auto counts = scheduleDayCountsProvider({QDate(2026, 3, 1), QDate(2026, 3, 8)});
    auto keepCounts = container.listen(counts, [](const auto &) {});
    // Days without an appointment have no entry at all, so a range with one busy day gives a map
    // of size 1, not a row of zeros.
    EXPECT_EQ(settled(counts, 1)->countByDay(), (std::map<QDate, int>{{QDate(2026, 3, 1), 1}}));
    write([](sql::Connection &c) { insertAppointment(c, {"later", "2026-03-04T07:00:00Z"}); });
    EXPECT_EQ(settled(counts, 2)->countByDay(),
              (std::map<QDate, int>{{QDate(2026, 3, 1), 1}, {QDate(2026, 3, 4), 1}}));
}

// A commit must reload just the providers whose days hold the changed row before or after the
// change. The week from 7 March starts out empty and is the second witness beside today.
TEST_F(FrontDeskProvidersTest, AnotherDaysChangeDoesNotRebuildTodaysSnapshot)
{
    // Today in Tehran is 1 March (the clock is at 12:00 there).
    write([](sql::Connection &c) {
        insertAppointment(c, {"today", "2026-03-01T06:00:00Z"});
        insertAppointment(c, {"tomorrow", "2026-03-02T06:00:00Z"});
    });
    const auto week = scheduleRangeProvider({QDate(2026, 3, 7), QDate(2026, 3, 14)});
    auto keepWeek = container.listen(week, [](const auto &) {});
    settled(frontDeskSnapshotProvider, 1);
    settled(week, 1);

    // 2 March, and 00:15 on 2 March in Tehran (still 1 March in UTC): neither is today.
    write([](sql::Connection &c) {
        c.execute("UPDATE appointments SET status = 'CONFIRMED' WHERE id = 'tomorrow'");
        // A filter on the UTC date would take this row for one of today's and raise the count
        // below to 2.
        insertAppointment(c, {"late", "2026-03-01T20:45:00Z"});
    });
    EXPECT_EQ(loadsOf(frontDeskSnapshotProvider), 1u);
    EXPECT_EQ(loadsOf(week), 1u);

    // Moving tomorrow's appointment into today touches today (where it arrives).
    write([](sql::Connection &c) {
        // The column holds seconds, so taking off 86400 moves 06:00 on 2 March to 06:00 on 1
        // March, the same moment as the other appointment.
        c.execute("UPDATE appointments SET start_at = start_at - 86400 WHERE id = 'tomorrow'");
    });
    EXPECT_EQ(idsOf(settled(frontDeskSnapshotProvider, 2)->appointments),
              (std::vector<QString>{"today", "tomorrow"}));
    EXPECT_EQ(loadsOf(week), 1u);

    // Moving it on to 8 March leaves today (where it was) and reaches the week.
    write([](sql::Connection &c) {
        // 7 * 86400 seconds lead from 1 to 8 March. After the update the row is no longer in
        // today, so today reloads only if the row's old place counts as well as its new one.
        c.execute("UPDATE appointments SET start_at = start_at + 7 * 86400 WHERE id = 'tomorrow'");
    });
    EXPECT_EQ(idsOf(settled(frontDeskSnapshotProvider, 3)->appointments),
              (std::vector<QString>{"today"}));
    EXPECT_EQ(idsOf(settled(week, 2)->appointments), (std::vector<QString>{"tomorrow"}));
}

}  // namespace
}  // namespace navira
