// The front desk at a receptionist's 1280×1024: the toolbar's controls stay on one row when the
// outbox's chip comes, so the day grid under it never jumps.
#include "app/composed_desk_fixture.h"
#include "features/front_desk/presentation/front_desk_screen.h"
#include "features/front_desk/presentation/workspace/day_notes_strip.h"
#include "features/front_desk/presentation/workspace/day_pulse_strip.h"
#include "features/front_desk/presentation/workspace/front_desk_day_grid.h"
#include "features/front_desk/presentation/workspace/front_desk_filters_button.h"
#include "features/front_desk/presentation/workspace/outbox_status_chip.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QWidget>

namespace navira::app {
namespace {

class DeskToolbarRowTest : public ComposedDeskTest
{
protected:
    DeskToolbarRowTest() { m_view->resize(1280, 1024); }
};

TEST_F(DeskToolbarRowTest, AnUnsentActionsChipKeepsTheToolbarOnOneRowAndTheGridInPlace)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    FrontDeskScreen *screen = frontDesk();
    QWidget *toolbar = screen->toolbar();
    auto *chip = toolbar->findChild<OutboxStatusChip *>();
    ASSERT_NE(chip, nullptr);
    ASSERT_FALSE(chip->isVisible()) << "nothing unsent yet";
    const int rowHeight = toolbar->height();
    const int gridTop = screen->dayGrid()->mapTo(m_view, QPoint(0, 0)).y();

    // The server refuses the day note the receptionist writes: the chip says one was not sent.
    m_clinic->rejectActionsOfType("CreateDayNote");
    DayNotesStrip *strip = screen->notesStrip();
    ASSERT_TRUE(tabTo("frontDeskNotes"));
    press(Qt::Key_Space);
    ASSERT_TRUE(reaches([&] { return strip->panel() && focused() == strip->panel()->input(); }));
    typeText(QStringLiteral("کلید اتاق ۲ پیش نگهبان است"));
    press(Qt::Key_Return);
    ASSERT_TRUE(sendNow());
    ASSERT_TRUE(reaches([&] { return chip->isVisible(); }));
    if (strip->isPopoverOpen()) {
        press(Qt::Key_Escape);
        ASSERT_TRUE(reaches([&] { return !strip->isPopoverOpen(); }));
    }
    QCoreApplication::processEvents();

    EXPECT_EQ(toolbar->height(), rowHeight);
    EXPECT_EQ(screen->dayGrid()->mapTo(m_view, QPoint(0, 0)).y(), gridTop);
    // Every shown control on the one row, whole, the chip among them.
    for (QWidget *control : toolbar->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!control->isVisible())
            continue;
        EXPECT_TRUE(toolbar->rect().contains(control->geometry()))
            << control->metaObject()->className();
        EXPECT_LT(control->geometry().top(), rowHeight / 2) << control->metaObject()->className();
    }
    // Where room was short, the day pulse and the filters button gave it: their words stay in
    // the tooltip and for the screen reader.
    DayPulseStrip *pulse = screen->pulseStrip();
    for (const PulseChip *pulseChip : {pulse->overdueChip(), pulse->unpaidChip()}) {
        if (pulseChip->isVisible() && pulse->isCompact()) {
            EXPECT_TRUE(pulseChip->accessibleName().startsWith(pulseChip->text()));
        }
    }
    FrontDeskFiltersButton *filters = screen->filtersButton();
    if (filters->isCompact()) {
        EXPECT_FALSE(filters->toolTip().isEmpty());
    }
    EXPECT_FALSE(filters->accessibleName().isEmpty());
}

}  // namespace
}  // namespace navira::app
