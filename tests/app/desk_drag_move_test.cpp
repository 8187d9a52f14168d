// Dragging an appointment on the day grid of the composed desk against the fake clinic: onto
// another therapist's column the drop is refused aloud and nothing moves; onto a time another
// appointment of its therapist holds, the confirmation warns before the move is confirmed.
#include "app/composed_desk_fixture.h"
#include "features/front_desk/domain/day_grid_rules.h"
#include "features/front_desk/front_desk_texts.h"
#include "features/front_desk/presentation/workspace/reschedule_confirm_dialog.h"

#include <QLabel>

namespace navira::app {
namespace {

class DeskDragMoveTest : public ComposedDeskTest
{
protected:
    FrontDeskDayGrid *grid() const { return frontDesk()->dayGrid(); }

    // The column shown from `column` on, the day scrolled to `minute` a little below the top.
    void showAt(int column, int minute)
    {
        grid()->setColumnOffset(std::min(column * kGridColumnWidth, grid()->maxColumnOffset()));
        grid()->verticalScrollBar()->setValue(int(minute * grid()->pixelsPerMinute()) - 100);
    }

    // Presses the block, moves it by `by` in ten steps and lets it go there.
    void dragBlock(const QString &appointmentId, QPoint by)
    {
        const QRectF box = grid()->blockRect(grid()->blockOf(appointmentId));
        const QPoint from = (box.topLeft() + QPointF(24, 6)).toPoint();
        ASSERT_EQ(grid()->hitAt(from).kind, FrontDeskDayGrid::Hit::Kind::block);
        QTest::mousePress(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(grid()->viewport(), from + by * step / 10);
        m_cursorBeforeDrop = grid()->viewport()->cursor().shape();
        QTest::mouseRelease(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, from + by);
    }

    RescheduleConfirmDialog *openConfirmation() const
    {
        auto *dialog = m_view->findChild<RescheduleConfirmDialog *>();
        return dialog && !dialog->isClosed() ? dialog : nullptr;
    }
    qint64 queuedMoves() const
    {
        return mirrorValue(QStringLiteral("SELECT COUNT(*) FROM sync_outbox"
                                          " WHERE action_type = 'RescheduleAppointment'"))
            .toInt64();
    }
    bool toastTitled(const QString &title) const
    {
        for (const DeskToastData &toast : toasts().state())
            if (toast.title == title)
                return true;
        return false;
    }

    // A movable block, another appointment of its column that holds its time, and free time
    // after the column's last appointment.
    struct MoveCase
    {
        FrontDeskDayGrid::Block moved;
        FrontDeskDayGrid::Block holder;
        int freeMinute = 0;
    };
    std::optional<MoveCase> aMoveIntoAnOverlap() const
    {
        const auto &blocks = grid()->blocks();
        std::optional<FrontDeskDayGrid::Block> moved;
        std::optional<FrontDeskDayGrid::Block> holder;
        for (const auto &candidate : blocks) {
            if (!candidate.flags.movable || moved)
                continue;
            for (const auto &other : blocks)
                if (other.column == candidate.column
                    && other.appointment.id != candidate.appointment.id
                    && countsTowardColumnLoad(other.appointment.rawStatus)
                    && std::abs(other.startMinute - candidate.startMinute) >= 30
                    && other.appointment.status != AppointmentStatusDemo::done) {
                    moved = candidate;
                    holder = other;
                    break;
                }
        }
        if (!moved || !holder)
            return std::nullopt;
        int free = moved->laneEndMinute;
        for (const auto &other : blocks)
            if (other.column == moved->column)
                free = std::max(free, other.laneEndMinute);
        return MoveCase{*moved, *holder, (free + 14) / 15 * 15 + 15};
    }

    struct Drop
    {
        const char *name;
        int minute;
        bool warned;
    };
    // The block dragged to the drop's minute of its column: the confirmation it opens, once the
    // keys are inside it; a recorded failure and null otherwise.
    RescheduleConfirmDialog *dropAndConfirm(const FrontDeskDayGrid::Block &moved, const Drop &drop)
    {
        const int from
            = grid()->blocks()[std::size_t(grid()->blockOf(moved.appointment.id))].startMinute;
        showAt(moved.column, std::min(from, drop.minute));
        const int dy = int(std::lround((drop.minute - from) * grid()->pixelsPerMinute()));
        EXPECT_TRUE(
            grid()->bodyRect().contains(grid()->pointAt(moved.column, drop.minute) + QPoint(0, 10)))
            << "the landing time is in view";
        dragBlock(moved.appointment.id, QPoint(0, dy));
        RescheduleConfirmDialog *dialog = nullptr;
        const bool opened = reaches([&] {
            dialog = openConfirmation();
            return dialog && focused() && dialog->isAncestorOf(focused());
        });
        EXPECT_TRUE(opened) << "no confirmation holding the keys";
        return opened ? dialog : nullptr;
    }

    // A movable block dropped onto another appointment's time of its column, then onto free
    // time: `answer` sees each confirmation and closes it.
    void eachDrop(const std::function<void(const Drop &, RescheduleConfirmDialog *)> &answer)
    {
        const std::optional<MoveCase> move = aMoveIntoAnOverlap();
        ASSERT_TRUE(move) << "the demo day books two appointments for one therapist";
        for (const Drop &drop : {Drop{"onto another appointment", move->holder.startMinute, true},
                                 Drop{"onto free time", move->freeMinute, false}}) {
            SCOPED_TRACE(drop.name);
            RescheduleConfirmDialog *dialog = dropAndConfirm(move->moved, drop);
            if (::testing::Test::HasFatalFailure() || !dialog)
                return;
            answer(drop, dialog);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }

    Qt::CursorShape m_cursorBeforeDrop = Qt::ArrowCursor;
};

// A block dropped on the next therapist's column: the pointer forbids it over that column, the
// drop says in Persian why nothing moved, and nothing is queued.
TEST_F(DeskDragMoveTest, ADropOnAnotherTherapistsColumnIsRefusedInWords)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    ASSERT_GE(grid()->columns().size(), 2u);
    const auto &blocks = grid()->blocks();
    const auto movable = std::find_if(blocks.begin(), blocks.end(), [&](const auto &b) {
        return b.flags.movable && b.column + 1 < int(grid()->columns().size());
    });
    ASSERT_NE(movable, blocks.end()) << "the demo day has a movable appointment";
    const FrontDeskDayGrid::Block block = *movable;
    showAt(block.column, block.startMinute);
    const QPoint next = grid()->pointAt(block.column + 1, block.startMinute)
                        - grid()->pointAt(block.column, block.startMinute);
    ASSERT_TRUE(grid()->bodyRect().contains(
        grid()->blockRect(grid()->blockOf(block.appointment.id)).center().toPoint() + next))
        << "the next column is in view";
    const ToastWatch watch(toasts());

    dragBlock(block.appointment.id, next);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(m_cursorBeforeDrop, Qt::ForbiddenCursor);
    EXPECT_TRUE(reaches([&] { return toastTitled(front_desk_texts::kOtherTherapistDropTitle); }));
    EXPECT_EQ(watch.count(), 1u) << "one toast for the refused drop";
    EXPECT_EQ(openConfirmation(), nullptr);
    EXPECT_EQ(queuedMoves(), 0);
    const int index = grid()->blockOf(block.appointment.id);
    ASSERT_GE(index, 0);
    EXPECT_EQ(grid()->blocks()[std::size_t(index)].column, block.column);
    EXPECT_EQ(grid()->blocks()[std::size_t(index)].appointment.therapistId,
              block.appointment.therapistId);
}

// A block dropped onto the time of another appointment of its therapist: the confirmation says
// the time is taken before anything is confirmed; dropped on free time it says nothing of it.
TEST_F(DeskDragMoveTest, ADropIntoAnOverlapWarnsBeforeConfirming)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    eachDrop([&](const Drop &drop, RescheduleConfirmDialog *dialog) {
        EXPECT_EQ(dialog->overlapWarning()->isVisible(), drop.warned);
        if (drop.warned) {
            EXPECT_EQ(dialog->overlapWarning()->text(), front_desk_texts::kRescheduleOverlap);
        }
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        ASSERT_TRUE(reaches([&] { return openConfirmation() == nullptr; }));
    });
    EXPECT_EQ(queuedMoves(), 0);
}

// Enter on the confirmation of a move into another appointment's time, while the warning shows,
// is «انصراف»: the keys start there and nothing moves. Onto free time Enter confirms, and the
// appointment moves once.
TEST_F(DeskDragMoveTest, WhileTheOverlapWarningShowsEnterCancels)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    eachDrop([&](const Drop &drop, RescheduleConfirmDialog *dialog) {
        ASSERT_EQ(dialog->overlapWarning()->isVisible(), drop.warned);
        EXPECT_EQ(focused(),
                  drop.warned ? dialog->cancelButton()
                              : static_cast<QAbstractButton *>(dialog->confirmButton()));
        press(Qt::Key_Return);
        ASSERT_TRUE(reaches([&] { return openConfirmation() == nullptr; }));
        EXPECT_EQ(queuedMoves(), drop.warned ? 0 : 1);
    });
}

}  // namespace
}  // namespace navira::app
