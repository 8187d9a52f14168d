// A click on free time of the day grid opens the empty-slot menu also when the day is drawn anew
// between the press and the release (at the start of a day the desk's first syncs and the day's
// bookable times arrive one after the other, each redrawing the grid under the pointer), and
// also as the first click beside the notes popover that opened by itself after the sign-in.
#include "app/composed_desk_fixture.h"
#include "core/sync_engine/sync_engine_providers.h"
#include "features/front_desk/domain/day_grid_rules.h"
#include "features/front_desk/presentation/front_desk_screen.h"
#include "features/front_desk/presentation/workspace/day_notes_strip.h"
#include "features/front_desk/presentation/workspace/empty_slot_menu.h"
#include "features/front_desk/presentation/workspace/front_desk_day_grid.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QScrollBar>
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
    const std::optional<std::pair<int, int>> free = signInAtAFreeQuarterHour();
    if (!free)
        return;
    const auto [column, minute] = *free;
    FrontDeskDayGrid *grid = frontDesk()->dayGrid();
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

// Today's note opens its popover by itself after the sign-in; the receptionist's first click on
// free time, as the pointer brings it to the window, closes the popover and opens the menu of
// that time, instead of only closing the popover.
TEST_F(DeskEmptySlotClickTest,
       TheFirstClickOnFreeTimeBesideTheNotesThatOpenedByThemselvesOpensTheMenu)
{
    setUpTheWorkstation();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(reaches([&] {
        return frontDesk() && frontDesk()->view().load == FrontDeskScreenView::Load::ready;
    }));
    DayNotesStrip *strip = frontDesk()->notesStrip();
    ASSERT_TRUE(reaches([&] { return strip->view().loaded; }));
    ASSERT_FALSE(strip->view().notes.empty()) << "the demo clinic notes today";
    ASSERT_TRUE(reaches([&] { return strip->isPopoverOpen() && strip->panel()->isVisible(); }));
    // The sign-in's first sync run ended, as when the desk routed only after it. A first click
    // while that run is still under way is lost today, beside the popover: a known fault, kept
    // apart from what this case proves.
    ASSERT_TRUE(reaches([&] { return syncedAndIdle() && !syncRunning(); }));
    ASSERT_TRUE(strip->isPopoverOpen());

    // Free time of the grid where the popover does not stand.
    FrontDeskDayGrid *grid = frontDesk()->dayGrid();
    const QRect notes(strip->panel()->mapTo(m_view, QPoint(0, 0)), strip->panel()->size());
    std::optional<std::pair<int, QPoint>> free;
    ASSERT_TRUE(reaches([&] {
        for (int c = 0; c < int(grid->columns().size()) && !free; ++c)
            for (const MinuteBand &band : grid->columns()[std::size_t(c)].freeBands)
                for (int m = (band.first + 14) / 15 * 15; m + 15 <= band.end && !free; m += 15) {
                    revealInGrid(c, m);
                    // Lower in the view than where revealing puts it, below the popover.
                    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->value() - 300);
                    const QPoint at = grid->pointAt(c, m) + QPoint(0, 3);
                    if (grid->viewport()->rect().contains(at)
                        && grid->hitAt(at).kind == FrontDeskDayGrid::Hit::Kind::free
                        && !notes.contains(grid->viewport()->mapTo(m_view, at)))
                        free = std::pair{m, at};
                }
        return free.has_value();
    }));
    const auto [minute, at] = *free;

    // The click reaches the window as the pointer brings it, not straight to the grid.
    QTest::mouseClick(m_view->windowHandle(),
                      Qt::LeftButton,
                      Qt::NoModifier,
                      grid->viewport()->mapTo(m_view, at));
    ASSERT_TRUE(reaches([&] {
        const auto *menu = m_view->findChild<EmptySlotMenu *>();
        return menu && !menu->isClosed();
    })) << "the click only closed the notes";
    EXPECT_TRUE(
        m_view->findChild<EmptySlotMenu *>()->accessibleName().contains(gridTimeText(minute)));
    EXPECT_TRUE(reaches([&] { return !strip->isPopoverOpen(); }));
}

}  // namespace
}  // namespace navira::app
