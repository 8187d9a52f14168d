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

// The clinic keeps a zone whose date today is not Tehran's (the desk's default zone): the far
// east of the Pacific is a day ahead of Tehran from 10:00 to 20:30 UTC, its far south-west a day
// behind the rest of the time. The desk signs in on Tehran's today and moves to the clinic's once
// the first sync brings its zone; the day's blocks stand at the clinic's wall times.
TEST_F(DeskClinicZoneTest, TodayTheServerTimeAndTheBlocksFollowTheClinicsZone)
{
    const auto todayIn = [this](const QString &zoneName) {
        return ZonedDateTime(worldNow(), lookupTimeZone(zoneName)).date();
    };
    const QDate tehranToday = todayIn(QStringLiteral("Asia/Tehran"));
    QString zone = QStringLiteral("Pacific/Kiritimati");
    if (todayIn(zone) == tehranToday)
        zone = QStringLiteral("Pacific/Pago_Pago");
    ASSERT_NE(todayIn(zone), tehranToday);
    m_clinic->setClinicTimezone(zone.toStdString());
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const QTimeZone clinicZone = lookupTimeZone(zone);

    ASSERT_TRUE(reaches(
        [&] { return container().read(clinicTimezoneProvider) == std::optional<QString>(zone); }));
    EXPECT_EQ(container().read(serverTimeProvider)->zoneName(), zone);
    EXPECT_EQ(container().read(clinicTodayProvider), todayIn(zone).toString(Qt::ISODate));
    ASSERT_TRUE(reaches([&] {
        const FrontDeskScreenView &view = frontDesk()->view();
        return view.zone == zone && view.today == todayIn(zone) && view.anchor == view.today
               && view.load == FrontDeskScreenView::Load::ready;
    })) << "the front desk is on the clinic's today";
    EXPECT_EQ(frontDesk()->pagerLabelButton()->text(), front_desk_texts::kToday);

    // Every block of the day stands at its wall time in the clinic's zone, on its date there.
    FrontDeskDayGrid *grid = frontDesk()->dayGrid();
    ASSERT_TRUE(reaches([&] { return !grid->blocks().empty(); }));
    for (const FrontDeskDayGrid::Block &block : grid->blocks()) {
        const ZonedDateTime start(*block.appointment.startInstant(), clinicZone);
        EXPECT_EQ(start.date(), frontDesk()->view().anchor);
        EXPECT_EQ(block.startMinute, start.minuteOfDay());
    }
}

}  // namespace
}  // namespace navira::app
