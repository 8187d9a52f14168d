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

// The window's close, the next start and its unlock are the fixture's.
class DeskQuitTest : public ComposedDeskTest
{};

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
