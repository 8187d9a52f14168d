// The composed desk's toasts, reached by keys and clicks against the fake clinic: one toast per
// action, standing where it takes no click meant for the page or an open panel, its text
// wrapped clear of its close button.
#include "app/composed_desk_fixture.h"
#include "core/widgets/desk_services.h"
#include "core/widgets/desk_toast.h"
#include "features/schedule/appointment_panel_texts.h"
#include "features/schedule/presentation/appointment_dialogs.h"
#include "features/schedule/presentation/appointment_panel.h"
#include "features/schedule/presentation/appt_dialog_kit.h"
#include "features/schedule/presentation/booking_slideover.h"

#include <QLabel>
#include <QLineEdit>

#include <vector>

namespace navira::app {
namespace {

class DeskToastsTest : public ComposedDeskTest
{
protected:
    DeskToastsTest() { m_view->resize(1280, 1024); }

    std::vector<DeskToastCard *> shownCards() const
    {
        std::vector<DeskToastCard *> out;
        for (DeskToastCard *card : m_view->findChildren<DeskToastCard *>())
            if (card->isVisible())
                out.push_back(card);
        return out;
    }
    static QRect onWindow(const QWidget *w)
    {
        return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    }

    // A waiting appointment of today's grid, cancelled from its panel by the patient with a
    // preset reason: its id.
    QString cancelAWaitingAppointment()
    {
        for (const FrontDeskDayGrid::Block &block : gridBlocks()) {
            const AppointmentDemo &a = block.appointment;
            if (!waitingAndSynced(a))
                continue;
            const QString id = a.id;
            AppointmentSlideoverBody *panel = openPanelByClick(block);
            if (!panel) {
                ADD_FAILURE() << "no panel";
                return {};
            }
            if (!waitFor(
                    [&] { return panel->commandButton(AppointmentCommand::cancel) != nullptr; })) {
                ADD_FAILURE() << "no cancel button";
                return {};
            }
            QTest::mouseClick(panel->commandButton(AppointmentCommand::cancel), Qt::LeftButton);
            CancelDialog *dialog = nullptr;
            if (!waitFor([&] {
                    dialog = shown<CancelDialog>();
                    return dialog && !dialog->isLoading();
                })) {
                ADD_FAILURE() << "no cancel dialog";
                return {};
            }
            QTest::mouseClick(dialog->actorChips().front(), Qt::LeftButton);
            QTest::mouseClick(dialog->reasonChips().front(), Qt::LeftButton);
            QTest::mouseClick(dialog->footer()->primaryButton(), Qt::LeftButton);
            return id;
        }
        return {};
    }
    QString statusOf(const QString &id) const
    {
        return mirrorValue(
                   QStringLiteral("SELECT status FROM appointments WHERE id = '%1'").arg(id))
            .toText();
    }
};

// A cancellation's undo offer, then a click on «هفته» where the receptionist sees the button:
// the click reaches the view switch, the week shows, and the cancellation stands. The offer is
// the action's only toast; its text is wrapped clear of its close button and whole.
TEST_F(DeskToastsTest, AClickOnTheViewSwitchDuringAnUndoOfferSwitchesAndUndoesNothing)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const ToastWatch watch(toasts());
    const QString id = cancelAWaitingAppointment();
    ASSERT_FALSE(id.isEmpty()) << "the demo clinic books waiting appointments today";
    ASSERT_TRUE(reaches([&] { return shownButton(undo_texts::kUndoAction) != nullptr; }));
    ASSERT_TRUE(reaches([&] { return statusOf(id).startsWith(QStringLiteral("CANCELLED")); }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(reaches([&] { return !shown<AppointmentSlideoverBody>(); }));
    EXPECT_EQ(watch.count(), 1u) << "one toast for the cancellation";

    for (DeskToastCard *card : shownCards()) {
        const QRect close = onWindow(card->closeButton());
        for (QLabel *label : {card->titleLabel(), card->messageLabel()}) {
            if (!label)
                continue;
            SCOPED_TRACE(label->text().toStdString());
            EXPECT_FALSE(onWindow(label).intersects(close));
            const QRect needed = label->fontMetrics().boundingRect(
                label->contentsRect(), int(label->alignment()) | Qt::TextWordWrap, label->text());
            EXPECT_LE(needed.width(), label->contentsRect().width()) << "the text runs wide";
            EXPECT_LE(needed.height(), label->contentsRect().height()) << "lines are lost";
        }
    }

    // The click lands where the button is drawn, on whatever stands there.
    QAbstractButton *week = frontDesk()->viewButton(FrontDeskView::week);
    const QPoint at = week->mapTo(m_view, week->rect().center());
    QWidget *under = m_view->childAt(at);
    ASSERT_TRUE(under);
    EXPECT_EQ(under, week);
    QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, under->mapFrom(m_view, at));
    EXPECT_TRUE(reaches([&] { return frontDesk()->view().view() == FrontDeskView::week; }));
    EXPECT_TRUE(statusOf(id).startsWith(QStringLiteral("CANCELLED"))) << "the cancellation stands";
    EXPECT_EQ(mirrorCount("sync_outbox"), 1);
}

// A cancellation's card comes while the receptionist aims at the grid: a click that lands on the
// card's undo a moment after it came there was meant for what stood there, and undoes nothing;
// once the card has stood there a moment, its undo undoes.
TEST_F(DeskToastsTest, AClickOnACardThatJustCameThereUndoesNothing)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    // The components' moments pass when the test says so.
    setDeskTimerSource(m_timers.get());
    const QString id = cancelAWaitingAppointment();
    ASSERT_FALSE(id.isEmpty()) << "the demo clinic books waiting appointments today";
    ASSERT_TRUE(reaches([&] { return statusOf(id).startsWith(QStringLiteral("CANCELLED")); }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(reaches([&] { return !shown<AppointmentSlideoverBody>(); }));
    QAbstractButton *undo = nullptr;
    ASSERT_TRUE(reaches([&] { return (undo = shownButton(undo_texts::kUndoAction)) != nullptr; }));

    // The click lands where the undo is drawn, on whatever stands there: the card.
    const auto clickAt = [&](QAbstractButton *button) {
        const QPoint at = button->mapTo(m_view, button->rect().center());
        QWidget *under = m_view->childAt(at);
        if (under)
            QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, under->mapFrom(m_view, at));
        return under;
    };
    EXPECT_EQ(clickAt(undo), undo);
    ASSERT_TRUE(reaches([&] { return !syncRunning(); }));
    EXPECT_TRUE(statusOf(id).startsWith(QStringLiteral("CANCELLED"))) << "the cancellation stands";
    EXPECT_EQ(mirrorCount("sync_outbox"), 1);
    ASSERT_EQ(shownButton(undo_texts::kUndoAction), undo) << "the offer stays";

    // A moment later the card stands where it is seen: its undo is meant.
    m_clock.advance(DeskToastCard::kSettleMs + std::chrono::milliseconds(1));
    m_timers->runDue();
    EXPECT_EQ(clickAt(undo), undo);
    EXPECT_TRUE(reaches([&] { return !statusOf(id).startsWith(QStringLiteral("CANCELLED")); }));
    setDeskTimerSource(nullptr);
}

// With the undo offer shown, the booking panel opens (B): no toast stands over the panel's
// fields and buttons, nor over the toolbar's view switch.
TEST_F(DeskToastsTest, ToastsStandClearOfAnOpenPanelsControlsAndTheViewSwitch)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    ASSERT_FALSE(cancelAWaitingAppointment().isEmpty());
    ASSERT_TRUE(reaches([&] { return shownButton(undo_texts::kUndoAction) != nullptr; }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(reaches([&] { return !shown<AppointmentSlideoverBody>(); }));
    const auto clearOf = [&](const std::vector<const QWidget *> &controls) {
        const std::vector<DeskToastCard *> cards = shownCards();
        ASSERT_FALSE(cards.empty());
        for (DeskToastCard *card : cards)
            for (const QWidget *control : controls) {
                const QRect seen = control->visibleRegion().boundingRect().translated(
                    control->mapTo(m_view, QPoint(0, 0)));
                EXPECT_FALSE(onWindow(card).intersects(seen))
                    << control->metaObject()->className() << " "
                    << control->objectName().toStdString();
            }
    };
    std::vector<const QWidget *> viewSwitch;
    for (const FrontDeskView view : {FrontDeskView::day, FrontDeskView::week, FrontDeskView::month})
        viewSwitch.push_back(frontDesk()->viewButton(view));
    clearOf(viewSwitch);

    frontDesk()->setFocus(Qt::OtherFocusReason);
    press(Qt::Key_B);
    BookingSlideoverBody *booking = nullptr;
    ASSERT_TRUE(reaches([&] { return (booking = shown<BookingSlideoverBody>()) != nullptr; }));
    const DeskOverlayRoute *route = DeskOverlayRoute::of(booking);
    ASSERT_TRUE(route);
    ASSERT_TRUE(reaches([&] { return route->progress() >= 1; }));
    std::vector<const QWidget *> controls;
    for (QWidget *w : route->page()->findChildren<QWidget *>())
        if (w->isVisible() && (qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)))
            controls.push_back(w);
    ASSERT_FALSE(controls.empty());
    clearOf(controls);
}

}  // namespace
}  // namespace navira::app
