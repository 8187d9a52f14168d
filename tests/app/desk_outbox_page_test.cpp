// The outbox page of the composed desk against the fake clinic, reached by keys and clicks: a move
// the server refused because its time was taken is moved again to another time from the
// conflict's card, by the keyboard, with one toast for it; and a sync run that lands while the
// receptionist works further down the page leaves her where she was, the keyboard included.
#include "app/composed_desk_fixture.h"
#include "core/undo/desk_undo_coordinator.h"
#include "features/front_desk/domain/day_grid_rules.h"
#include "features/front_desk/presentation/workspace/reschedule_confirm_dialog.h"
#include "features/outbox_review/presentation/conflict_panel.h"
#include "features/outbox_review/presentation/outbox_screen.h"
#include "features/outbox_review/presentation/pick_new_time_dialog.h"
#include "features/shell/presentation/shell_sidebar.h"
#include "features/shell/presentation/shell_widgets.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>

namespace navira::app {
namespace {

class DeskOutboxPageTest : public ComposedDeskTest
{
protected:
    FrontDeskDayGrid *grid() const { return frontDesk()->dayGrid(); }

    qint64 queuedMoves() const
    {
        return mirrorValue(QStringLiteral("SELECT COUNT(*) FROM sync_outbox"
                                          " WHERE action_type = 'RescheduleAppointment'"))
            .toInt64();
    }

