#include "features/front_desk/application/front_desk_providers.h"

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
        container.overrideWithValue(db::localDatabaseProvider, database);
        container.overrideWithValue(serverTimeProvider, time);
        connectTwoClinics();
    }

    // The notifier's value once its newest load (at least `loads` of them) has finished.
    template<typename Source>
    auto settled(const Source &source, std::uint64_t loads)
    {
        auto &notifier = container.notifier(source);
        while (notifier.generation() < loads || notifier.state().isLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return *notifier.state().value();
    }
    template<typename Source>
    std::uint64_t loadsOf(const Source &source)
    {
        return container.notifier(source).generation();
    }
    static std::vector<QString> idsOf(const std::vector<AppointmentDemo> &appointments)
    {
        std::vector<QString> ids;
        for (const auto &a : appointments)
            ids.push_back(a.id);
        return ids;
    }

    state::ProviderContainer container;
};

TEST_F(FrontDeskProvidersTest, TodayLoadsAgainOnSyncRefreshAndOnRequest)
{
    write([](sql::Connection &c) { insertAppointment(c, {"a1", "2026-03-01T06:00:00Z"}); });
    const FrontDeskSnapshotPtr first = settled(frontDeskSnapshotProvider, 1);
    EXPECT_EQ(idsOf(first->appointments), (std::vector<QString>{"a1"}));

    raiseSyncRefresh(container);
    EXPECT_EQ(loadsOf(frontDeskSnapshotProvider), 2u);
    const FrontDeskSnapshotPtr second = settled(frontDeskSnapshotProvider, 2);
    // A new immutable value each time; the earlier one is untouched.
    EXPECT_NE(second, first);
    EXPECT_EQ(*second, *first);

    refreshScheduleProviders(container);
    EXPECT_EQ(loadsOf(frontDeskSnapshotProvider), 3u);
    // The last data stays while the new load runs.
    EXPECT_TRUE(container.read(frontDeskSnapshotProvider).hasValue());
    settled(frontDeskSnapshotProvider, 3);
}

TEST_F(FrontDeskProvidersTest, DayAndRangeFamiliesFollowTheirKeys)
{
    write([](sql::Connection &c) {
        insertAppointment(c, {"mar1", "2026-03-01T06:00:00Z"});
        insertAppointment(c, {"mar3", "2026-03-03T06:00:00Z"});
    });
    const auto day = scheduleSnapshotProvider(QDate(2026, 3, 3));
    const auto week = scheduleRangeProvider({QDate(2026, 2, 28), QDate(2026, 3, 7)});
    auto keepDay = container.listen(day, [](const auto &) {});
    auto keepWeek = container.listen(week, [](const auto &) {});
    EXPECT_EQ(idsOf(settled(day, 1)->appointments), (std::vector<QString>{"mar3"}));
    EXPECT_EQ(idsOf(settled(week, 1)->appointments), (std::vector<QString>{"mar1", "mar3"}));

    refreshScheduleProviders(container);
    EXPECT_EQ(loadsOf(day), 2u);
    EXPECT_EQ(loadsOf(week), 2u);
    settled(day, 2);
    settled(week, 2);
}

TEST_F(FrontDeskProvidersTest, CommittedAppointmentChangeReachesTheSnapshot)
{
    const auto day = scheduleSnapshotProvider(QDate(2026, 3, 1));
    auto keep = container.listen(day, [](const auto &) {});
    EXPECT_TRUE(settled(day, 1)->appointments.empty());
    write([](sql::Connection &c) { insertAppointment(c, {"new", "2026-03-01T07:00:00Z"}); });
    EXPECT_EQ(idsOf(settled(day, 2)->appointments), (std::vector<QString>{"new"}));
}

}  // namespace
}  // namespace navira
