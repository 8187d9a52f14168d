/*
 * Exercises toasts from the call that raises them to their removal. The controller keeps the list
 * of live toasts and hands out ids; the host, built on a page and a pointer to that controller,
 * shows a card for each and picks the corner they stand in. Tests raise toasts on the controller
 * or through DeskSaveToast, then compare the controller's list with the cards. Lifetimes are
 * stepped by hand, so pauses and expiry are checked to within a fraction of a second.
 */
#include "core/widgets/desk_toast.h"

#include "core/widgets/desk_buttons.h"
#include "widget_test_support.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

namespace navira {
namespace {

using std::chrono::milliseconds;

// Sets up one controller and one right-to-left host of 900 by 700, the size that the positions in
// the corner test are worked out from.
class DeskToastTest : public DeskWidgetFixture
{
protected:
    void SetUp() override
    {
        DeskWidgetFixture::SetUp();
        // The new widget is the page under the cards. It becomes a child of the host, where the
        // corner test finds it again.
        m_host = std::make_unique<DeskToastHost>(new QWidget, &m_controller);
        m_host->setLayoutDirection(Qt::RightToLeft);
        m_host->resize(900, 700);
        m_host->show();
    }
    void TearDown() override
    {
        // The host goes before the base class tears down and before the controller it points to is
        // destroyed.
        m_host.reset();
        DeskWidgetFixture::TearDown();
    }
    // Ids in the controller's own order, oldest first, so comparisons check order as well as
    // presence.
    std::vector<int> visibleIds() const
    {
        std::vector<int> ids;
        for (const auto &t : m_controller.state())
            ids.push_back(t.id);
        return ids;
    }