    // The block dragged by `minutes` in its own column and the move confirmed: its action, once
    // queued (still in its undo window). The id is a copy: the drag redraws the grid, whose
    // blocks a caller's reference would point into.
    QString moveBlock(QString appointmentId, int minutes)
    {
        const qint64 before = queuedMoves();
        const FrontDeskDayGrid::Block block
            = grid()->blocks()[std::size_t(grid()->blockOf(appointmentId))];
        revealInGrid(block.column, std::min(block.startMinute, block.startMinute + minutes));
        const QRectF box = grid()->blockRect(grid()->blockOf(appointmentId));
        const QPoint from = (box.topLeft() + QPointF(24, 6)).toPoint();
        const QPoint by(0, int(std::lround(minutes * grid()->pixelsPerMinute())));
        if (grid()->hitAt(from).kind != FrontDeskDayGrid::Hit::Kind::block
            || !grid()->bodyRect().contains(from + by)) {
            ADD_FAILURE() << "the block or its landing time is out of view";
            return {};
        }
        QTest::mousePress(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(grid()->viewport(), from + by * step / 10);
        QTest::mouseRelease(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, from + by);
        RescheduleConfirmDialog *dialog = nullptr;
        if (!waitFor([&] {
                dialog = m_view->findChild<RescheduleConfirmDialog *>();
                return dialog && !dialog->isClosed() && dialog->confirmButton()->isEnabled();
            })) {
            ADD_FAILURE() << "no confirmation";
            return {};
        }
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        if (!waitFor([&] { return queuedMoves() == before + 1; })) {
            ADD_FAILURE() << "the move was not queued";
            return {};
        }
        const QString action
            = mirrorValue(QStringLiteral("SELECT client_action_id FROM sync_outbox WHERE"
                                         " action_type = 'RescheduleAppointment' AND"
                                         " entity_id = '%1' ORDER BY rowid DESC LIMIT 1")
                              .arg(appointmentId))
                  .toText();
        if (action.isEmpty())
            ADD_FAILURE() << "the queued move is not the dragged appointment's: "
                          << mirrorValue(QStringLiteral("SELECT group_concat(entity_id || ' ' ||"
                                                        " status, ', ') FROM sync_outbox WHERE"
                                                        " action_type = 'RescheduleAppointment'"))
                                 .toText()
                                 .toStdString()
                          << " dragged " << appointmentId.toStdString();
        return action;
    }

    // A waiting appointment of today, later than now, moved onto the time of another appointment
    // of its therapist and sent: the server answers with a conflict. Its action.
    QString moveIntoATakenTime()
    {
        const int now = kWorldClinicMinute + 30;
        const auto &blocks = grid()->blocks();
        for (const auto &moved : blocks) {
            if (!moved.flags.movable || moved.startMinute < now)
                continue;
            for (const auto &holder : blocks)
                if (holder.column == moved.column && holder.appointment.id != moved.appointment.id
                    && countsTowardColumnLoad(holder.appointment.rawStatus)
                    && holder.startMinute >= now
                    && std::abs(holder.startMinute - moved.startMinute) >= 30) {
                    m_conflicted = moved.appointment.id;
                    m_holder = holder.appointment.id;
                    const QString action
                        = moveBlock(moved.appointment.id, holder.startMinute - moved.startMinute);
                    if (action.isEmpty())
                        return {};
                    if (!sendNow() || !waitFor([&] {
                            return mirrorValue(QStringLiteral("SELECT status FROM sync_outbox"
                                                              " WHERE client_action_id = '%1'")
                                                   .arg(action))
                                           .toText()
                                       == QLatin1String("conflicted")
                                   && !syncRunning();
                        })) {
                        ADD_FAILURE() << "no conflict: " << where();
                        return {};
                    }
                    return action;
                }
        }
        ADD_FAILURE() << "the demo day books two later appointments for one therapist";
        return {};
    }

    ::testing::AssertionResult openTheOutboxPage()
    {
        const ShellSidebar *sidebar = shown<ShellSidebar>();
        if (!sidebar)
            return ::testing::AssertionFailure() << "no sidebar";
        for (SidebarNavItem *item : sidebar->navItems())
            if (item->data().route == QLatin1String(desk_paths::kConflicts)) {
                QTest::mouseClick(item, Qt::LeftButton);
                return reaches([&] {
                    return outbox() && outbox()->view().load == OutboxScreenView::Load::ready;
                });
            }
        return ::testing::AssertionFailure() << "no outbox entry";
    }
    OutboxScreen *outbox() const { return shown<OutboxScreen>(); }

    // The expanded card of the only conflict, once it offers a new time.
    ConflictPanel *conflictCard()
    {
        ConflictPanel *panel = nullptr;
        waitFor([&] {
            const std::vector<ConflictPanel *> panels = outbox()->conflictPanels();
            panel = panels.size() == 1 && panels.front()->pickNewTimeButton() ? panels.front()
                                                                              : nullptr;
            return panel != nullptr;
        });
        return panel;
    }

    QString m_conflicted;
    QString m_holder;
};

// «انتخاب زمان دیگر» on the conflict's card, the keys on a time and Enter: that time is saved,
// queued as the appointment's move, and the move raises one toast, its own offer.
TEST_F(DeskOutboxPageTest, ANewTimeChosenByKeysIsSavedByEnterWithOneToast)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const QString refused = moveIntoATakenTime();
    ASSERT_FALSE(refused.isEmpty());
    ASSERT_TRUE(openTheOutboxPage());
    ConflictPanel *card = conflictCard();
    ASSERT_TRUE(card);
    QTest::mouseClick(card->pickNewTimeButton(), Qt::LeftButton);
    PickNewTimeDialog *dialog = nullptr;
    ASSERT_TRUE(reaches([&] {
        dialog = shown<PickNewTimeDialog>();
        return dialog && dialog->times() == PickNewTimeDialog::Times::chips;
    })) << "the therapist has free time later today";
    const DeskOverlayRoute *route = DeskOverlayRoute::of(dialog);
    ASSERT_TRUE(route);
    ASSERT_TRUE(reaches([&] {
        return route->progress() >= 1 && focused()
               && (focused() == route || route->isAncestorOf(focused()));
    })) << (focused() ? focused()->metaObject()->className() : "no focus");
    for (int step = 0; step < 10 && focused() != dialog->chips(); ++step)
        press(Qt::Key_Tab);
    ASSERT_EQ(focused(), dialog->chips());
    press(Qt::Key_End);
    const int row = dialog->chips()->currentIndex().row();
    ASSERT_GE(row, 0);
    const Instant chosen = dialog->candidates()[std::size_t(row)].startAt;

