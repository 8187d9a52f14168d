#include "app/desk_root_view.h"

#include "app/desk_activity_listener.h"
#include "app/desk_lock_binding.h"
#include "app/desk_sync_gate.h"
#include "core/navigation/desk_routes.h"
#include "core/navigation/lock_status.h"
#include "core/navigation/router_providers.h"
#include "core/screen/desk_feature_registry.h"
#include "core/settings/application/desk_settings_providers.h"
#include "core/theme/app_theme.h"
#include "core/time/clinic_time_providers.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_text_box_alignment.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/desk_wheel_guard.h"
#include "core/widgets/nv_lockup.h"
#include "features/shell/presentation/shell_plain_page.h"

#include <QGuiApplication>
#include <QVBoxLayout>

#include <chrono>
#include <exception>

namespace navira::app {
namespace {

std::optional<DeskLifecycleState> rootLifecycleOf(Qt::ApplicationState state)
{
    switch (state) {
        case Qt::ApplicationActive:
            return DeskLifecycleState::resumed;
        case Qt::ApplicationInactive:
            return DeskLifecycleState::inactive;
        case Qt::ApplicationHidden:
            return DeskLifecycleState::hidden;
        case Qt::ApplicationSuspended:
            return DeskLifecycleState::paused;
    }
    return std::nullopt;
}

}  // namespace

DeskRootView::DeskRootView(Deps deps, DeskLockEvents events, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
    , m_events(std::move(events))
    , m_timers(m_deps.container->read(timerSourceProvider))
    , m_serverTime(m_deps.container->read(serverTimeProvider))
    , m_router(m_deps.container->read(routerProvider))
    , m_autoLock(
          {m_timers.get(),
           [this] { return m_serverTime->serverNow().instant(); },
           [this] { return m_deps.container->read(deskSettingsProvider).lockTimeoutMinutes; },
           [this] {
               lockAndRoute();
           }})
{
    NvLockupArtwork::prepareInBackground();
    // The theme's style sheet first: every widget made after it is polished once, not again.
    auto &settings = m_deps.container->notifier(deskSettingsProvider);
    applyTheme(settings.state().themeMode);
    DeskWheelGuard::install();
    DeskTextBoxAlignment::install();
    setObjectName(QStringLiteral("deskRoot"));
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_gate = new DeskSyncGate;
    column->addWidget(new DeskToastHost(m_gate, nullptr, this));
    m_activity = new DeskActivityListener(
        this, [this] { userActivity(); }, this);

    m_settingsSubscription
        = settings.listen([this](const DeskSettings &previous, const DeskSettings &next) {
              settingsChanged(previous, next);
          });
    connect(m_router.get(), &router::Router::locationChanged, this, [this] { showCurrentPage(); });
    m_accessSubscription = m_deps.container->notifier(lockStatusProvider)
                               .listen([this](const LockStatus &previous, const LockStatus &next) {
                                   accessChanged(previous, next);
                               });
    connect(
        qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            if (const auto state = rootLifecycleOf(s))
                lifecycleChanged(*state);
        });
    showCurrentPage();
}

DeskRootView::~DeskRootView() = default;

QWidget *DeskRootView::page() const
{
    return m_shell ? m_shell->page() : m_gate->page();
}

void DeskRootView::setLockState(const LockState &state)
{
    if (m_lockStateSeen && state == m_lockState)
        return;
    const std::optional<bool> previousLocked
        = m_lockStateSeen ? std::optional<bool>(m_lockState.isLocked) : std::nullopt;
    m_lockState = state;
    m_lockStateSeen = true;

    if (state.isLocked) {
        // Nothing opens behind or over the lock page from now on, what was asked for before the
        // lock and comes only now included; the lock page's own questions alone open over it.
        barDeskOverlays(this, m_lockScreen);
    } else if (!m_lockScreen) {
        liftDeskOverlayBar(this);
    }
    if (state.isLocked && previousLocked != std::optional<bool>(true)) {
        // Nothing that was open stays readable behind the lock screen, nor over it.
        closeAllDeskOverlays(this);
        for (DeskToastHost *host : findChildren<DeskToastHost *>())
            host->controller().dismissForLock();
    }
    if (isLockOrUnlock(previousLocked, state.isLocked) && m_events.lockOrUnlock)
        m_events.lockOrUnlock(state);
    m_autoLock.lockStateChanged(previousLocked, state.isLocked);
    // The router follows how far the desk is open, which the session side publishes when there
    // is one; it moves the page when that changes.
    if (!m_events.lockOrUnlock)
        m_deps.container->notifier(lockStatusProvider)
            .setState(LockStatus{state.isLocked ? DeskAccess::locked : DeskAccess::withGrants});
    if (m_lockScreen)
        m_lockScreen->setState(state);
    if (m_shell)
        m_shell->render({m_lockState, m_sync});
}

void DeskRootView::setSyncFacts(std::optional<SyncFacts> facts)
{
    m_syncFacts = std::move(facts);
    if (m_lockScreen)
        m_lockScreen->setSyncFacts(m_syncFacts);
}

void DeskRootView::setWipeNotice(std::optional<db::MirrorWipeLosses> losses)
{
    m_wipeNotice = std::move(losses);
    if (m_lockScreen)
        m_lockScreen->setWipeNotice(m_wipeNotice);
}

void DeskRootView::followSync(const state::StateNotifier<SyncSnapshot> &sync)
{
    m_gate->follow(sync);
    m_sync = sync.state();
    if (m_shell)
        m_shell->render({m_lockState, m_sync});
    m_syncSubscription = sync.listen([this](const SyncSnapshot &snapshot) {
        m_sync = snapshot;
        if (m_shell)
            m_shell->render({m_lockState, m_sync});
        if (m_lockScreen)
            m_lockScreen->setSyncSnapshot(snapshot);
    });
}

void DeskRootView::lockAndRoute()
{
    if (m_events.lock)
        m_events.lock();
    m_router->go(QString::fromLatin1(desk_paths::kLock));
}

void DeskRootView::handleDesktopCommand(DesktopCommand command)
{
    const bool locked = m_lockState.isLocked;
    switch (command) {
        case DesktopCommand::open:
            m_router->go(QString::fromLatin1(locked ? desk_paths::kLock : desk_paths::kFrontDesk));
            break;
        case DesktopCommand::lock:
            lockAndRoute();
            break;
        case DesktopCommand::settings:
            m_router->go(QString::fromLatin1(locked ? desk_paths::kLock : desk_paths::kSettings));
            break;
    }
}

void DeskRootView::lifecycleChanged(DeskLifecycleState state)
{
    m_autoLock.lifecycleChanged(state);
}

void DeskRootView::userActivity()
{
    m_autoLock.userActivity();
}

bool DeskRootView::event(QEvent *event)
{
    // Hidden to the notification area and shown again.
    if (event->type() == QEvent::Hide && !isVisible())
        lifecycleChanged(DeskLifecycleState::hidden);
    else if (event->type() == QEvent::Show)
        lifecycleChanged(DeskLifecycleState::resumed);
    return QWidget::event(event);
}

void DeskRootView::settingsChanged(const DeskSettings &previous, const DeskSettings &next)
{
    if (previous == next)
        return;
    // The settings controller hands them to the desktop services itself.
    if (previous.themeMode != next.themeMode)
        applyTheme(next.themeMode);
    if (m_lockScreen)
        m_lockScreen->setBiometricUnlockEnabled(next.biometricUnlockEnabled);
    m_autoLock.settingsChanged();
}

void DeskRootView::applyTheme(DeskThemeMode mode)
{
    AppTheme::apply(mode == DeskThemeMode::dark ? AppTheme::dark() : AppTheme::light());
}

void DeskRootView::accessChanged(const LockStatus &previous, const LockStatus &next)
{
    // An unlock that opened without the person's grants left them on settings; the download that
    // brings the grants takes them on to the page those grants open first.
    if (previous.access == DeskAccess::withoutGrants && next.access == DeskAccess::withGrants
        && m_router->currentLocation().path() == QLatin1String(desk_paths::kSettings))
        m_router->go(QString::fromLatin1(desk_paths::kFrontDesk));
}

void DeskRootView::showCurrentPage()
{
    const router::RouteMatch &match = m_router->current();
    const QString key = m_deps.container->read(deskFeatureRegistryProvider)->pageKey(match);
    if (key == m_pageKey && m_gate->page())
        return;
    m_pageKey = key;
    QWidget *page = nullptr;
    if (match.location.path() == QLatin1String(desk_paths::kLock)) {
        // Before the root view is told a state (at start-up), the screen draws the
        // controller's, inside the gate from the start: the field it focuses keeps the focus,
        // which a move into another window would take away.
        const bool firstState = !m_lockStateSeen && m_events.currentState;
        // The cooldown counts down on the lock controller's clock.
        LockScreen::Context context = m_deps.lockScreen;
        if (!context.clock)
            context.clock = m_deps.container->read(clockProvider);
        if (!context.timers)
            context.timers = m_timers;
        auto *lock
            = new LockScreen(m_events.screen,
                             std::move(context),
                             firstState ? m_events.currentState() : m_lockState,
                             m_deps.container->read(deskSettingsProvider).biometricUnlockEnabled,
                             firstState ? m_gate : nullptr);
        lock->setSyncFacts(m_syncFacts);
        lock->setWipeNotice(m_wipeNotice);
        lock->setSyncSnapshot(m_sync);
        m_lockScreen = lock;
        m_shell = nullptr;
        page = lock;
        barDeskOverlays(this, lock);
    } else {
        page = m_deps.makePage ? m_deps.makePage(match, nullptr) : nullptr;
        // Until a page's screen exists: its title.
        if (!page)
            page = makeShellPlainPage(match.location.path());
        page = inShell(page, match.location.path());
        m_lockScreen = nullptr;
        // The lock page went: the desk is open again, unless it locked meanwhile.
        if (!m_lockStateSeen || !m_lockState.isLocked)
            liftDeskOverlayBar(this);
        scheduleIdleWarmUps();
    }
    m_gate->setPage(page);
}

void DeskRootView::scheduleIdleWarmUps()
{
    // Once per process, a while after the first unlocked page (the front desk) has shown and
    // its reads have settled; each warm-up in a turn of its own, so a key pressed meanwhile
    // waits for one warm-up at the most.
    static constexpr std::chrono::milliseconds kFirstWarmUpAfter{1500};
    static constexpr std::chrono::milliseconds kBetweenWarmUps{100};
    if (m_warmUpsArmed)
        return;
    m_warmUpsArmed = true;
    const auto runNext = [this](const auto &self) -> void {
        const auto &warmUps = m_deps.container->read(deskFeatureRegistryProvider)->idleWarmUps();
        if (m_nextWarmUp >= warmUps.size())
            return;
        // What the user never waits for must never stop the desk either.
        try {
            warmUps[m_nextWarmUp++](*m_deps.container);
        } catch (const std::exception &) {
        }
        m_warmUpTimer
            = ScopedTimer(*m_timers, m_timers->singleShot(kBetweenWarmUps, [self] { self(self); }));
    };
    m_warmUpTimer = ScopedTimer(
        *m_timers, m_timers->singleShot(kFirstWarmUpAfter, [runNext] { runNext(runNext); }));
}

QWidget *DeskRootView::inShell(QWidget *page, const QString &path)
{
    if (!m_deps.shell)
        return page;
    if (m_shell) {
        // One frame for every unlocked page: only the page changes.
        m_shell->setPage(page, path);
        return m_shell;
    }
    DesktopShellHooks hooks = *m_deps.shell;
    if (!hooks.go)
        hooks.go = [this](const QString &location) {
            m_router->go(location);
        };
    if (!hooks.lock)
        hooks.lock = [this] {
            lockAndRoute();
        };
    auto *shell = new DesktopShell(*m_deps.container, std::move(hooks), page, path);
    shell->render({m_lockState, m_sync});
    m_shell = shell;
    return shell;
}

}  // namespace navira::app
