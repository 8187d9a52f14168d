#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_confirm.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_toast.h"
#include "widget_test_support.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace navira {
namespace {

template<typename T>
QCoro::Task<> keepFocusAnswer(QCoro::Task<T> task, std::optional<T> &out)
{
    out = co_await std::move(task);
}

// The page of the workspace: takes the keyboard and counts the keys that reach it.
class KeyCountingPage : public QWidget
{
public:
    explicit KeyCountingPage(QWidget *parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        keys.push_back(event->key());
        event->accept();
    }
};

// A window as the desk lays it out: toasts over everything, a sidebar strip along the start
// edge, a button in the chrome, and the routed page (inside its workspace holder) with a button
// of its own.
class DeskFocusTest : public DeskWidgetFixture
{
protected:
    void SetUp() override
    {
        DeskWidgetFixture::SetUp();
        auto *frame = new QWidget;
        m_window = std::make_unique<DeskToastHost>(frame, &m_toasts);
        m_window->setLayoutDirection(Qt::RightToLeft);
        m_sidebar = new QWidget(frame);
        m_sidebar->setProperty(DeskToastHost::kKeepClear, true);
        m_sidebar->setGeometry(1000 - 220, 0, 220, 700);
        m_chromeButton = new QPushButton(QStringLiteral("جستجو"), frame);
        m_chromeButton->setFocusPolicy(Qt::TabFocus);
        m_chromeButton->setGeometry(10, 10, 80, 30);
        m_page = new KeyCountingPage(nullptr);
        m_pageButton = new QPushButton(QStringLiteral("نوبت"), m_page);
        m_pageButton->setGeometry(10, 10, 80, 30);
        m_workspace = new DeskEnter(m_page, QStringLiteral("front-desk"), frame);
        m_workspace->setProperty(kDeskWorkspaceProperty, true);
        m_workspace->setGeometry(0, 50, 780, 650);
        m_window->resize(1000, 700);
        m_window->show();
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        m_page->setFocus();
        advanceMs(400);
    }
    void TearDown() override
    {
        closeAllDeskOverlays(m_window.get());
        advanceMs(1000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_window.reset();
        DeskWidgetFixture::TearDown();
    }
    static QWidget *focused() { return QApplication::focusWidget(); }
    static void press(Qt::Key key) { QTest::keyClick(focused(), key); }
    DeskOverlayHost *host() const { return DeskOverlayHost::find(m_window.get()); }

    DeskToastController m_toasts;
    std::unique_ptr<DeskToastHost> m_window;
    QWidget *m_sidebar = nullptr;
    QPushButton *m_chromeButton = nullptr;
    KeyCountingPage *m_page = nullptr;
    QPushButton *m_pageButton = nullptr;
    DeskEnter *m_workspace = nullptr;
};

TEST_F(DeskFocusTest, AToastNeverTakesTheKeyboardSoSpaceAndEnterCannotUndo)
{
    int undone = 0;
    DeskToastOptions options;
    options.title = QStringLiteral("نوبت ثبت شد");
    options.actions = {{QStringLiteral("برگرداندن"), [&] {
                            ++undone;
                        }}};
    options.requestId = QStringLiteral("req-1");
    options.selectableMessage = true;
    const int id = m_toasts.show(QStringLiteral("NV-1042"), DeskToastVariant::success, options);
    advanceMs(500);
    DeskToastCard *card = m_window->card(id);
    ASSERT_TRUE(card && card->isVisible());
    for (QWidget *w : card->findChildren<QWidget *>())
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << w->metaObject()->className();
    EXPECT_EQ(card->focusPolicy(), Qt::NoFocus);
    ASSERT_EQ(focused(), m_page);

    press(Qt::Key_Space);
    press(Qt::Key_Return);
    press(Qt::Key_Enter);
    EXPECT_EQ(undone, 0);
    EXPECT_EQ(m_page->keys, (std::vector<int>{Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}));

    // The pointer still presses it, and the keyboard stays with the page.
    QTest::mouseClick(card->actionButtons().front(), Qt::LeftButton);
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(focused(), m_page);
}

TEST_F(DeskFocusTest, ToastsStandBesideTheSidebarNotOverItsLinks)
{
    const int id = m_toasts.show(QStringLiteral("پیام"), DeskToastVariant::info);
    advanceMs(500);
    const DeskToastCard *shown = m_window->card(id);
    const QRect card(shown->mapTo(m_window.get(), QPoint(0, 0)), shown->size());
    EXPECT_LE(card.right(), m_sidebar->geometry().left() - DeskToastHost::kEdge + 1);
    EXPECT_GT(card.width(), 0);
}

// Closing any overlay gives the keyboard back: to the widget inside the page that opened it when
// the keyboard had brought the focus there, else (a button clicked, a button of the chrome, an
// opener gone) to the page itself, whose keys then work at once.
TEST_F(DeskFocusTest, ClosingAnOverlayGivesTheKeyboardBackToTheOpenerOrThePage)
{
    enum class Kind { dialog, panel, confirm };
    enum class Opener { pageButtonTabbed, pageButtonClicked, chrome, gone };
    for (const Kind kind : {Kind::dialog, Kind::panel, Kind::confirm}) {
        for (const Opener opener :
             {Opener::pageButtonTabbed, Opener::pageButtonClicked, Opener::chrome, Opener::gone}) {
            SCOPED_TRACE(::testing::Message() << "kind " << int(kind) << " opener " << int(opener));
            QPointer<QPushButton> extra;
            if (opener == Opener::gone) {
                extra = new QPushButton(QStringLiteral("موقت"), m_page);
                extra->show();
                extra->setFocus();
            } else if (opener == Opener::chrome) {
                m_chromeButton->setFocus(Qt::TabFocusReason);
            } else {
                m_pageButton->setFocus(opener == Opener::pageButtonTabbed ? Qt::TabFocusReason
                                                                          : Qt::MouseFocusReason);
            }
            QWidget *before = focused();
            ASSERT_TRUE(before);
            std::optional<bool> answer;
            QCoro::Task<> confirm;
            switch (kind) {
                case Kind::dialog:
                    pushDeskDialog(m_window.get(), new QPushButton(QStringLiteral("باشه")));
                    break;
                case Kind::panel:
                    pushDeskSlideover(m_window.get(),
                                      new QPushButton(QStringLiteral("ثبت")),
                                      QStringLiteral("نوبت"));
                    break;
                case Kind::confirm:
                    confirm = keepFocusAnswer(
                        DeskConfirm::show(
                            m_window.get(), QStringLiteral("لغو نوبت"), QStringLiteral("لغو شود؟")),
                        answer);
                    break;
            }
            advanceMs(420);
            ASSERT_EQ(host()->openRoutes().size(), 1u);
            DeskOverlayRoute *route = host()->openRoutes().front();
            ASSERT_TRUE(focused() && route->isAncestorOf(focused()));
            if (extra)
                delete extra;
            // A toast that appears meanwhile does not take the keyboard: Esc still closes.
            m_toasts.show(QStringLiteral("همگام شد"), DeskToastVariant::info);
            advanceMs(100);
            press(Qt::Key_Escape);
            EXPECT_TRUE(host()->openRoutes().empty());
            QWidget *expected = opener == Opener::pageButtonTabbed
                                    ? static_cast<QWidget *>(m_pageButton)
                                    : m_page;
            EXPECT_EQ(focused(), expected);
            advanceMs(400);
            EXPECT_EQ(focused(), expected);
            if (opener != Opener::pageButtonTabbed) {
                // Left, Right and Home reach the page with no click first.
                m_page->keys.clear();
                press(Qt::Key_Left);
                press(Qt::Key_Right);
                press(Qt::Key_Home);
                EXPECT_EQ(m_page->keys,
                          (std::vector<int>{Qt::Key_Left, Qt::Key_Right, Qt::Key_Home}));
            }
            for (const auto &t : m_toasts.state())
                m_toasts.dismiss(t.id);
        }
    }
}

// Enter presses the confirmation's default button, also when the keyboard was handed back
// beneath it after it opened (a context menu closing gives it back to the page).
TEST_F(DeskFocusTest, EnterConfirmsEvenWhenTheFocusWentBeneathTheConfirmation)
{
    for (const bool stolen : {false, true}) {
        std::optional<bool> answer;
        auto task = keepFocusAnswer(
            DeskConfirm::show(
                m_window.get(), QStringLiteral("لغو نوبت"), QStringLiteral("این نوبت لغو شود؟")),
            answer);
        advanceMs(420);
        DeskOverlayRoute *route = host()->openRoutes().front();
        auto *dialog = qobject_cast<DeskConfirmDialog *>(route->page());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(deskDefaultButton(dialog), dialog->confirmButton());
        EXPECT_EQ(focused(), dialog->confirmButton());
        if (stolen) {
            m_page->setFocus(Qt::PopupFocusReason);
            EXPECT_TRUE(route->isAncestorOf(focused())) << stolen;
        }
        press(Qt::Key_Return);
        ASSERT_TRUE(answer.has_value()) << stolen;
        EXPECT_TRUE(*answer) << stolen;
        EXPECT_EQ(focused(), m_page) << stolen;
        advanceMs(400);
    }
    // Enter on the focused cancel button cancels.
    std::optional<bool> answer;
    auto task = keepFocusAnswer(
        DeskConfirm::show(m_window.get(), QStringLiteral("لغو نوبت"), QStringLiteral("لغو شود؟")),
        answer);
    advanceMs(420);
    auto *dialog = qobject_cast<DeskConfirmDialog *>(host()->openRoutes().front()->page());
    dialog->cancelButton()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Enter);
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(*answer);
}

// A confirmation that destroys something opens on «انصراف»: Enter and Esc answer no, and only
// the confirm button reached on purpose answers yes.
TEST_F(DeskFocusTest, ADestructiveConfirmationDefaultsToCancel)
{
    DeskConfirmOptions options;
    options.tone = DeskConfirmTone::danger;
    // Return, Enter and Esc answer no; Tab to the confirm button and Return answer yes.
    const std::pair<std::vector<Qt::Key>, bool> cases[] = {
        {{Qt::Key_Return}, false},
        {{Qt::Key_Enter}, false},
        {{Qt::Key_Escape}, false},
        {{Qt::Key_Tab, Qt::Key_Return}, true},
    };
    for (const auto &[keys, expected] : cases) {
        std::optional<bool> answer;
        auto task = keepFocusAnswer(
            DeskConfirm::show(
                m_window.get(), QStringLiteral("خروج"), QStringLiteral("خروج؟"), options),
            answer);
        advanceMs(420);
        auto *dialog = qobject_cast<DeskConfirmDialog *>(host()->openRoutes().front()->page());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(deskDefaultButton(dialog), dialog->cancelButton());
        EXPECT_EQ(focused(), dialog->cancelButton());
        for (const Qt::Key key : keys)
            press(key);
        ASSERT_TRUE(answer.has_value()) << keys.size();
        EXPECT_EQ(*answer, expected) << keys.back();
        advanceMs(400);
    }
}

}  // namespace
}  // namespace navira
