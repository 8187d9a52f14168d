/*
 * Opens confirmations, dialogs and side panels over a toast host and checks how they close, what
 * they answer and how they are placed. Answers arrive through coroutines that write into an
 * optional, so a test can tell an overlay still waiting from one closed with no result. Time moves
 * only when a test advances the frame clock, and deferred deletes are sent by hand. The number of
 * open panels is shared beyond a single window, so tests compare it with the value they started
 * from.
 */
#include "core/widgets/desk_overlay.h"

#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_confirm.h"
#include "core/widgets/desk_toast.h"
#include "widget_test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace navira {
namespace {

// Starts `task` and keeps its answer once it has one.
template<typename T>
QCoro::Task<> keepAnswer(QCoro::Task<T> task, std::optional<T> &out)
{
    // The optional is held by reference across the wait, so it must outlive the task; the tests
    // declare it before the task for that reason.
    out = co_await std::move(task);
}

class DeskOverlayTest : public DeskWidgetFixture
{
protected:
    void SetUp() override
    {
        DeskWidgetFixture::SetUp();
        m_window = std::make_unique<DeskToastHost>(new QWidget, &m_toasts);
        m_window->setLayoutDirection(Qt::RightToLeft);
        m_window->resize(1000, 700);
        m_window->show();
    }
    void TearDown() override
    {
        // The order matters: overlays are closed while their window still exists, the clock runs
        // past their closing, the deletes they queued are carried out, and only then does the
        // window go.
        closeAllDeskOverlays(m_window.get());
        m_frames.advance(1000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_window.reset();
        DeskWidgetFixture::TearDown();
    }
    DeskOverlayHost *host() const { return DeskOverlayHost::find(m_window.get()); }
    static void clickAt(QWidget *w, QPoint pos) { QTest::mouseClick(w, Qt::LeftButton, {}, pos); }

    DeskToastController m_toasts;
    std::unique_ptr<DeskToastHost> m_window;
};

TEST_F(DeskOverlayTest, ConfirmAnswersTrueOnlyForTheConfirmButton)
{
    enum class Way { confirm, cancel, escape, barrier, closeAll };
    // Each way of closing gets its own confirmation, and all but the confirm button must answer
    // false.
    for (Way way : {Way::confirm, Way::cancel, Way::escape, Way::barrier, Way::closeAll}) {
        std::optional<bool> answer;
        auto task = keepAnswer(
            DeskConfirm::show(
                m_window.get(), QStringLiteral("تکمیل"), QStringLiteral("این نوبت تکمیل شود؟")),
            answer);
        ASSERT_EQ(host()->openRoutes().size(), 1u);
        DeskOverlayRoute *route = host()->openRoutes().front();
        m_frames.advance(420);
        auto *dialog = qobject_cast<DeskConfirmDialog *>(route->page());
        ASSERT_TRUE(dialog);
        // Being fully open is not an answer: the task still waits until something closes the
        // dialog.
        EXPECT_FALSE(answer.has_value());
        switch (way) {
            case Way::confirm:
                dialog->confirmButton()->click();
                break;
            case Way::cancel:
                dialog->cancelButton()->click();
                break;
            case Way::escape:
                QTest::keyClick(route, Qt::Key_Escape);
                break;
            case Way::barrier:
                // This point is in the window's corner, away from the dialog, so the click lands
                // on the barrier.
                clickAt(route, QPoint(3, 3));
                break;
            case Way::closeAll:
                EXPECT_EQ(closeAllDeskOverlays(m_window.get()), 1);
                break;
        }
        // No frame has advanced since the close, so the answer must come at once and not after the
        // closing animation.
        ASSERT_TRUE(answer.has_value()) << int(way);
        EXPECT_EQ(*answer, way == Way::confirm) << int(way);
        EXPECT_TRUE(host()->openRoutes().empty());
        // Lets the closed route finish its closing before the next round opens another.
        m_frames.advance(300);
    }
}

TEST_F(DeskOverlayTest, AThirdPanelIsRefusedWithTheToastAndTheCountFallsOnEveryClose)
{
    const int before = deskOpenPanelCount();
    DeskOverlayRoute *first = pushDeskSlideover(m_window.get(), new QLabel, QStringLiteral("نوبت"));
    DeskOverlayRoute *second
        = pushDeskSlideover(m_window.get(), new QLabel, QStringLiteral("مراجع"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(deskOpenPanelCount(), before + 2);

    // The outer optional tells whether the task ended, the inner QVariant whether it carried a
    // result. A refusal ends at once with an invalid QVariant.
    std::optional<QVariant> third;
    auto refused = keepAnswer(
        showDeskSlideover(m_window.get(), new QLabel, QStringLiteral("پرداخت")), third);
    ASSERT_TRUE(third.has_value());
    EXPECT_FALSE(third->isValid());
    EXPECT_EQ(deskOpenPanelCount(), before + 2);
    ASSERT_EQ(m_toasts.state().size(), 1u);
    EXPECT_EQ(m_toasts.state().back().message, QStringLiteral("اول پنل باز را ببندید"));
    EXPECT_EQ(m_toasts.state().back().variant, DeskToastVariant::error);
    // The refusal is told over the two open panels, and stays over a panel opened after it.
    const int refusal = m_toasts.state().back().id;
    // Asks the window which child lies at the centre of the card. The card itself or a widget
    // inside it means that nothing covers it; a panel there would fail.
    const auto cardOnTop = [this, refusal] {
        DeskToastCard *card = m_window->card(refusal);
        if (!card)
            return false;
        QWidget *shown = m_window->childAt(card->mapTo(m_window.get(), card->rect().center()));
        return shown == card || card->isAncestorOf(shown);
    };
    EXPECT_TRUE(cardOnTop());

    // Closing by the close button, the barrier, Esc and a result each lower the count.
    m_frames.advance(420);
    auto *panel = qobject_cast<DeskSlideoverPanel *>(second->page());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->closeButton()->accessibleName(), QStringLiteral("بستن"));
    panel->closeButton()->click();
    EXPECT_EQ(deskOpenPanelCount(), before + 1);

    // Closing the second panel freed a place, so this one is accepted and the count is again two
    // above the start.
    DeskOverlayRoute *again
        = pushDeskSlideover(m_window.get(), new QLabel, QStringLiteral("پرداخت"));
    ASSERT_TRUE(again);
    m_frames.advance(420);
    EXPECT_TRUE(cardOnTop());
    // In this right-to-left window the panel stands at the right edge and leaves at least 48
    // pixels free on the left, so x = 5 hits the barrier.
    clickAt(again, QPoint(5, 300));
    EXPECT_EQ(deskOpenPanelCount(), before + 1);

    DeskOverlayRoute *esc = pushDeskSlideover(m_window.get(), new QLabel, QStringLiteral("فهرست"));
    ASSERT_TRUE(esc);
    // The key is sent without advancing the clock, so Esc must work while the panel is still
    // opening. The count goes from two above the start to one, and closing the first panel brings
    // it back.
    QTest::keyClick(esc, Qt::Key_Escape);
    first->close(QStringLiteral("saved"));
    EXPECT_EQ(deskOpenPanelCount(), before);
}

TEST_F(DeskOverlayTest, CloseAllClosesDialogsAndPanelsTogether)
{
    const int before = deskOpenPanelCount();
    pushDeskSlideover(m_window.get(), new QLabel, QStringLiteral("نوبت"));
    std::optional<QVariant> dialogAnswer;
    auto task = keepAnswer(showDeskDialog(m_window.get(), new QLabel(QStringLiteral("متن"))),
                           dialogAnswer);
    // The result is the number of overlays closed: one panel and one dialog make two.
    EXPECT_EQ(closeAllDeskOverlays(m_window.get()), 2);
    ASSERT_TRUE(dialogAnswer.has_value());
    EXPECT_FALSE(dialogAnswer->isValid());
    EXPECT_EQ(deskOpenPanelCount(), before);
    // Closed routes no longer count, even though no frame has run since, so a second call finds
    // nothing.
    EXPECT_EQ(closeAllDeskOverlays(m_window.get()), 0);
}

TEST_F(DeskOverlayTest, PanelWidthIsClampedToTheWindowLess48)
{
    m_window->resize(600, 500);
    DeskSlideoverOptions wide;
    wide.width = 672;
    DeskOverlayRoute *route
        = pushDeskSlideover(m_window.get(), new QLabel, QStringLiteral("نوبت"), wide);
    m_frames.advance(420);
    // 600 less 48 is 552, which is below the requested 672, so the width becomes 552. The panel
    // touches the right edge, as 48 + 552 = 600, and fills the height.
    EXPECT_EQ(route->page()->geometry(), QRect(48, 0, 552, 500));
    route->close();
}

TEST_F(DeskOverlayTest, ReducedMotionOpensAndClosesInOneMillisecond)
{
    m_motion->setReduceMotion(true);
    DeskOverlayRoute *route = pushDeskDialog(m_window.get(), new QLabel(QStringLiteral("متن")));
    // The pointer turns null when the route is destroyed, which makes the deletion visible to the
    // test.
    QPointer<DeskOverlayRoute> alive(route);
    m_frames.advance(1);
    EXPECT_DOUBLE_EQ(route->progress(), 1.0);
    route->close();
    m_frames.advance(1);
    // The route is deleted through a queued event, and no event loop is running here to deliver
    // it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST_F(DeskOverlayTest, EnterReplaysOnlyForANewTrigger)
{
    DeskEnter enter(new QLabel(QStringLiteral("محتوا")), QStringLiteral("a"));
    enter.resize(200, 40);
    m_frames.advance(320);
    EXPECT_DOUBLE_EQ(enter.progress(), 1.0);
    // The same trigger again must leave the finished entrance alone.
    enter.setTrigger(QStringLiteral("a"));
    EXPECT_DOUBLE_EQ(enter.progress(), 1.0);
    enter.setTrigger(QStringLiteral("b"));
    EXPECT_DOUBLE_EQ(enter.progress(), 0.0);
    // A new trigger starts over with the child 8 pixels down; after 320 ms it is back at 0.
    EXPECT_EQ(enter.child()->y(), 8);
    m_frames.advance(320);
    EXPECT_EQ(enter.child()->y(), 0);
}

// Digits and spaces are not strong characters and are passed over. In "12 Main st" the M decides
// for left to right, while "1234" and the empty text have no strong character and fall back to
// right to left.
TEST(DeskConfirmDirection, FirstStrongCharacterDecides)
{
    struct Case
    {
        const char *value;
        Qt::LayoutDirection expected;
    } cases[] = {
        {"۱۲۳۴", Qt::RightToLeft},
        {"1234", Qt::RightToLeft},
        {"  Dr. Karimi", Qt::LeftToRight},
        {"12 Main st", Qt::LeftToRight},
        {"مریم احمدی", Qt::RightToLeft},
        {"", Qt::RightToLeft},
    };
    for (const Case &c : cases)
        EXPECT_EQ(deskDirectionOf(QString::fromUtf8(c.value)), c.expected) << c.value;
}

}  // namespace
}  // namespace navira