    const ToastWatch watch(toasts());
    const qint64 movesBefore = queuedMoves();
    press(Qt::Key_Return);
    ASSERT_TRUE(reaches([&] {
        const OutboxScreen::CardState *state = outbox()->cardOf(refused);
        return !shown<PickNewTimeDialog>() && queuedMoves() == movesBefore + 1
               && (!state || !state->busy);
    })) << "Enter saved the new time";
    EXPECT_EQ(
        mirrorValue(
            QStringLiteral("SELECT start_at FROM appointments WHERE id = '%1'").arg(m_conflicted))
            .toInt64(),
        chosen.toUnixSeconds());
    ASSERT_TRUE(reaches([&] { return shownButton(undo_texts::kUndoAction) != nullptr; }));
    EXPECT_EQ(watch.count(), 1u) << "one toast for the new time";
}

// Down the outbox page, the keyboard on the conflict card's «انتخاب زمان دیگر», while another move
// waits in its undo window: the run that sends it lands and the lists change, and the page stays
// where it was with the keyboard on the same button.
TEST_F(DeskOutboxPageTest, ASyncRunThatLandsLeavesThePageWhereItWas)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    ASSERT_FALSE(moveIntoATakenTime().isEmpty());
    // Another appointment moved to free time after the last of its column: queued, held. The
    // day is looked at once the grid shows it again (the conflict's run redraws it).
    QString other;
    int by = 0;
    ASSERT_TRUE(reaches([&] {
        for (const auto &block : grid()->blocks()) {
            if (!block.flags.movable || block.appointment.id == m_conflicted
                || block.appointment.id == m_holder)
                continue;
            int free = block.laneEndMinute;
            for (const auto &next : grid()->blocks())
                if (next.column == block.column)
                    free = std::max(free, next.laneEndMinute);
            free = (free + 14) / 15 * 15 + 15;
            if (free - block.startMinute > 8 * 60 || free >= 23 * 60)
                continue;
            other = block.appointment.id;
            by = free - block.startMinute;
            return true;
        }
        return false;
    })) << "the demo day has another movable appointment";
    const QString waiting = moveBlock(other, by);
    ASSERT_FALSE(waiting.isEmpty()) << "the demo day has another movable appointment";
    // A window low enough for the page to scroll.
    m_view->resize(1280, 420);
    ASSERT_TRUE(openTheOutboxPage());
    ASSERT_TRUE(reaches([&] { return outbox()->view().snapshot.waiting.size() == 1; }));
    ConflictPanel *card = conflictCard();
    ASSERT_TRUE(card);
    const QPointer<QAbstractButton> pick = card->pickNewTimeButton();
    ASSERT_TRUE(pick);
    pick->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(reaches([&] { return focused() == pick; }));
    auto *scroll = outbox()->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(scroll);
    QScrollBar *bar = scroll->verticalScrollBar();
    ASSERT_TRUE(reaches([&] { return bar->maximum() > 0; }))
        << "the page is taller than the window: " << scroll->height() << " of "
        << scroll->widget()->height();
    const int buttonTop = pick->mapTo(scroll->widget(), QPoint(0, 0)).y();
    bar->setValue(std::clamp(buttonTop - 40, 1, bar->maximum()));
    const int scrolled = bar->value();

    m_world->advance(DeskUndoCoordinator::kWindow + std::chrono::seconds(1));
    ASSERT_TRUE(sent({waiting}));
    ASSERT_TRUE(reaches([&] { return outbox()->view().snapshot.waiting.empty(); }));
    // The page lost the waiting action's card and got shorter: let its layout settle, so what
    // is read below is where the page ends up, not the moment before.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(focused(), pick.data()) << "the keyboard stays on the card's button";
    ASSERT_TRUE(pick);
    // A shorter page may not scroll as far as before; it stays as near as it can and never
    // jumps back to the top.
    EXPECT_GT(bar->value(), 0) << "the page did not jump back to the top";
    EXPECT_EQ(bar->value(), std::min(scrolled, bar->maximum())) << "the page stays where it was";
    const QRect shown(scroll->viewport()->mapToGlobal(QPoint(0, 0)), scroll->viewport()->size());
    EXPECT_TRUE(shown.contains(pick->mapToGlobal(pick->rect().center())))
        << "the focused button is still in sight";
}

}  // namespace
}  // namespace navira::app
