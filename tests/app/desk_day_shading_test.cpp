// The day grid of the composed desk shades each therapist's working hours and free time: from the
// server's slots where it published them, and from the weekly windows on a day it published none
// for; a time blocked at the desk leaves the free shading at once and stays out of it after the
// sync that sends it.
#include "app/composed_desk_fixture.h"
#include "features/appointments/domain/slot_availability.h"
#include "features/front_desk/presentation/workspace/empty_slot_menu.h"
#include "features/front_desk/presentation/workspace/front_desk_day_grid.h"
#include "features/schedule/presentation/appt_dialog_kit.h"
#include "features/schedule/presentation/block_time_dialog.h"

#include <QScrollBar>

#include <algorithm>
#include <map>

namespace navira::app {
namespace {

using Bands = std::vector<MinuteBand>;

class DeskDayShadingTest : public ComposedDeskTest
{
protected:
    FrontDeskDayGrid *grid() const { return frontDesk()->dayGrid(); }

    // The working bands the seeded weekly windows of the desk's location give each therapist on
    // a clinic day: the starts stepped from the opening while a whole slot fits before the
    // closing. A therapist who works that weekday at another location is not shaded here.
    std::map<QString, Bands> windowBandsOn(QDate day) const
    {
        const std::string location
            = mirrorValue(
                  QStringLiteral("SELECT location_id FROM clinic_connections WHERE is_active = 1"))
                  .toText()
                  .toStdString();
        std::map<QString, Bands> bands;
        for (const auto &row : m_clinic->records("therapist_availability_windows")) {
            if (row.value("weekday", -1) != day.dayOfWeek() - 1
                || row.value("location_id", std::string()) != location)
                continue;
            const int first = *parseClockMinutes(
                QString::fromStdString(row.value("start_time", std::string())));
            const int end
                = *parseClockMinutes(QString::fromStdString(row.value("end_time", std::string())));
            const int step = row.value("duration_min", 45);
            const int starts = (end - first) / step;
            if (starts > 0)
                bands[QString::fromStdString(row.value("therapist_profile_id", std::string()))]
                    .push_back({first, first + starts * step});
        }
        return bands;
    }

    bool freeAt(int column, int minute) const
    {
        for (const MinuteBand &band : grid()->columns()[std::size_t(column)].freeBands)
            if (band.first <= minute && minute < band.end)
                return true;
        return false;
    }

    // Brings a minute of a column into the grid's body, below the page buttons that float over
    // the top of the columns.
    void reveal(int column, int minute)
    {
        grid()->setColumnOffset(std::min(column * kGridColumnWidth, grid()->maxColumnOffset()));
        grid()->verticalScrollBar()->setValue(int(minute * grid()->pixelsPerMinute()) - 100);
    }
};

// Two weeks ahead the demo clinic publishes no slots: the grid shades each therapist's weekly
// windows, all of them free. A quarter hour blocked from the empty-slot menu there leaves the
// free shading at once, is sent once, and stays out of it after the sync.
TEST_F(DeskDayShadingTest, ADayWithoutPublishedSlotsIsShadedFromTheWeeklyWindowsAndTakesABlock)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    // Today's columns are shaded from the server's slots.
    ASSERT_TRUE(reaches([&] {
        return std::any_of(grid()->columns().begin(), grid()->columns().end(), [](const auto &c) {
            return !c.workingBands.empty();
        });
    }));

    // Left is the next day in the right-to-left page.
    const QDate day = frontDesk()->view().today.addDays(14);
    for (int step = 0; step < 14; ++step)
        QTest::keyClick(frontDesk(), Qt::Key_Left);
    ASSERT_TRUE(reaches([&] {
        return frontDesk()->view().anchor == day
               && frontDesk()->view().load == FrontDeskScreenView::Load::ready;
    }));
    const std::map<QString, Bands> expected = windowBandsOn(day);
    ASSERT_FALSE(expected.empty()) << "the demo therapists work some day of every week";
    ASSERT_TRUE(reaches([&] {
        std::size_t shaded = 0;
        for (const FrontDeskDayGrid::Column &column : grid()->columns()) {
            const auto found = expected.find(column.therapist.id);
            const Bands want = found == expected.end() ? Bands{} : found->second;
            if (column.workingBands != want || column.freeBands != want)
                return false;
            shaded += want.empty() ? 0 : 1;
        }
        return shaded > 0;
    }));

    // The first free quarter hour of a shaded column, blocked from its menu.
    int column = -1;
    int minute = -1;
    for (int c = 0; c < int(grid()->columns().size()) && column < 0; ++c) {
        const Bands &free = grid()->columns()[std::size_t(c)].freeBands;
        if (!free.empty()) {
            column = c;
            minute = (free.front().first + 14) / 15 * 15;
        }
    }
    ASSERT_GE(column, 0);
    const QString therapistId = grid()->columns()[std::size_t(column)].therapist.id;
    const std::size_t blocksBefore = m_clinic->records("availability_exceptions").size();
    reveal(column, minute);
    const QPoint point = grid()->pointAt(column, minute) + QPoint(0, 3);
    ASSERT_EQ(grid()->hitAt(point).kind, FrontDeskDayGrid::Hit::Kind::free);
    QTest::mouseClick(grid()->viewport(), Qt::RightButton, Qt::NoModifier, point);
    ASSERT_TRUE(reaches([&] {
        const auto *menu = m_view->findChild<EmptySlotMenu *>();
        return menu && !menu->isClosed() && focused() == menu;
    }));
    press(Qt::Key_X);
    BlockTimeDialog *dialog = nullptr;
    ASSERT_TRUE(reaches([&] { return (dialog = shown<BlockTimeDialog>()) != nullptr; }));
    QTest::mouseClick(dialog->footer()->primaryButton(), Qt::LeftButton);

    // At once, from the row written here: no longer free, still working time.
    ASSERT_TRUE(reaches([&] { return !freeAt(column, minute); }));
    const auto working = [&] {
        const auto &bands = grid()->columns()[std::size_t(column)].workingBands;
        return bands == expected.at(therapistId);
    };
    EXPECT_TRUE(working());

    // Sent once; still out of the free shading after the sync brought the server's row back.
    ASSERT_TRUE(sendNow());
    ASSERT_TRUE(reaches([&] {
        return m_clinic->records("availability_exceptions").size() == blocksBefore + 1
               && syncedAndIdle() && sync().pendingCount == 0;
    }));
    const auto rows = m_clinic->records("availability_exceptions");
    EXPECT_EQ(std::count_if(rows.begin(),
                            rows.end(),
                            [&](const auto &row) {
                                return row.value("therapist_profile_id", std::string())
                                           == therapistId.toStdString()
                                       && row.value("exception_date", std::string())
                                              .starts_with(day.toString(Qt::ISODate).toStdString());
                            }),
              1);
    EXPECT_FALSE(freeAt(column, minute));
    EXPECT_TRUE(working());
    // The rest of the column stays free.
    const Bands &free = grid()->columns()[std::size_t(column)].freeBands;
    EXPECT_FALSE(free.empty());
}

}  // namespace
}  // namespace navira::app
