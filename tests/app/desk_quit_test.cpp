// Quitting the desk the way its window's close does, against the fake clinic: the host ends its
// event loop as soon as the window is gone (linux/runner quits on the window's destruction), so
// whatever the quit starts must be over before then.
#include "app/desk_auto_lock.h"
#include "composed_desk_fixture.h"
#include "core/db/money_to_return.h"
#include "core/undo/desk_undo_coordinator.h"
#include "support/hang_limit.h"

#include <QPointer>

namespace navira::app {
namespace {

class DeskQuitTest : public ComposedDeskTest
{
protected:
    // The close button pressed on the desk's window, and the host's event loop turned until the
    // window is gone, as the host does: the window manager's destroy hides the window and deletes
    // it later, and the host quits its loop when it is destroyed. The desk goes with the window.
    ::testing::AssertionResult closeTheWindowAndEndTheLoop()
    {
        QPointer<QWidget> window(m_view);
        m_fakes.windowManager.onDestroy = [window] {
            if (window) {
                window->hide();
                window->deleteLater();
            }
        };
        QObject::connect(m_view, &QObject::destroyed, qApp, &QCoreApplication::quit);
        // Only a quit that never comes reaches this.
        QTimer hang;
        hang.setSingleShot(true);
        QObject::connect(&hang, &QTimer::timeout, qApp, &QCoreApplication::quit);
        hang.start(navira::testing::kHangLimitMs);
        m_fakes.windowManager.pressCloseButton();
        QCoreApplication::exec();
        m_fakes.windowManager.onDestroy = {};
        if (window)
            return ::testing::AssertionFailure() << "the window is still there";
        m_view = nullptr;
        m_desk = nullptr;
        return ::testing::AssertionSuccess();
    }

    // The desk started again in a window of its own, as the next start of the program, up to
    // its lock screen.
    void startAgain()
    {
        m_view = new QWidget;
        m_view->resize(1280, 800);
        m_view->show();
        m_view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_view));
        startTheDesk();
        ASSERT_TRUE(reaches([&] { return phaseIs(LockPhase::pinForExistingSetup); }));
    }
    void unlockWithThePin()
    {
        ASSERT_TRUE(reaches([&] { return focusIsIn("lockPinInput"); }));
        type(QString::fromLatin1(kPin));
        press(Qt::Key_Return);
        ASSERT_TRUE(reaches([&] { return path() == QLatin1String(desk_paths::kFrontDesk); }));
    }
};

// Cash taken at the counter and the window closed at once: the quit locks the desk (the window
// goes away), the lock's pause of sync reads the mirror to its end and the mirror is closed
// before the loop ends, so nothing of the desk is left waiting (its database object is gone with
// the desk). The payment, still inside its undo window, stays in the outbox and is sent once at
// the next start.
TEST_F(DeskQuitTest, AQuitRightAfterACashPaymentLeavesNothingPendingAndSendsThePaymentNextStart)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const std::optional<UnpaidBlock> unpaid = unpaidBlock();
    ASSERT_TRUE(unpaid) << "the demo clinic books unpaid appointments today";
    m_clinic->setPatientCredit(unpaid->patientId.toStdString(), 0);
    TakePaymentPanel *payment = openTakePayment(
        unpaid->block, [](TakePaymentPanel *panel) { return panel->submitButton()->isEnabled(); });
    ASSERT_NE(payment, nullptr);
    QTest::mouseClick(payment->submitButton(), Qt::LeftButton);
    const QString action = queuedActionId(db::kCounterPaymentAction);
    ASSERT_FALSE(action.isEmpty());
    // Long enough after the unlock that putting the window away locks the desk.
    m_world->advance(kLifecycleLockGrace + std::chrono::seconds(1));
    const std::weak_ptr<db::LocalDatabase> mirror = container().read(db::localDatabaseProvider);

    ASSERT_TRUE(closeTheWindowAndEndTheLoop());
    EXPECT_TRUE(mirror.expired()) << "the mirror's database outlived the desk";
    EXPECT_EQ(pushesOf(action), 0u);

    // The next start: the payment is in the outbox, past its undo window, and sent once.
    m_world->advance(DeskUndoCoordinator::kWindow);
    startAgain();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(mirrorValue(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE"
                                         " client_action_id = '%1' AND status = 'queued'")
                              .arg(action))
                  .toInt64(),
              1);
    unlockWithThePin();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(sent({action}));
    EXPECT_EQ(pushesOf(action), 1u);
}

}  // namespace
}  // namespace navira::app
