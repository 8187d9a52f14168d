// A click on free time of the day grid opens the empty-slot menu also when the day is drawn anew
// between the press and the release: at the start of a day the desk's first syncs and the day's
// bookable times arrive one after the other, each redrawing the grid under the pointer.
#include "app/composed_desk_fixture.h"
#include "core/sync_engine/sync_engine_providers.h"
#include "features/front_desk/domain/day_grid_rules.h"
#include "features/front_desk/presentation/front_desk_screen.h"
#include "features/front_desk/presentation/workspace/empty_slot_menu.h"
#include "features/front_desk/presentation/workspace/front_desk_day_grid.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QTest>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace navira::app {
namespace {

class DeskEmptySlotClickTest : public ComposedDeskTest
{};

TEST_F(DeskEmptySlotClickTest, AClickOnFreeTimeOpensTheMenuWhenTheDayIsRedrawnMidClick)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    FrontDeskDayGrid *grid = frontDesk()->dayGrid();
    const std::optional<std::pair<int, int>> free = freeQuarterHourInView();
    ASSERT_TRUE(free) << "the demo day has free time";
    const auto [column, minute] = *free;
    const QPoint at = grid->pointAt(column, minute) + QPoint(0, 3);
    ASSERT_EQ(grid->hitAt(at).kind, FrontDeskDayGrid::Hit::Kind::free);

    // Another desk renames the patient of one of the day's appointments.
    ASSERT_FALSE(grid->blocks().empty());
    const QString renamed = grid->blocks().front().appointment.id;
    auto row = m_clinic->record("appointments", renamed.toStdString());
    ASSERT_TRUE(row);
    const std::string newName = "نام تازه از میز دیگر";
    (*row)["patient_display_name"] = newName;
    m_clinic->injectUpsert("appointments", *row);

    // The press, then the sync that brings the change and redraws the day, then the release.
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    testing::waitForTask(container().notifier(syncControllerProvider).syncNow());
    ASSERT_TRUE(reaches([&] {
        const auto &blocks = grid->blocks();
        return std::any_of(blocks.begin(), blocks.end(), [&](const FrontDeskDayGrid::Block &b) {
            return b.appointment.id == renamed
                   && b.appointment.patientName == QString::fromStdString(newName);
        });
    }));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(reaches([&] {
        const auto *menu = m_view->findChild<EmptySlotMenu *>();
        return menu && !menu->isClosed();
    })) << "the click was lost";
    // The menu of the time pressed, not of where the redraw left anything.
    EXPECT_TRUE(
        m_view->findChild<EmptySlotMenu *>()->accessibleName().contains(gridTimeText(minute)));
}

}  // namespace
}  // namespace navira::app
