// The day-notes popover on the composed desk against the fake clinic: when it opens by itself
// (the first day view with a note) it is there to read, and the keyboard stays where the
// receptionist is; with many notes its buttons stay below its rows.
#include "app/composed_desk_fixture.h"
#include "features/schedule/presentation/booking_slideover.h"

namespace navira::app {
namespace {

class DeskDayNotesPopoverTest : public ComposedDeskTest
{
protected:
    DayNotesStrip *strip() const { return frontDesk() ? frontDesk()->notesStrip() : nullptr; }
    bool popoverHasTheKeys() const
    {
        return strip() && strip()->panel() && focused()
               && strip()->panel()->isAncestorOf(focused());
    }
    bool frontDeskHasTheKeys() const
    {
        return frontDesk() && focused()
               && (focused() == frontDesk() || frontDesk()->isAncestorOf(focused()));
    }
    std::string focusName() const
    {
        if (!focused())
            return "no focus";
        return std::string(focused()->metaObject()->className()) + " "
               + focused()->objectName().toStdString()
               + (strip() && strip()->isPopoverOpen() ? " (popover open)" : " (popover closed)");
    }
    bool bookingShown() const { return shown<BookingSlideoverBody>() != nullptr; }
    // Today's notes opened by themselves for reading: the keys are still the front desk's.
    void todaysNotesOpenForReading()
    {
        ASSERT_TRUE(reaches([&] {
            return strip() && strip()->view().loaded && !strip()->view().notes.empty()
                   && strip()->isPopoverOpen() && strip()->panel()->isVisible();
        })) << where();
        ASSERT_TRUE(reaches([&] { return frontDeskHasTheKeys(); })) << focusName();
        EXPECT_FALSE(popoverHasTheKeys());
    }
    // B is the desk's «نوبت جدید» (Escape closes it again), never a note «b».
    void bOpensANewAppointment()
    {
        press(Qt::Key_B);
        EXPECT_TRUE(reaches([&] { return bookingShown(); })) << "B opens «نوبت جدید»";
        EXPECT_TRUE(strip()->panel() && strip()->panel()->input()->text().isEmpty());
        press(Qt::Key_Escape);
        ASSERT_TRUE(reaches([&] { return !bookingShown(); }));
        EXPECT_FALSE(noteWritten(QStringLiteral("b")));
    }
    bool noteWritten(const QString &body) const
    {
        return mirrorValue(
                   QStringLiteral("SELECT COUNT(*) FROM day_notes WHERE body = '%1'").arg(body))
                   .toInt64()
               > 0;
    }
};

// The PIN set, the front desk shows today's note by itself: B is the desk's «نوبت جدید», not a
// letter of a note, and Escape closes the popover from the page.
TEST_F(DeskDayNotesPopoverTest, OpenedByItselfItLeavesTheKeysOnTheFrontDesk)
{
    setUpTheWorkstation();
    if (HasFatalFailure())
        return;
    todaysNotesOpenForReading();
    if (HasFatalFailure())
        return;
    bOpensANewAppointment();
    if (HasFatalFailure())
        return;

    // Escape on the page closes the popover; a click into its field gives it the keys.
    if (!strip()->isPopoverOpen())
        QTest::mouseClick(strip(), Qt::LeftButton);
    ASSERT_TRUE(reaches([&] { return strip()->isPopoverOpen(); }));
    QTest::mouseClick(strip()->panel()->input(), Qt::LeftButton);
    ASSERT_TRUE(reaches([&] { return focused() == strip()->panel()->input(); }));
    press(Qt::Key_Escape);
    EXPECT_TRUE(reaches([&] { return !strip()->isPopoverOpen() && frontDeskHasTheKeys(); }));
}

// The next start of the program: the PIN unlocks the desk, today's notes open by themselves for
// reading, and B is the desk's «نوبت جدید» again, not a note «b» for the whole branch.
TEST_F(DeskDayNotesPopoverTest, AfterTheNextStartsUnlockTheKeysAreTheFrontDesks)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(closeTheWindowAndEndTheLoop());
    startAgain();
    if (HasFatalFailure())
        return;
    unlockWithThePin();
    if (HasFatalFailure())
        return;
    todaysNotesOpenForReading();
    if (HasFatalFailure())
        return;
    bOpensANewAppointment();
}

// The popover open on one note; a dozen more arrive with a sync: the popover grows with them (the
// list scrolls past its limit) and its edit and archive buttons stay below the rows.
TEST_F(DeskDayNotesPopoverTest, WithManyNotesItsButtonsStayBelowTheRows)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const std::size_t before = strip()->view().notes.size();
    ASSERT_GE(before, 1u);
    ASSERT_TRUE(tabTo("frontDeskNotes"));
    press(Qt::Key_Space);
    ASSERT_TRUE(reaches([&] { return strip()->isPopoverOpen() && strip()->panel()->isVisible(); }));
    const QString today = strip()->view().notes.front().id;
    auto seeded = m_clinic->record("day_notes", today.toStdString());
    ASSERT_TRUE(seeded);
    constexpr int kMore = 12;
    for (int i = 0; i < kMore; ++i) {
        auto row = *seeded;
        row["id"] = "more-note-" + std::to_string(i);
        row["body"] = "یادداشت شمارهٔ " + std::to_string(i + 1)
                      + " دربارهٔ کارهای امروز پذیرش و اتاق‌ها";
        m_clinic->injectUpsert("day_notes", row);
    }
    testing::waitForTask(container().notifier(syncControllerProvider).syncNow());
    ASSERT_TRUE(reaches([&] { return strip()->view().notes.size() == before + kMore; }));
    DayNotesPanel *panel = strip()->panel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(reaches([&] { return panel->list()->model()->rowCount() == int(before + kMore); }));
    QCoreApplication::processEvents();
    const auto top = [&](QWidget *w) {
        return w->mapTo(panel, QPoint(0, 0)).y();
    };
    QListView *list = panel->list();
    const int listBottom = top(list) + list->height();
    EXPECT_GE(top(panel->editButton()), listBottom);
    EXPECT_GE(top(panel->archiveButton()), listBottom);
    EXPECT_GE(top(panel->input()), listBottom);
    EXPECT_GE(panel->height(), panel->minimumSizeHint().height());
    EXPECT_TRUE(panel->rect().contains(
        QRect(panel->input()->mapTo(panel, QPoint(0, 0)), panel->input()->size())));
}

}  // namespace
}  // namespace navira::app
