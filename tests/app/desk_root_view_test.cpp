/*
 * Drives a real DeskRootView in a test window with hand-moved time, and checks what the root does
 * with lock states, tray commands, idleness and sync snapshots. The fixture plays the session: a
 * state given to setLockState comes back through the lockOrUnlock callback, which writes
 * lockStatusProvider, and the tests then read the route from the router. When the root itself
 * wants to lock, it calls the lock callback, which counts the request and hands a locked state
 * back. Nothing waits on real time, so a test must advance the clock, the timers or the frames
 * before it expects a delayed effect.
 */
#include "app/desk_root_view.h"
#include "app/already_running_view.h"
#include "app/desk_sync_gate.h"
#include "core/navigation/lock_status.h"
#include "core/permissions/permission_providers.h"
#include "core/screen/desk_feature_registry.h"
#include "core/settings/application/desk_settings_providers.h"
#include "core/time/clinic_time_providers.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_services.h"
#include "core/widgets/nv_ticker.h"
#include "foundation/time/manual_timer_source.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace navira::app {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

// A settled state, never busy, whose phase agrees with the flag: locked gives the PIN pane of a
// workstation already set up, unlocked gives the unlocked phase.
LockState rootTestState(bool locked)
{
    LockState state;
    state.isLocked = locked;
    state.isBusy = false;
    state.phase = locked ? LockPhase::pinForExistingSetup : LockPhase::unlocked;
    return state;
}

// The root is deleted in the destructor body, while the container, the clock and the window it was
// built on, all members, are still alive.
class DeskRootViewTest : public ::testing::Test
{
protected:
    DeskRootViewTest()
    {
        // The process-wide sources are replaced before the root exists, so that whatever it starts
        // while being built already runs on the manual ones.
        setDeskTimerSource(&timers);
        setNvTickerSource(&frames);
        const QString folder = dir.path();
        // The shared pointer has an empty owner and only points at the member, so the container
        // never deletes the clock. The timer source below is passed the same way.
        container.overrideWithValue(clockProvider,
                                    std::shared_ptr<const Clock>(std::shared_ptr<void>(), &clock));
        container.overrideWithValue(timerSourceProvider,
                                    std::shared_ptr<TimerSource>(std::shared_ptr<void>(), &timers));
        // Settings live in this test's own temporary folder, so neither another test nor the
        // machine's user can affect them.
        container.overrideWithValue(
            deskSettingsStoreProvider,
            std::make_shared<const DeskSettingsStore>([folder] { return folder; }));
        container.overrideWithValue(
            shellPermissionsProvider,
            ShellDestinations{ShellDestination::frontDesk, ShellDestination::settings});
        DeskRootView::Deps deps;
        deps.container = &container;
        DeskLockEvents events;
        // Answering with a locked state is what takes the desk to the lock page. A test can
        // therefore expect one request to show both in the count and in the path.
        events.lock = [this] {
            ++locks;
            root->setLockState(rootTestState(true));
        };
        // The session side here opens the desk at once, as an unlock whose grants are known.
        events.lockOrUnlock = [this](const LockState &s) {
            // Kept in order and with repeats, so a test can tell how often the root reported a
            // state, not just the last one.
            told << s.isLocked;
            container.notifier(lockStatusProvider)
                .setState({s.isLocked ? DeskAccess::locked : DeskAccess::withGrants});
        };
        root = new DeskRootView(std::move(deps), std::move(events), &window);
        window.resize(1000, 700);
        root->resize(1000, 700);
        window.show();
        root->setLockState(rootTestState(true));
    }
    ~DeskRootViewTest() override
    {
        // The root goes first, while the sources it may still use are set. They are then cleared
        // because they point at members that are about to be destroyed.
        delete root;
        setDeskTimerSource(nullptr);
        setNvTickerSource(nullptr);
    }

    QString path() const { return root->router().currentLocation().path(); }
    void unlock() { root->setLockState(rootTestState(false)); }

