// Quitting the desk the way its window's close does, against the fake clinic: the host ends its
// event loop as soon as the window is gone (linux/runner quits on the window's destruction), so
// whatever the quit starts must be over before then.
#include "app/desk_auto_lock.h"
#include "composed_desk_fixture.h"
#include "core/db/money_to_return.h"
#include "core/network/wire_protocol.h"
#include "core/undo/desk_undo_coordinator.h"
#include "support/fake_clinic_server/request_latch.h"
#include "support/hang_limit.h"

#include <QPointer>
#include <QScopeGuard>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace navira::app {
namespace {

// A desk that ends the process itself in the middle of a case would end the program with 0, the
// case and those after it unrun yet passed: while a case forbids it, such an end fails instead.
std::atomic<bool> g_processMustNotEnd{false};
void refuseAnEndInsideTheCase()
{
    if (g_processMustNotEnd.load()) {
        std::fputs("the desk ended the process in the middle of a case\n", stderr);
        std::_Exit(1);
    }
}
class ProcessEndRefused
{
public:
    ProcessEndRefused()
    {
        static const bool registered = std::atexit(refuseAnEndInsideTheCase) == 0;
        EXPECT_TRUE(registered);
        g_processMustNotEnd.store(true);
    }
    ~ProcessEndRefused() { g_processMustNotEnd.store(false); }
    ProcessEndRefused(const ProcessEndRefused &) = delete;
    ProcessEndRefused &operator=(const ProcessEndRefused &) = delete;
};

// The window's close, the next start and its unlock are the fixture's.
class DeskQuitTest : public ComposedDeskTest
{
protected:
    // Cash taken for an unpaid appointment of today at the counter: its action id, with its
    // undo offer on the screen.
    QString takeACashPayment()
    {
        const std::optional<UnpaidBlock> unpaid = unpaidBlock();
        if (!unpaid) {
            ADD_FAILURE() << "the demo clinic books unpaid appointments today";
            return {};
        }
        m_clinic->setPatientCredit(unpaid->patientId.toStdString(), 0);
        TakePaymentPanel *payment = openTakePayment(unpaid->block, [](TakePaymentPanel *panel) {
            return panel->submitButton()->isEnabled();
        });
        if (!payment) {
            ADD_FAILURE() << "no payment panel";
            return {};
        }
        QTest::mouseClick(payment->submitButton(), Qt::LeftButton);
        return queuedActionId(db::kCounterPaymentAction);
    }

    std::size_t windowCalls(const char *method) const
    {
        const auto &calls = m_fakes.windowManager.calls();
        return std::size_t(std::count_if(
            calls.begin(), calls.end(), [&](const auto &call) { return call.method == method; }));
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
    const QString action = takeACashPayment();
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

// «ارسال اکنون» pressed, its run held at the server, and the close button pressed twice: the
// second close joins the first's settle, which waits for the run in flight. The window goes once,
// after the run and the mirror's close; nothing of the desk runs after it (the offer's own wait
// for the run ends before), and the desk never ends the process itself. The server holds the
// payment once.
TEST_F(DeskQuitTest, TwoClosesDuringASyncRunSettleOnceAndTheWindowGoesAfterTheRun)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const QString action = takeACashPayment();
    ASSERT_FALSE(action.isEmpty());
    const std::string push = "/v1" + wire::kOfflinePushPath.toStdString();
    test::RequestLatch pushes;
    test::RequestLatch released;
    // The held push goes on when the test lets it, or when the case ends early.
    const auto releaseOnExit = qScopeGuard([&] {
        m_clinic->setRequestGate({});
        released.arrive();
    });
    m_clinic->setRequestGate([&](const test::RecordedRequest &request) {
        if (request.path != push)
            return;
        pushes.arrive();
        released.waitFor(1, std::chrono::milliseconds(kWaitMs) * 2);
    });
    ASSERT_TRUE(sendNow());
    ASSERT_TRUE(reaches([&] { return pushes.arrivals() == 1 && syncRunning(); }));
    const std::weak_ptr<db::LocalDatabase> mirror = container().read(db::localDatabaseProvider);
    const std::size_t hidesBefore = windowCalls("hide");
    const std::size_t closesBefore = windowCalls("isPreventClose");

    const QPointer<DeskApplication> desk(m_desk);
    const ProcessEndRefused noEndOfItsOwn;
    ASSERT_TRUE(closeTheWindowAndEndTheLoop([&] {
        m_fakes.windowManager.pressCloseButton();
        m_fakes.windowManager.pressCloseButton();
        // Both closes were heard, the window is out of sight and the desk settles: the run may
        // go on.
        EXPECT_TRUE(waitFor([&] {
            return !desk
                   || (windowCalls("isPreventClose") == closesBefore + 2
                       && windowCalls("hide") > hidesBefore
                       && !desk->container().notifier(syncControllerProvider).isSyncEnabled());
        }));
        EXPECT_TRUE(desk) << "the desk went before the run ended";
        released.arrive();
    }));
    EXPECT_TRUE(mirror.expired()) << "the mirror's database outlived the desk";
    EXPECT_EQ(pushesOf(action), 1u);
    const auto verdict = m_clinic->actionVerdict(action.toStdString());
    ASSERT_TRUE(verdict);
    const std::string status = verdict->value("status", std::string());
    EXPECT_EQ(status.rfind("accepted", 0), 0u) << status;
}

}  // namespace
}  // namespace navira::app
