#include "app/desk_lock_binding.h"

#include "core/bootstrap/unasked_wipe_notice.h"
#include "core/db/local_database_providers.h"
#include "core/db/mirror_wipe_losses.h"
#include "core/permissions/permission_providers.h"
#include "core/screen/desk_feature_registry.h"
#include "core/sync_engine/sync_engine_providers.h"
#include "core/widgets/desk_confirm.h"
#include "features/auth/application/desk_access_tracker.h"
#include "features/auth/application/desktop_startup_sync_coordinator.h"
#include "features/auth/application/lock_controller_providers.h"
#include "features/auth/presentation/lock_screen.h"
#include "features/auth/presentation/lock_screen_texts.h"
#include "foundation/state/guarded_task.h"

#include <QLoggingCategory>
#include <QPointer>

namespace navira::app {

namespace {

Q_LOGGING_CATEGORY(lcDeskLock, "navira.desk.lock")

// The controller turns every refusal into the message of its step; what still fails here (a
// sign-out whose wipe failed, a store that cannot be written) is logged by its kind only, since
// its text may carry what the user typed.
template<typename T>
void runDeskEvent(QObject *owner, const char *event, QCoro::Task<T> task)
{
    state::runGuarded(
        owner,
        std::move(task),
        [](auto &&...) {},
        [event](std::exception_ptr) { qCWarning(lcDeskLock) << "desk event failed:" << event; });
}

// Keeps one of the root view's listeners for as long as the root view lives.
class LockStateFollower : public QObject
{
public:
    LockStateFollower(QObject *parent, state::Subscription subscription)
        : QObject(parent), m_subscription(std::move(subscription))
    {}

private:
    state::Subscription m_subscription;
};

// A wipe a person pressed: when it would take what the server does not have (money above all),
// that is named first and the wipe goes on only on the confirm button; the dialog opens on
// «انصراف». A mirror that cannot be read asks nothing, as before.
QCoro::Task<> wipeOnceConfirmed(QPointer<QWidget> context,
                                state::ProviderContainer *container,
                                QString confirmLabel,
                                std::function<QCoro::Task<>()> wipe)
{
    db::MirrorWipeLosses losses;
    try {
        const std::shared_ptr<db::LocalDatabase> database
            = container->read(db::localDatabaseProvider);
        losses = co_await db::readMirrorWipeLosses(*database);
    } catch (...) {
        qCWarning(lcDeskLock) << "what a wipe would take could not be read";
    }
    // Asked over the lock page, the one place a locked desk opens a dialog.
    QWidget *over = context;
    if (context) {
        for (LockScreen *lock : context->findChildren<LockScreen *>())
            if (lock->isVisible())
                over = lock;
    }
    if (!losses.empty() && over) {
        DeskConfirmOptions options;
        options.description = QString::fromUtf8(lock_texts::kWipeConfirmDescription);
        options.tone = DeskConfirmTone::danger;
        options.warnings = db::mirrorWipeLossLines(losses);
        const QString title = QString::fromUtf8(lock_texts::kWipeConfirmTitle);
        const bool confirmed
            = co_await DeskConfirm::show(over, confirmLabel, title, std::move(options));
        if (!confirmed)
            co_return;
    }
    co_await wipe();
}

}  // namespace

DeskLockEvents deskLockEvents(state::ProviderContainer &container, QObject *owner)
{
    LockController &lock = container.notifier(lockControllerProvider);
    LockController *c = &lock;
    DeskLockEvents events;
    LockScreenEvents &screen = events.screen;
    state::ProviderContainer *wiping = &container;
    const QPointer<QWidget> context(qobject_cast<QWidget *>(owner));
    screen.acknowledgeDeviceRevocation = [c, owner, wiping, context] {
        runDeskEvent(
            owner,
            "acknowledgeDeviceRevocation",
            wipeOnceConfirmed(context, wiping, QString::fromUtf8(lock_texts::kRevokedClear), [c] {
                return c->acknowledgeDeviceRevocation();
            }));
    };
    screen.restartSetupAfterMembershipLost = [c, owner, wiping, context] {
        runDeskEvent(
            owner,
            "restartSetupAfterMembershipLost",
            wipeOnceConfirmed(context, wiping, QString::fromUtf8(lock_texts::kRestartSetup), [c] {
                return c->restartSetupAfterMembershipLost();
            }));
    };
    screen.resetLoginOtp = [c] {
        c->resetLoginOtp();
    };
    screen.loginWithPassword = [c, owner](const QString &identifier, const QString &password) {
        runDeskEvent(owner, "loginWithPassword", c->loginWithPassword(identifier, password));
    };
    screen.sendLoginOtp = [c](const QString &identifier) {
        return c->sendLoginOtp(identifier);
    };
    screen.loginWithOtp = [c, owner](const QString &identifier, const QString &code) {
        runDeskEvent(owner, "loginWithOtp", c->loginWithOtp(identifier, code));
    };
    screen.saveOfflinePasswordAfterOtp = [c, owner](const QString &password) {
        runDeskEvent(
            owner, "saveOfflinePasswordAfterOtp", c->saveOfflinePasswordAfterOtp(password));
    };
    screen.chooseClinic = [c, owner, wiping, context](const ClinicSummary &clinic) {
        runDeskEvent(owner,
                     "chooseClinic",
                     wipeOnceConfirmed(context,
                                       wiping,
                                       QString::fromUtf8(lock_texts::kWipeConfirmChooseClinic),
                                       [c, clinic] { return c->chooseClinic(clinic); }));
    };
    screen.chooseLocation = [c](const LocationSummary &location) {
        c->chooseLocation(location);
    };
    screen.finalizeSetupPin = [c](const QString &pin) {
        return c->finalizeSetupPin(pin);
    };
    screen.verifyPinForOnlineUser = [c, owner](const QString &pin) {
        runDeskEvent(owner, "verifyPinForOnlineUser", c->verifyPinForOnlineUser(pin));
    };
    screen.authenticateWithBiometrics = [c, owner] {
        runDeskEvent(owner, "authenticateWithBiometrics", c->authenticateWithBiometrics());
    };
    screen.goToOfflineLogin = [c] {
        c->goToOfflineLogin();
    };
    screen.goToOnlineLogin = [c] {
        c->goToOnlineLogin();
    };
    screen.leaveOfflineLogin = [c] {
        c->leaveOfflineLogin();
    };
    screen.selectOfflineUser = [c](const QString &userId) {
        c->selectOfflineUser(userId);
    };
    screen.verifyOfflineCredentials = [c, owner](const QString &password, const QString &pin) {
        runDeskEvent(owner, "verifyOfflineCredentials", c->verifyOfflineCredentials(password, pin));
    };
    events.lock = [c] {
        c->lock();
    };
    events.currentState = [c] {
        return c->state();
    };
    // The session side runs each lock's and unlock's turn and publishes the desk's access.
    QPointer<DeskAccessTracker> access = new DeskAccessTracker(container, owner);
    events.lockOrUnlock = [access](const LockState &state) {
        if (access)
            access->lockStateChanged(state);
    };
    return events;
}

bool isLockOrUnlock(std::optional<bool> previousLocked, bool locked)
{
    return locked || !previousLocked || *previousLocked;
}

DesktopShellHooks deskShellHooks(state::ProviderContainer &container, QWidget *context)
{
    state::ProviderContainer *owned = &container;
    QPointer<QWidget> window(context);
    DesktopShellHooks hooks;
    hooks.syncNow = [owned, context] {
        runDeskEvent(context, "syncNow", owned->notifier(syncControllerProvider).syncNow());
    };
    // A kind of record no feature opens yet opens nothing.
    hooks.openPatient = [owned, window](const QString &patientId) {
        if (window)
            owned->read(deskFeatureRegistryProvider)
                ->openRecord(DeskRecordKind::patient, *owned, window, patientId);
    };
    hooks.openAppointment = [owned, window](const QString &appointmentId) {
        if (window)
            owned->read(deskFeatureRegistryProvider)
                ->openRecord(DeskRecordKind::appointment, *owned, window, appointmentId);
    };
    return hooks;
}

void bindDeskLock(DeskRootView &root, state::ProviderContainer &container)
{
    // The acting person is followed from the start, so the redirect of an unlock already knows
    // the pages they may open instead of sending everyone to settings while it would still load.
    container.read(shellPermissionsProvider);
    root.followSync(container.notifier(syncControllerProvider));
    LockController &lock = container.notifier(lockControllerProvider);
    root.setLockState(lock.state());
    new LockStateFollower(
        &root,
        container.listen(
            lockControllerProvider, [view = &root, owned = &container](const LockState &state) {
                // What a wipe took is kept until someone has read it: each unlock
                // reads it again (the first after a restart too, without opening
                // the mirror before the lock page), so the shell says it at once.
                if (!state.isLocked)
                    runDeskEvent(view, "loadUnaskedWipeNotice", loadUnaskedWipeNotice(*owned));
                view->setLockState(state);
            }));
    UnaskedWipeNotice &notice = container.notifier(unaskedWipeNoticeProvider);
    root.setWipeNotice(notice.state());
    new LockStateFollower(
        &root,
        container.listen(unaskedWipeNoticeProvider,
                         [view = &root](const std::optional<db::MirrorWipeLosses> &losses) {
                             view->setWipeNotice(losses);
                         }));
    // The brand pane tells how the workstation's sync stood, from the facts file, so it shows
    // before the mirror is open and after every run.
    new LockStateFollower(&root,
                          container.read(syncFactsStoreProvider)
                              ->watch([view = &root](const std::optional<SyncFacts> &facts) {
                                  view->setSyncFacts(facts);
                              }));
}

}  // namespace navira::app