    QTemporaryDir dir;
    ManualClock clock{Instant::fromUnixSeconds(1'780'000'000)};
    ManualTimerSource timers{clock};
    ManualTickerSource frames;
    state::ProviderContainer container;
    QWidget window;
    DeskRootView *root = nullptr;
    int locks = 0;
    QList<bool> told;
};

TEST_F(DeskRootViewTest, StartsLockedOnTheLockScreenAndFollowsUnlock)
{
    EXPECT_EQ(path(), QStringLiteral("/lock"));
    EXPECT_NE(root->lockScreen(), nullptr);
    EXPECT_EQ(root->page(), root->lockScreen());
    EXPECT_TRUE(container.read(lockStatusProvider).isLocked());
    unlock();
    EXPECT_FALSE(container.read(lockStatusProvider).isLocked());
    EXPECT_EQ(path(), QStringLiteral("/front-desk"));
    EXPECT_EQ(told, (QList<bool>{true, false}));
}

// This root gets only currentState: the fixture's lock count and told list take no part here.
TEST_F(DeskRootViewTest, FirstLockScreenDrawsTheControllersStateBeforeTheRootIsTold)
{
    delete root;
    LockState decided = rootTestState(true);
    decided.setup = WorkstationSetup{};
    DeskRootView::Deps deps;
    deps.container = &container;
    DeskLockEvents events;
    events.currentState = [&decided] {
        return decided;
    };
    root = new DeskRootView(std::move(deps), std::move(events), &window);
    ASSERT_NE(root->lockScreen(), nullptr);
    EXPECT_EQ(root->lockScreen()->state(), decided);
    auto *pin = root->lockScreen()->findChild<QWidget *>(QStringLiteral("lockPinInput"));
    ASSERT_NE(pin, nullptr);

    // Told the same state, the screen keeps the pane it drew.
    root->setLockState(decided);
    // Comparing the pointer, not just the presence, shows that the pane was not rebuilt. A rebuilt
    // one would lose whatever had been typed in it.
    EXPECT_EQ(root->lockScreen()->findChild<QWidget *>(QStringLiteral("lockPinInput")), pin);
    // A later state of the controller is the root's own from then on.
    decided.phase = LockPhase::onlineLogin;
    root->setLockState(decided);
    EXPECT_NE(root->lockScreen()->findChild<QWidget *>(QStringLiteral("lockIdentifier")), nullptr);
}

TEST_F(DeskRootViewTest, LockingClosesEveryDialogAndSidePanel)
{
    unlock();
    pushDeskDialog(root, new QLabel(QStringLiteral("سارا رضایی")));
    pushDeskSlideover(root, new QLabel(QStringLiteral("۰۹۱۲۱۲۳۴۵۶۷")), QStringLiteral("بیمار"));
    ASSERT_EQ(DeskOverlayHost::find(root)->openRoutes().size(), 2U);
    root->setLockState(rootTestState(true));
    EXPECT_TRUE(DeskOverlayHost::find(root)->openRoutes().empty());
    EXPECT_EQ(path(), QStringLiteral("/lock"));
    // The routes are gone at once, but the panels are counted only after frames, timers and posted
    // events have had their turn, since closing may need them.
    frames.advance(1000);
    timers.advance(seconds(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(deskOpenPanelCount(), 0);
}

TEST_F(DeskRootViewTest, IdleTimeLocksAndShowsTheLockScreen)
{
    unlock();
    // Seven minutes is just under the limit. Three such stretches make 21 minutes without a lock,
    // which holds only if the click and the key press each restart the count.
    timers.advance(minutes(7));
    QTest::mouseClick(root->page(), Qt::LeftButton);
    timers.advance(minutes(7));
    // Typing in a dialog over the page counts too.
    auto *field = new QLineEdit;
    pushDeskDialog(root, field);
    QTest::keyClick(field, Qt::Key_A);
    timers.advance(minutes(7));
    EXPECT_EQ(locks, 0);
    // Hovering does not count.
    QMouseEvent hover(QEvent::MouseMove,
                      QPointF(5, 5),
                      QPointF(5, 5),
                      Qt::NoButton,
                      Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(root->page(), &hover);
    // Eight minutes since the key press but only one since the hover: the lock comes only if the
    // hover did not restart the count.
    timers.advance(minutes(1));
    EXPECT_EQ(locks, 1);
    EXPECT_EQ(path(), QStringLiteral("/lock"));
    EXPECT_FALSE(root->autoLock().isIdleTimerRunning());
}

TEST_F(DeskRootViewTest, TheFeaturesIdleWarmUpsRunOnceAWhileAfterTheFirstUnlockedPage)
{
    QStringList ran;
    auto registry = std::make_shared<DeskFeatureRegistry>();
    registry->addIdleWarmUp([&ran](state::ProviderContainer &) { ran << QStringLiteral("a"); });
    registry->addIdleWarmUp([&ran](state::ProviderContainer &) {
        ran << QStringLiteral("b");
        // Thrown after the name is noted, so the list still proves that this one ran.
        throw std::runtime_error("a warm-up that fails");
    });
    registry->addIdleWarmUp([&ran](state::ProviderContainer &) { ran << QStringLiteral("c"); });
    container.overrideWithValue(deskFeatureRegistryProvider,
                                std::shared_ptr<const DeskFeatureRegistry>(registry));

    // The lock screen is no page to warm up after.
    timers.advance(minutes(1));
    EXPECT_TRUE(ran.isEmpty());
    unlock();
    // The wait is pinned between 1400 and 1500 ms: nothing has run here, and 100 ms later only the
    // first has.
    timers.advance(std::chrono::milliseconds(1400));
    EXPECT_TRUE(ran.isEmpty());
    // One per turn: a key pressed meanwhile waits for one at the most.
    timers.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(ran, QStringList{QStringLiteral("a")});
    // A failing one stops neither the desk nor the others.
    timers.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(ran, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));

    // Once: a later unlock runs none again.
    root->setLockState(rootTestState(true));
    unlock();
    timers.advance(minutes(1));
    EXPECT_EQ(ran.size(), 3);
}

// Being hidden 10 seconds after the unlock does not lock, but being hidden at 25 seconds does.
// Only the clock is moved here, so the lock has to come from the lifecycle call itself.
TEST_F(DeskRootViewTest, HiddenAfterTheGraceLocks)
{
    unlock();
    clock.advance(seconds(10));
    root->lifecycleChanged(DeskLifecycleState::hidden);
    EXPECT_EQ(locks, 0);
    clock.advance(seconds(15));
    root->lifecycleChanged(DeskLifecycleState::hidden);
    EXPECT_EQ(locks, 1);
    EXPECT_EQ(path(), QStringLiteral("/lock"));
}

// A locked desk stays on the lock page whatever the command, and the lock command still reaches
// the callback there.
TEST_F(DeskRootViewTest, TrayCommandsNavigateByLockState)
{
    struct Case
    {
        bool locked;
        DesktopCommand command;
        const char *path;
        int locks;
    } cases[] = {
        {true, DesktopCommand::open, "/lock", 0},
        {true, DesktopCommand::settings, "/lock", 0},
        {true, DesktopCommand::lock, "/lock", 1},
        {false, DesktopCommand::open, "/front-desk", 0},
        {false, DesktopCommand::settings, "/settings", 0},
        {false, DesktopCommand::lock, "/lock", 1},
    };
    // The cases share one root, so their order matters: the first unlocked case follows a locked
    // one and starts from the front desk that the unlock has just led to.
    for (const Case &c : cases) {
        root->setLockState(rootTestState(c.locked));
        // Reset after the state is set, so that only the command's own request is counted.
        locks = 0;
        root->handleDesktopCommand(c.command);
        EXPECT_EQ(path(), QString::fromLatin1(c.path)) << c.locked << int(c.command);
        EXPECT_EQ(locks, c.locks) << c.locked << int(c.command);
    }
}

TEST_F(DeskRootViewTest, FirstDownloadCoversEveryScreenAndTakesThePointer)
{
    state::StateController<SyncSnapshot> sync(SyncSnapshot{});
    root->followSync(sync);
    unlock();
    // Following an idle sync covers nothing. The cover appears with the pulling snapshot and goes
    // with the next idle one.
    EXPECT_FALSE(root->syncGate()->isCovering());
    SyncSnapshot pulling;
    pulling.activity = DeskSyncActivity::pulling;
    sync.setState(pulling);
    EXPECT_TRUE(root->syncGate()->isCovering());
    const QPoint centre = root->syncGate()->rect().center();
    EXPECT_EQ(root->syncGate()->childAt(centre)->window(), root->window());
    // The widget found at the centre must be the notice or something inside it, which shows that a
    // click there lands on the gate and not on the page below.
    QWidget *under = root->syncGate()->childAt(centre);
    EXPECT_TRUE(under == root->syncGate()->notice()
                || root->syncGate()->notice()->isAncestorOf(under));
    sync.setState(SyncSnapshot{});
    EXPECT_FALSE(root->syncGate()->isCovering());
}

TEST(AlreadyRunningView, CloseEndsTheProcessWithZero)
{
    // Starts empty, so the comparison with 0 also fails when the button never calls back.
    std::optional<int> code;
    AlreadyRunningView view([&code](int c) { code = c; });
    view.findChild<QAbstractButton *>(QStringLiteral("alreadyRunningClose"))->click();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("alreadyRunningText"))->text(),
              QStringLiteral("ناویرا از قبل باز است. از پنجرهٔ بازشده استفاده کنید."));
}

}  // namespace
}  // namespace navira::app
