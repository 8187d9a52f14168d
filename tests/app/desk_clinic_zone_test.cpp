// The composed desk keeps its clinic's time zone, read from what the sign-in's sync stored in the
// mirror: "today", the server time and the places of the day's appointments follow it.
#include "app/composed_desk_fixture.h"
#include "core/time/zoned_date_time.h"
#include "core/time/zoned_wall_clock.h"
#include "features/front_desk/front_desk_texts.h"
#include "features/front_desk/presentation/workspace/front_desk_day_grid.h"

#include <QDateTime>

namespace navira::app {
namespace {

class DeskClinicZoneTest : public ComposedDeskTest
{};

// New York is eight and a half hours behind Tehran, the desk's default zone: the day's blocks
// stand elsewhere, and for a third of the day it is another date.
TEST_F(DeskClinicZoneTest, TodayTheServerTimeAndTheBlocksFollowTheClinicsZone)
{
    const QString zone = QStringLiteral("America/New_York");
    m_clinic->setClinicTimezone(zone.toStdString());
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const QTimeZone newYork = lookupTimeZone(zone);
    const auto newYorkToday = [&] {
        return ZonedDateTime(SystemClock().now(), newYork).date();
    };

    ASSERT_TRUE(reaches(
        [&] { return container().read(clinicTimezoneProvider) == std::optional<QString>(zone); }));
    EXPECT_EQ(container().read(serverTimeProvider)->zoneName(), zone);
    EXPECT_EQ(container().read(clinicTodayProvider), newYorkToday().toString(Qt::ISODate));
    ASSERT_TRUE(reaches([&] {
        const FrontDeskScreenView &view = frontDesk()->view();
        return view.zone == zone && view.today == newYorkToday() && view.anchor == view.today
               && view.load == FrontDeskScreenView::Load::ready;
    })) << "the front desk is on New York's today";
    EXPECT_EQ(frontDesk()->pagerLabelButton()->text(), front_desk_texts::kToday);

    // Every block of the day stands at its New York wall time, on New York's date.
    FrontDeskDayGrid *grid = frontDesk()->dayGrid();
    ASSERT_TRUE(reaches([&] { return !grid->blocks().empty(); }));
    for (const FrontDeskDayGrid::Block &block : grid->blocks()) {
        const ZonedDateTime start(*block.appointment.startInstant(), newYork);
        EXPECT_EQ(start.date(), frontDesk()->view().anchor);
        EXPECT_EQ(block.startMinute, start.minuteOfDay());
    }
}

}  // namespace
}  // namespace navira::app
