// What an appointment's panel and its block on the day grid say of it, on the composed desk
// against the fake clinic: the arrival in the panel's header, as the block marks it, and a booking
// outside the therapist's published times on the block, as the panel says it.
#include "app/composed_desk_fixture.h"
#include "features/front_desk/front_desk_texts.h"
#include "features/schedule/appointment_panel_texts.h"
#include "support/task_outcome.h"

namespace navira::app {
namespace {

class DeskAppointmentMarksTest : public ComposedDeskTest
{
protected:
    // A waiting appointment of today's grid, not checked in.
    std::optional<FrontDeskDayGrid::Block> waitingBlock() const
    {
        for (const FrontDeskDayGrid::Block &block : frontDesk()->dayGrid()->blocks()) {
            const AppointmentDemo &a = block.appointment;
            if ((a.rawStatus == QLatin1String("SCHEDULED")
                 || a.rawStatus == QLatin1String("CONFIRMED"))
                && !a.checkedInAt && a.sync == LocalSyncDemo::synced)
                return block;
        }
        return std::nullopt;
    }
};

TEST_F(DeskAppointmentMarksTest, AVisitCheckedInSaysSoInThePanelsHeader)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const std::optional<FrontDeskDayGrid::Block> block = waitingBlock();
    ASSERT_TRUE(block) << "the demo day has a waiting appointment";
    AppointmentSlideoverBody *panel = openPanelByClick(*block);
    ASSERT_NE(panel, nullptr);
    const auto arrival = [&] {
        const QStringList badges = panel->headerBadges();
        return std::any_of(badges.begin(), badges.end(), [](const QString &badge) {
            return badge.startsWith(appointment_panel_texts::kCheckedInBadge);
        });
    };
    EXPECT_FALSE(arrival());
    ASSERT_TRUE(
        reaches([&] { return panel->commandButton(AppointmentCommand::checkIn) != nullptr; }));
    QTest::mouseClick(panel->commandButton(AppointmentCommand::checkIn), Qt::LeftButton);
    EXPECT_TRUE(reaches([&] { return panel->view().row && panel->view().row->checkedInAt; }));
    EXPECT_TRUE(reaches(arrival)) << panel->headerBadges().join(u'|').toStdString();
}

// Another desk booked a member outside the therapist's published times: the block reads
// «خارج از برنامه» as the panel does.
TEST_F(DeskAppointmentMarksTest, ABookingOutsideTheScheduleSaysSoOnTheGridBlock)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const std::optional<FrontDeskDayGrid::Block> block = waitingBlock();
    ASSERT_TRUE(block) << "the demo day has a waiting appointment";
    const QString id = block->appointment.id;
    auto row = m_clinic->record("appointments", id.toStdString());
    ASSERT_TRUE(row);
    (*row)["time_slot_id"] = nullptr;
    m_clinic->injectUpsert("appointments", *row);
    testing::waitForTask(container().notifier(syncControllerProvider).syncNow());
    FrontDeskDayGrid *grid = frontDesk()->dayGrid();
    ASSERT_TRUE(reaches([&] {
        const int index = grid->blockOf(id);
        return index >= 0 && !grid->blocks()[std::size_t(index)].appointment.timeSlotId;
    }));
    const int index = grid->blockOf(id);
    EXPECT_TRUE(grid->blockTooltip(index).contains(front_desk_texts::kOffScheduleBadge))
        << grid->blockTooltip(index).toStdString();
    AppointmentSlideoverBody *panel = openPanelByClick(grid->blocks()[std::size_t(index)]);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->headerBadges().contains(appointment_panel_texts::kOffSchedule));
}

}  // namespace
}  // namespace navira::app
