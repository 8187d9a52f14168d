#pragma once

#include "app/desk_auto_lock.h"
#include "core/desktop/desktop_bootstrap.h"
#include "core/navigation/lock_status.h"
#include "core/sync_engine/sync_facts_store.h"
#include "core/sync_engine/sync_snapshot.h"
#include "core/time/server_time.h"
#include "features/auth/domain/lock_state.h"
#include "features/auth/presentation/lock_screen.h"
#include "features/shell/presentation/desktop_shell.h"
#include "foundation/router/router.h"
#include "foundation/state/provider_container.h"
#include "foundation/state/state_notifier.h"
#include "foundation/state/subscription.h"
#include "foundation/time/timer_source.h"

#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace navira::app {

class DeskActivityListener;
class DeskSyncGate;

// What the root view asks of the lock: the lock screen's events and the lock itself.
struct DeskLockEvents
{
    LockScreenEvents screen;
    // Locks the workstation (the controller's lock); the root view then shows the lock screen.
    std::function<void()> lock;
    // The session side's turn on every lock and every unlock (DeskAccessTracker): from then on it
    // publishes how far the desk is open (lockStatusProvider), which the router follows. Without
    // it the root view opens the desk at every unlock itself.
    std::function<void(const LockState &)> lockOrUnlock;
    // The lock controller's state as it stands; a lock screen made before the root view is
    // given a state draws this one from the start rather than a pane it would replace at once.
    std::function<LockState()> currentState;
};

// The root of a first instance: the routed page (the lock screen while locked; every other page
// inside one desktop shell) inside the toasts and the sync gate, with the workstation's automatic
// locking, the tray's commands and the theme of the settings. Locking closes every dialog, side
// panel and the palette first, so no patient data stays readable over the lock screen.
class DeskRootView : public QWidget
{
    Q_OBJECT

public:
    struct Deps
    {
        // Gives the settings, the router, the server time and the timers (timerSourceProvider).
        state::ProviderContainer *container = nullptr;
        LockScreen::Context lockScreen;
        // The page of an unlocked location; null for a plain page naming the path.
        std::function<QWidget *(const router::RouteMatch &, QWidget *parent)> makePage;
        // When given, every unlocked page sits inside one DesktopShell that stays while the
        // routed page changes. An empty go or lock is the router's go or lockAndRoute.
        std::optional<DesktopShellHooks> shell;
    };

    DeskRootView(Deps deps, DeskLockEvents events, QWidget *parent = nullptr);
    ~DeskRootView() override;

    // The lock controller's state; every change goes through here.
    void setLockState(const LockState &state);
    const LockState &lockState() const { return m_lockState; }

    void followSync(const state::StateNotifier<SyncSnapshot> &sync);
    void handleDesktopCommand(DesktopCommand command);
    void lifecycleChanged(DeskLifecycleState state);
    void userActivity();
    // The controller's lock, then the lock screen.
    void lockAndRoute();

    router::Router &router() const { return *m_router; }
    LockScreen *lockScreen() const { return m_lockScreen; }
    // The workstation's stored sync facts, shown by every lock screen from now on.
    void setSyncFacts(std::optional<SyncFacts> facts);
    // What the last wipe nobody pressed took, for the lock page to say.
    void setWipeNotice(std::optional<db::MirrorWipeLosses> losses);
    // The routed page: the lock screen, or the content page inside the shell.
    QWidget *page() const;
    // The frame around the unlocked page; null while locked or without a shell.
    DesktopShell *shell() const { return m_shell; }
    DeskSyncGate *syncGate() const { return m_gate; }
    const DeskAutoLock &autoLock() const { return m_autoLock; }

protected:
    bool event(QEvent *event) override;

private:
    void showCurrentPage();
    QWidget *inShell(QWidget *page, const QString &path);
    void settingsChanged(const DeskSettings &previous, const DeskSettings &next);
    void applyTheme(DeskThemeMode mode);
    void scheduleIdleWarmUps();
    // A download that brought the grants an unlock lacked moves the person on from settings.
    void accessChanged(const LockStatus &previous, const LockStatus &next);

    Deps m_deps;
    DeskLockEvents m_events;
    std::shared_ptr<TimerSource> m_timers;
    std::shared_ptr<ServerTime> m_serverTime;
    std::shared_ptr<router::Router> m_router;
    LockState m_lockState;
    bool m_lockStateSeen = false;
    DeskAutoLock m_autoLock;
    DeskSyncGate *m_gate = nullptr;
    QPointer<LockScreen> m_lockScreen;
    std::optional<SyncFacts> m_syncFacts;
    std::optional<db::MirrorWipeLosses> m_wipeNotice;
    QPointer<DesktopShell> m_shell;
    SyncSnapshot m_sync;
    state::Subscription m_syncSubscription;
    QString m_pageKey;
    // The features' idle warm-ups, armed by the first unlocked page and run one per turn.
    ScopedTimer m_warmUpTimer;
    std::size_t m_nextWarmUp = 0;
    bool m_warmUpsArmed = false;
    DeskActivityListener *m_activity = nullptr;
    state::Subscription m_settingsSubscription;
    state::Subscription m_accessSubscription;
};

}  // namespace navira::app
