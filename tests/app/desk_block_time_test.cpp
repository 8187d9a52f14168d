// The block-time dialog of the composed desk against the fake clinic, at the size of a desk's
// screen, with clinics of several sizes: every control is on screen at once, it opens on the
// day the front desk shows, and Enter blocks the range.
#include "app/composed_desk_fixture.h"
#include "core/time/persian_date_time.h"
#include "core/widgets/desk_switch.h"
#include "features/front_desk/application/workspace_providers.h"
#include "features/schedule/presentation/appt_dialog_kit.h"
#include "features/schedule/presentation/block_time_dialog.h"
#include "features/schedule/walk_in_texts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

namespace navira::app {
namespace {

class DeskBlockTimeTest : public ComposedDeskTest, public ::testing::WithParamInterface<int>
{
protected:
    // Whether `control` is shown whole: inside the dialog as it stands, and inside the window.
    ::testing::AssertionResult onScreen(const BlockTimeDialog &dialog, const QWidget *control)
    {
        if (!control || !control->isVisible())
            return ::testing::AssertionFailure() << "hidden";
        // A control of the body lies inside what the body shows; the footer, inside the frame.
        const QWidget *viewport = dialog.shell()->scrollArea()->viewport();
        const QWidget *frame = viewport->isAncestorOf(control)
                                   ? viewport
                                   : static_cast<const QWidget *>(dialog.shell());
        const QRect inFrame(control->mapTo(frame, QPoint(0, 0)), control->size());
        if (!frame->rect().contains(inFrame))
            return ::testing::AssertionFailure()
                   << "cut off by the dialog at " << inFrame.x() << "," << inFrame.y() << " "
                   << inFrame.width() << "x" << inFrame.height() << " in " << frame->width() << "x"
                   << frame->height();
        const QRect inWindow(control->mapTo(m_view, QPoint(0, 0)), control->size());
        if (!m_view->rect().contains(inWindow))
            return ::testing::AssertionFailure() << "outside the window";
        return ::testing::AssertionSuccess();
    }
};

// X over the front desk moved to the next day: the dialog shows that day, every chip and
// control fits at 1280×1024 with nothing to scroll sideways or down, and Enter in the reason
// blocks the range on the server once.
TEST_P(DeskBlockTimeTest, EveryControlIsOnScreenAndEnterBlocksTheDayShown)
{
    const int therapists = GetParam();
    m_clinic->addTherapists(0, therapists - 5);
    m_view->resize(1280, 1024);
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    ASSERT_EQ(int(frontDesk()->view().columns().size()), therapists) << "the demo clinic has five";

    // X on today, at 11:00 on the clinic's clock: the dialog opens on 09:00 to 10:00 and says
    // that this range has gone by; Esc leaves it.
    frontDesk()->setFocus(Qt::OtherFocusReason);
    const QDate today = frontDesk()->view().anchor;
    press(Qt::Key_X);
    BlockTimeDialog *morning = nullptr;
    ASSERT_TRUE(reaches([&] {
        morning = this->shown<BlockTimeDialog>();
        return morning && morning->pastNote()->isVisibleTo(morning);
    }));
    EXPECT_EQ(morning->formState().date, today);
    EXPECT_EQ(morning->pastNote()->text(), walk_in_texts::kBlockWhollyPast);
    press(Qt::Key_Escape);
    ASSERT_TRUE(reaches([&] { return !this->shown<BlockTimeDialog>(); }));

    // The next day by its key, then X.
    frontDesk()->setFocus(Qt::OtherFocusReason);
    press(Qt::Key_Left);
    const QDate shown = today.addDays(1);
    ASSERT_TRUE(reaches([&] { return frontDesk()->view().anchor == shown; }));
    press(Qt::Key_X);
    BlockTimeDialog *dialog = nullptr;
    ASSERT_TRUE(reaches([&] {
        dialog = this->shown<BlockTimeDialog>();
        return dialog && int(dialog->therapistChips().size()) == therapists;
    }));
    EXPECT_EQ(dialog->formState().date, shown);
    EXPECT_FALSE(dialog->pastNote()->isVisibleTo(dialog)) << "tomorrow has not gone by";
    EXPECT_EQ(dialog->dateButton()->text(), PersianDateTime::jalaliDate(shown));

    // Nothing to scroll: neither sideways nor down.
    QScrollArea *scroll = dialog->shell()->scrollArea();
    // Once the dialog has come in whole: the footer stands on screen while it grows in.
    ASSERT_TRUE(reaches([&] {
        const DeskOverlayRoute *route = DeskOverlayRoute::of(dialog);
        return (!route || route->progress() >= 1)
               && onScreen(*dialog, dialog->footer()->primaryButton());
    }));
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
    for (const ApptChoiceChip *chip : dialog->therapistChips())
        EXPECT_TRUE(onScreen(*dialog, chip)) << chip->text().toStdString();
    const std::pair<const char *, const QWidget *> controls[] = {
        {"date", dialog->dateButton()},
        {"all day", dialog->allDaySwitch()},
        {"from", dialog->startButton()},
        {"to", dialog->endButton()},
        {"reason", dialog->reasonField()},
        {"consequence", dialog->consequenceLine()},
        {"cancel", dialog->footer()->cancelButton()},
        {"block", dialog->footer()->primaryButton()},
    };
    for (const auto &[name, control] : controls)
        EXPECT_TRUE(onScreen(*dialog, control)) << name;
    EXPECT_FALSE(dialog->startButton()->text().isEmpty());
    EXPECT_FALSE(dialog->endButton()->text().isEmpty());

    // The last therapist chosen by a click; the reason typed; Enter blocks.
    const ApptChoiceChip *last = dialog->therapistChips().back();
    QTest::mouseClick(const_cast<ApptChoiceChip *>(last), Qt::LeftButton);
    const QString therapistId = last->property("therapistId").toString();
    ASSERT_EQ(dialog->formState().therapistId, therapistId);
    ASSERT_TRUE(tabTo("blockTimeReason"));
    typeText(QStringLiteral("جلسهٔ کادر درمان"));
    press(Qt::Key_Return);
    ASSERT_TRUE(reaches([&] { return !this->shown<BlockTimeDialog>(); }));
    const QString actionId = queuedActionId("CreateAvailabilityException");
    ASSERT_FALSE(actionId.isEmpty());
    ASSERT_TRUE(sent({actionId}));
    const auto rows = m_clinic->records("availability_exceptions");
    const auto blocks = std::count_if(rows.begin(), rows.end(), [&](const auto &row) {
        return row.value("therapist_profile_id", std::string()) == therapistId.toStdString()
               && row.value("exception_date", std::string())
                      == shown.toString(Qt::ISODate).toStdString();
    });
    EXPECT_EQ(blocks, 1);
}

INSTANTIATE_TEST_SUITE_P(ClinicSizes, DeskBlockTimeTest, ::testing::Values(5, 12, 30));

}  // namespace
}  // namespace navira::app
