// The receptionist's unlock on the composed desk against the fake clinic: the desk lands on the
// front desk, as the administrator's does, once the person's grants are known.
#include "app/composed_desk_fixture.h"
#include "core/navigation/desk_routes.h"
#include "core/network/wire_protocol.h"
#include "core/session/session_providers.h"

namespace navira::app {
namespace {

class DeskReceptionistUnlockTest : public ComposedDeskTest
{
protected:
    QString receptionistId() const
    {
        return QString::fromStdString(m_clinic->receptionist().userId);
    }

    // From the locked desk: the online sign-in as the receptionist, then the PIN.
    ::testing::AssertionResult unlockAsReceptionist()
    {
        if (!reaches([&] { return phaseIs(LockPhase::pinForExistingSetup); }))
            return ::testing::AssertionFailure() << "not locked: " << where();
        if (!pressButton("lockGoOnline"))
            return ::testing::AssertionFailure() << "no online sign-in";
        if (!reaches([&] { return phaseIs(LockPhase::onlineLogin); }) || !tabTo("lockIdentifier"))
            return ::testing::AssertionFailure() << "no identifier field: " << where();
        type(QString::fromStdString(m_clinic->receptionist().email));
        if (!tabTo("lockPassword"))
            return ::testing::AssertionFailure() << "no password field";
        type(QString::fromLatin1(test::kDemoPassword));
        press(Qt::Key_Return);
        if (!reaches([&] { return phaseIs(LockPhase::pinForExistingSetup); })
            || !focusIsIn("lockPinInput"))
            return ::testing::AssertionFailure() << "no PIN asked: " << where();
        type(QString::fromLatin1(kPin));
        if (!reaches([&] { return !root().lockState().isLocked; }))
            return ::testing::AssertionFailure() << "still locked: " << where();
        if (!root().lockState().signedInUser
            || root().lockState().signedInUser->id != receptionistId())
            return ::testing::AssertionFailure() << "another person acts";
        return ::testing::AssertionSuccess();
    }
};

// The workstation set up by the administrator; the receptionist signs in from the lock screen,
// again after each lock. Her grants are captured anew by the download that follows each unlock
// (for a moment they are not valid): the desk ends on the front desk every time, never left on
// «تنظیمات».
TEST_F(DeskReceptionistUnlockTest, TheReceptionistLandsOnTheFrontDeskAfterEveryUnlock)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    for (int unlock = 0; unlock < 3; ++unlock) {
        SCOPED_TRACE(unlock);
        const std::size_t downloads = requestsTo(wire::kOfflineBootstrapPath);
        root().lockAndRoute();
        ASSERT_TRUE(unlockAsReceptionist());
        // The download after the unlock has run, and her grants are in force.
        ASSERT_TRUE(reaches([&] {
            const ActiveDeskActor &acting = container().read(activeDeskActorProvider);
            return requestsTo(wire::kOfflineBootstrapPath) > downloads && syncedAndIdle()
                   && !syncRunning() && acting.actor && acting.actor->grantsValid
                   && acting.actor->userId == receptionistId();
        }));
        EXPECT_TRUE(reaches([&] {
            return path() == QLatin1String(desk_paths::kFrontDesk) && frontDesk()
                   && frontDesk()->isVisible();
        })) << "left on "
            << path().toStdString();
    }
}

// Each unlock routes once, when her grants are known: from the lock screen straight to the front
// desk, no other page shown between, whatever the download after the unlock takes.
TEST_F(DeskReceptionistUnlockTest, TheReceptionistsUnlockRoutesOnceToTheFrontDesk)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    QStringList visited;
    const QObject scope;
    QObject::connect(&root().router(), &router::Router::locationChanged, &scope, [&] {
        if (visited.isEmpty() || visited.last() != path())
            visited << path();
    });
    for (int unlock = 0; unlock < 2; ++unlock) {
        SCOPED_TRACE(unlock);
        visited.clear();
        const std::size_t downloads = requestsTo(wire::kOfflineBootstrapPath);
        root().lockAndRoute();
        ASSERT_TRUE(unlockAsReceptionist());
        ASSERT_TRUE(reaches([&] {
            return requestsTo(wire::kOfflineBootstrapPath) > downloads && syncedAndIdle()
                   && !syncRunning() && path() == QLatin1String(desk_paths::kFrontDesk);
        })) << visited.join(u' ').toStdString();
        EXPECT_EQ(visited,
                  (QStringList{QString::fromLatin1(desk_paths::kLock),
                               QString::fromLatin1(desk_paths::kFrontDesk)}));
    }
}

}  // namespace
}  // namespace navira::app
