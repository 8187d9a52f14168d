#pragma once

#include "core/bootstrap/desktop_bootstrap_repository.h"
#include "core/connection/desktop_connection_api.h"
#include "core/db/local_database.h"
#include "core/session/session_record_store.h"
#include "core/sync/outbox_repository.h"
#include "core/sync_engine/sync_controller.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/domain/lock_state.h"
#include "foundation/http/http_client.h"
#include "foundation/state/provider_container.h"
#include "foundation/time/clock.h"
#include "foundation/time/timer_source.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace navira {

// The lock controller's two demands, as the coordinator reacts to a failed unlock run. Each reads
// the controller when it runs; an empty function does nothing.
struct StartupSyncLockHooks
{
    using Step = std::function<QCoro::Task<>()>;

    // Lock into the online sign-in.
    Step requireSignIn;
    // Lock behind the revocation notice, dropping the stored session and the bearer header.
    Step markDeviceRevoked;
};

// The value of a variable of the process's environment; empty when it is not set.
using EnvironmentReader = std::function<QString(const char *name)>;
QString processEnvironmentValue(const char *name);

// The workstation's host user without the name itself: SHA-256 of "windows:" and the user name
// (USERNAME, else USER, else "unknown"; an empty value counts as unset), as padded Base64url text
// of 44 characters.
QString hostUserIdHash(const EnvironmentReader &environment);

// Everything the coordinator works with; all of it must outlive the coordinator and its runs.
struct DesktopStartupSyncDeps
{
    std::shared_ptr<db::LocalDatabase> database;
    std::shared_ptr<AuthSessionStore> sessions;
    std::shared_ptr<AuthRepository> auth;
    std::shared_ptr<DesktopConnectionApi> connection;
    std::shared_ptr<DesktopBootstrapRepository> bootstrap;
    // The shared client, for the recovery of interrupted counter payments.
    std::shared_ptr<http::HttpClient> client;
    QByteArray appVersion;
    // The configuration's device label: the installation's machine name and the device name of
    // the registration.
    QString deviceLabel;
    std::shared_ptr<const Clock> clock;
    // Times the next try of an unlock whose run did not reach the server; none: no next try.
    std::shared_ptr<TimerSource> timers;
    StartupSyncLockHooks hooks;
    EnvironmentReader environment = processEnvironmentValue;
};

// Connects the lock state to sync. While the workstation is locked sync is off; each unlock with
// a workstation set-up freshens the stored session, makes sure of the installation record and the
// registered device, downloads the bootstrap package, recovers interrupted counter payments,
// writes the package and only then enables sync. Nothing else in the system enables sync.
//
// A lock never waits for the network: it raises the generation, and a run in flight looks at the
// generation after the download, after the recovery and after the write, and drops the rest when
// it changed. Only one run is under way at a time; a later unlock waits for the earlier run.
// Everything runs on the application's event loop.
class DesktopStartupSyncCoordinator
{
public:
    // An access token that expires sooner than this is renewed before the run uses it.
    static constexpr std::chrono::seconds kRefreshMargin{120};
    // An unlock whose run did not reach the server, or whose server could not serve (502, 503,
    // 504), tries again this soon, until it gets through or the workstation locks: sync comes on
    // as soon as the server answers.
    static constexpr std::chrono::seconds kUnreachedRetry{10};

    explicit DesktopStartupSyncCoordinator(DesktopStartupSyncDeps deps);

    DesktopStartupSyncCoordinator(const DesktopStartupSyncCoordinator &) = delete;
    DesktopStartupSyncCoordinator &operator=(const DesktopStartupSyncCoordinator &) = delete;

    // Called, without waiting, on every change to a locked state and on every change from a locked
    // state (or none) to an unlocked one. The state is read before the call first suspends; the
    // sync controller must outlive the call. The failures of its own run end in their reactions,
    // never here; it fails only when an earlier run it waited for failed (and then starts
    // nothing) or when a reaction fails. After an unlock, `grantsWritten` is called each time a
    // run of that unlock (its own, or a later try) has written the bootstrap package, and with it
    // the person's grants, into the mirror: before the first sync run and the warm-up.
    QCoro::Task<> onLockStateChanged(const LockState &state,
                                     SyncController &syncController,
                                     std::function<void()> grantsWritten = {});

    // Overtakes the run under way and waits for it to end, ignoring its failure. Sign-out calls
    // it before draining the sync controller and wiping.
    QCoro::Task<> pauseAndDrain();

    qint64 generation() const { return m_generation; }
    bool isRunUnderWay() const { return m_running && !m_running->done; }

private:
    QCoro::Task<> unlockWithSetup(WorkstationSetup setup, SyncController &sync);
    QCoro::Task<> bootstrapAndEnableSync(WorkstationSetup setup, SyncController &sync);
    QCoro::Task<> sessionAndSequence(WorkstationSetup setup,
                                     qint64 generation,
                                     SyncController &sync);
    QCoro::Task<std::optional<AuthSession>> ensureFreshSession(WorkstationSetup setup);
    QCoro::Task<std::optional<AuthSession>> refreshStoredSession(WorkstationSetup setup);
    QCoro::Task<> registerBootstrapAndEnable(WorkstationSetup setup,
                                             QString accessToken,
                                             qint64 generation,
                                             SyncController &sync);
    QCoro::Task<QString> ensureInstallationRecord();
    QCoro::Task<> reactToFailure(std::exception_ptr failure, SyncController &sync);
    QCoro::Task<> runHook(const StartupSyncLockHooks::Step &hook);
    bool overtaken(qint64 generation) const { return m_generation != generation; }

    DesktopStartupSyncDeps m_deps;
    std::shared_ptr<OutboxRepository> m_outbox;
    std::shared_ptr<SyncRunCompletion> m_running;
    qint64 m_generation = 0;
    ScopedTimer m_retry;
    // The unlock's `grantsWritten`; a lock empties it.
    std::function<void()> m_grantsWritten;
};

// The lock controller's demands for the coordinator. The default does nothing; the wiring of the
// lock controller overrides it with functions that call the controller.
extern const state::Provider<StartupSyncLockHooks> startupSyncLockHooksProvider;

// The one coordinator of the process, over the providers of what it works with (watched).
extern const state::Provider<std::shared_ptr<DesktopStartupSyncCoordinator>>
    desktopStartupSyncCoordinatorProvider;

}  // namespace navira