    // Declared before m_host, so it also outlives the host when members are destroyed in reverse
    // order.
    DeskToastController m_controller;
    std::unique_ptr<DeskToastHost> m_host;
};

TEST_F(DeskToastTest, IdsAscendAcrossControllersAndAreNeverReused)
{
    // A second controller with no host still draws from the same run of ids. The checks are
    // relative, a, a + 1, a + 2, because the first value depends on how many toasts were raised
    // earlier in the process.
    DeskToastController other;
    const int a = m_controller.show(QStringLiteral("الف"), DeskToastVariant::info);
    const int b = other.show(QStringLiteral("ب"), DeskToastVariant::info);
    m_controller.dismiss(a);
    const int c = m_controller.show(QStringLiteral("ج"), DeskToastVariant::info);
    EXPECT_GT(a, 0);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, b + 1);
    m_controller.dismiss(a);  // already gone: harmless
    EXPECT_EQ(visibleIds(), std::vector<int>{c});
}

TEST_F(DeskToastTest, AFifthToastPushesOutTheOldest)
{
    std::vector<int> ids;
    for (int i = 0; i < 5; ++i)
        ids.push_back(m_controller.show(QStringLiteral("پیام"), DeskToastVariant::success));
    // Five ids were given and the first is gone, which leaves ids[1] to ids[4] and four cards.
    EXPECT_EQ(visibleIds(), std::vector<int>(ids.begin() + 1, ids.end()));
    ASSERT_EQ(m_host->cards().size(), 4u);
    EXPECT_EQ(m_host->cards().front()->toastId(), ids[1]);
    // Oldest at the top, each card below the previous one, in the bottom end (left) corner of a
    // page without controls.
    const auto cards = m_host->cards();
    for (size_t i = 1; i < cards.size(); ++i)
        EXPECT_GT(cards[i]->y(), cards[i - 1]->y());
    // The resting place is read once the entry time has passed. In a right-to-left host the end
    // side is the left, so x equals the edge margin.
    advanceMs(DeskToastCard::kEntryMs);
    EXPECT_EQ(m_host->corner(), DeskToastHost::Corner::bottomEnd);
    EXPECT_EQ(cards.front()->mapTo(m_host.get(), QPoint(0, 0)).x(), DeskToastHost::kEdge);
    EXPECT_EQ(cards.back()->mapTo(m_host.get(), QPoint(0, cards.back()->height())).y(),
              m_host->height() - DeskToastHost::kEdge);
}

// The cards leave a corner whose controls they would cover: a field in the bottom end corner
// sends them to the top end one, and a button there too to the bottom start one.
TEST_F(DeskToastTest, CardsStandInTheFirstCornerThatCoversNoControl)
{
    QWidget *page = m_host->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(page);
    auto *field = new QLineEdit(page);
    // In a host 700 high this covers y 640 to 680 at the left, where a card in the bottom end
    // corner would stand.
    field->setGeometry(10, m_host->height() - 60, 300, 40);
    field->show();
    const int first = m_controller.show(QStringLiteral("پیام"), DeskToastVariant::info);
    // The corner is already chosen when show returns; no time has to pass.
    EXPECT_EQ(m_host->corner(), DeskToastHost::Corner::topEnd);
    // The card is mapped to host coordinates and compared with geometry in page coordinates, which
    // works because the page starts at the host's origin.
    const QRect card(m_host->card(first)->mapTo(m_host.get(), QPoint(0, 0)),
                     m_host->card(first)->size());
    EXPECT_FALSE(card.intersects(field->geometry()));

    auto *button = new QPushButton(QStringLiteral("ذخیره"), page);
    // Top left, so both corners on the end side are now taken and the next choice is the bottom
    // right.
    button->setGeometry(30, 30, 120, 36);
    button->show();
    m_controller.show(QStringLiteral("پیام دوم"), DeskToastVariant::info);
    EXPECT_EQ(m_host->corner(), DeskToastHost::Corner::bottomStart);
}

// An action's confirmation joins the undo offer the action raised: one toast, the offer's id
// and buttons, the confirmation's title above the offer's line. Without an offer since the
// action began it is a toast of its own.
TEST_F(DeskToastTest, AnActionsConfirmationJoinsItsUndoOffer)
{
    // Ids only grow, so this marks the start of the action: an offer with a higher id was raised
    // since then.
    const int before = DeskToastController::lastId();
    DeskToastOptions offer;
    offer.title = QStringLiteral("لغو نوبت");
    // Marks the toast as one that a later confirmation may join.
    offer.undoOffer = true;
    offer.actions = {{QStringLiteral("برگرداندن"), {}}};
    const int offered
        = m_controller.show(QStringLiteral("تا ۳۰ ثانیه"), DeskToastVariant::success, offer);
    // The returned id is the offer's, since no new toast is made. The confirmation's detail, P-12,
    // goes on a line above the offer's own message.
    const int confirmed = DeskSaveToast::confirm(
        m_host.get(), before, QStringLiteral("نوبت لغو شد"), QStringLiteral("P-12"));
    EXPECT_EQ(confirmed, offered);
    EXPECT_EQ(visibleIds(), std::vector<int>{offered});
    EXPECT_EQ(m_host->card(offered)->titleLabel()->text(), QStringLiteral("نوبت لغو شد"));
    EXPECT_EQ(m_host->card(offered)->messageLabel()->text(), QStringLiteral("P-12\nتا ۳۰ ثانیه"));
    EXPECT_EQ(m_host->card(offered)->actionButtons().size(), 1u);

    // An offer from before the action is not its own.
    const int later = DeskSaveToast::confirm(
        m_host.get(), DeskToastController::lastId(), QStringLiteral("پرداخت ثبت شد"));
    // The marker was the latest id, that of the offer itself, so no offer is newer and the
    // confirmation stands as a second toast.
    EXPECT_NE(later, offered);
    EXPECT_EQ(visibleIds(), (std::vector<int>{offered, later}));
}

TEST_F(DeskToastTest, DurationsFollowTheVariantUnlessGiven)
{
    m_controller.show(QStringLiteral("خطا"), DeskToastVariant::error);
    m_controller.show(QStringLiteral("شد"), DeskToastVariant::success);
    DeskToastOptions undo;
    undo.duration = milliseconds(30000);
    m_controller.show(QStringLiteral("برگشت"), DeskToastVariant::success, undo);
    const auto &list = m_controller.state();
    // Without a duration an error stays 8 seconds and a success 5; the third toast is a success
    // too, but its own 30 seconds win.
    EXPECT_EQ(list[0].duration, milliseconds(8000));
    EXPECT_EQ(list[1].duration, milliseconds(5000));
    EXPECT_EQ(list[2].duration, milliseconds(30000));
}

TEST_F(DeskToastTest, HoverPausesTheLifeAndLeavingResumesIt)
{
    const int id = m_controller.show(QStringLiteral("ذخیره شد"), DeskToastVariant::success);
    DeskToastCard *card = m_host->card(id);
    ASSERT_TRUE(card);
    // One second of the success toast's five is used up, so progress is 0.2 and the three hovered
    // seconds leave it there. After the pointer leaves, 3900 ms bring the total to 4900 and the
    // toast is still up; 200 more pass 5000 and it goes.
    advanceMs(1000);
    hover(card);
    advanceMs(3000);
    EXPECT_TRUE(card->isLifePaused());
    EXPECT_NEAR(card->lifeProgress(), 0.2, 0.01);
    unhover(card);
    advanceMs(3900);
    EXPECT_EQ(visibleIds(), std::vector<int>{id});
    advanceMs(200);
    EXPECT_TRUE(visibleIds().empty());
}

TEST_F(DeskToastTest, ReducedMotionDoesNotShortenTheLife)
{
    m_motion->setReduceMotion(true);
    const int id = m_controller.show(QStringLiteral("خطا"), DeskToastVariant::error);
    // 7900 ms is just short of an error's 8000 and the next 200 pass it, the same life as with
    // motion on.
    advanceMs(7900);
    EXPECT_EQ(visibleIds(), std::vector<int>{id});
    advanceMs(200);
    EXPECT_TRUE(visibleIds().empty());
}

TEST_F(DeskToastTest, CloseButtonAndActionsDismiss)
{
    int undone = 0;
    DeskToastOptions options;
    options.title = QStringLiteral("نوبت لغو شد");
    // The first action has a callback and the second an empty one, which makes a button without
    // work of its own.
    options.actions = {{QStringLiteral("لغو"),
                        [&] {
                            ++undone;
                        }},
                       {QStringLiteral("باشه، ارسال شود"), {}}};
    const int undo = m_controller.show(QStringLiteral("پیام"), DeskToastVariant::success, options);
    const int other = m_controller.show(QStringLiteral("پیام"), DeskToastVariant::info);
    // One click both runs the callback and dismisses that toast, leaving the other one alone.
    QTest::mouseClick(m_host->card(undo)->actionButtons().front(), Qt::LeftButton);
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(visibleIds(), std::vector<int>{other});
    auto *close = qobject_cast<QAbstractButton *>(m_host->card(other)->closeButton());
    ASSERT_TRUE(close);
    EXPECT_EQ(close->accessibleName(), QStringLiteral("بستن پیام"));
    close->click();
    EXPECT_TRUE(visibleIds().empty());
}

TEST_F(DeskToastTest, BlankTitleCountsAsNoTitle)
{
    DeskToastOptions blank;
    blank.title = QStringLiteral("   ");
    const int a = m_controller.show(QStringLiteral("پیام"), DeskToastVariant::info, blank);
    // Three spaces give no title label at all, not an empty one that would take up room.
    EXPECT_EQ(m_host->card(a)->titleLabel(), nullptr);
    ASSERT_TRUE(m_host->card(a)->messageLabel());

    // The text passed to this helper becomes the title, so here it is the message label that is
    // missing.
    const int b = DeskSaveToast::show(m_host.get(), QStringLiteral("نوبت ثبت شد"));
    EXPECT_EQ(m_controller.state().back().variant, DeskToastVariant::success);
    ASSERT_TRUE(m_host->card(b)->titleLabel());
    EXPECT_EQ(m_host->card(b)->messageLabel(), nullptr);
}

TEST_F(DeskToastTest, FailureToastCopiesItsTrackingIdForTwoSeconds)
{
    const int id = DeskSaveToast::showFailure(m_host.get(),
                                              std::make_exception_ptr(std::runtime_error("boom")));
    // Refers to the last entry of the controller's list, so it is read before the next show adds
    // to that list.
    const DeskToastData &data = m_controller.state().back();
    EXPECT_EQ(data.variant, DeskToastVariant::error);
    EXPECT_EQ(data.title, QStringLiteral("ذخیره نشد"));
    EXPECT_FALSE(data.message.isEmpty());
    EXPECT_EQ(m_host->card(id)->copyRow(), nullptr);  // a plain error carries no tracking id

    DeskToastOptions options;
    // A tracking id is what gives the card its copy row.
    options.requestId = QStringLiteral("req-7f3a");
    const int withId = m_controller.show(QStringLiteral("پیام"), DeskToastVariant::error, options);
    ToastCopyId *row = m_host->card(withId)->copyRow();
    ASSERT_TRUE(row);
    row->copyButton()->click();
    EXPECT_EQ(m_clipboard.text(), QStringLiteral("req-7f3a"));
    EXPECT_TRUE(row->isCopied());
    EXPECT_EQ(row->copyButton()->label(), QStringLiteral("کپی شد"));
    // The copied mark lasts 2000 ms: still there after 1999, gone with one more.
    m_timers.advance(milliseconds(1999));
    EXPECT_TRUE(row->isCopied());
    m_timers.advance(milliseconds(1));
    EXPECT_FALSE(row->isCopied());

    // The mark has just run out, so a failed copy must leave it off instead of claiming success.
    m_clipboard.setFail(true);
    row->copyButton()->click();
    EXPECT_FALSE(row->isCopied());
}

}  // namespace
}  // namespace navira
