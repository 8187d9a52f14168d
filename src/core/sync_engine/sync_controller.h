#pragma once

#include "core/db/local_database.h"
#include "core/network/server_reachability.h"
#include "core/sync/outbox_repository.h"
#include "core/sync_engine/adaptive_sync_cadence.h"
#include "core/sync_engine/sync_connectivity.h"
#include "core/sync_engine/sync_engine.h"
#include "core/sync_engine/sync_facts_store.h"
#include "core/sync_engine/sync_snapshot.h"
#include "foundation/state/state_notifier.h"
#include "foundation/state/subscription.h"
#include "foundation/time/clock.h"
#include "foundation/time/timer_source.h"

#include <QCoroTask>
#include <QObject>

#include <exception>
#include <functional>
#include <memory>

namespace navira {

// The end of one run, shared by every request that joined it.
class SyncRunCompletion : public QObject
{
    Q_OBJECT

public:
    bool done = false;
    std::exception_ptr failure;

signals:
    void finished();
};

// Completes when the run has ended, at once when it already has; its failure is not raised.
QCoro::Task<> awaitRunCompletion(std::shared_ptr<SyncRunCompletion> completion);
// Records the end of the run and wakes everyone waiting for it.
void finishRunCompletion(SyncRunCompletion &completion, std::exception_ptr failure);

// What the controller is made of. Everything it holds must outlive it.
struct SyncControllerDeps
{
    std::shared_ptr<db::LocalDatabase> database;
    std::shared_ptr<SyncEngine> engine;
    std::shared_ptr<OutboxRepository> outbox;
    std::shared_ptr<SyncConnectivity> connectivity;
    // None: nothing is written to the facts file or restored from it.
    std::shared_ptr<SyncFactsStore> facts;
    std::shared_ptr<const Clock> clock;
    std::shared_ptr<TimerSource> timers;
    AdaptiveSyncCadence cadence;
    // After a run that reached the server and after a reconcile that removed rows: views
    // re-query and the document uploader makes a pass. Not waited for.
    std::function<void()> onSynced;
    // A run found that an online sign-in is required (also after a change of access).
    std::function<QCoro::Task<>()> onSignInRequired;
    // Hears how each request to the server ended; none: only the runs' outcomes tell.
    std::shared_ptr<ServerReachability> reachability = {};
};

// The one owner of sync on the workstation: whether it is enabled, whether the network is up
// and the server was reachable; it starts runs of the engine, never two at once, on a cadence
// that slows down while runs move nothing, reconciles at most hourly and publishes the state.
// Everything runs on the UI thread; timers come from the injected source.
class SyncController : public state::StateNotifier<SyncSnapshot>
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kFreshnessWindow{900};
    static constexpr std::chrono::seconds kReconcileInterval{3600};
    static constexpr std::chrono::seconds kHealthTick{30};
    // After a run that did not reach the server, the next one comes this soon, whatever the
    // streak: the desk reads online again soon after the server answers again.
    static constexpr std::chrono::seconds kUnreachedRetry{10};

    explicit SyncController(SyncControllerDeps deps, QObject *parent = nullptr);
    ~SyncController() override;

    // Completes when the run it started or joined is over; only refreshes the snapshot while
    // sync is disabled or the network is down. A run's own errors are recorded, not raised.
    QCoro::Task<> syncNow();
    // Completes after the refresh or the first run it starts.
    QCoro::Task<> setSyncEnabled(bool enabled);
    // Disables sync, then waits for the pause's reading of the counts (also one begun earlier,
    // by a lock that did not wait), for the run in flight and for the facts file's writes.
    QCoro::Task<> pauseAndDrain();
    void beginVisiblePull();
    void endVisibleActivity();
    // While sync is paused, says offline: what was to resume it (the unlock's download, the
    // session's renewal) did not get through. A run that reaches the server says online again.
    void markPausedOffline();
    // Stops the timers and the connectivity subscription.
    void dispose();
    // Recounts pending actions and open conflicts from the mirror and publishes them, without a
    // run (after the outbox review changed rows).
    QCoro::Task<> refreshCounts();

    bool isSyncEnabled() const { return m_enabled; }
    bool isRunInFlight() const { return bool(m_inFlight); }
    int idleStreak() const { return m_idleStreak; }
    // The timed run's timer, for tests and diagnostics.
    TimerId cadenceTimer() const { return m_cadenceTimer.id(); }
    // Completes when the start-up work has finished.
    QCoro::Task<> initialised();

private:
    QCoro::Task<> initialise();
    QCoro::Task<> runOnce();
    QCoro::Task<> recordFailure(std::exception_ptr error);
    QCoro::Task<> reconcileHourly();
    QCoro::Task<> refreshFromDb(bool updateLastSync = false);
    QCoro::Task<> networkCameBack();
    void handleConnectivityChanged(bool online);
    void handleServerAnswered(bool reached);
    void scheduleNextSync();
    void scheduleNextSync(Duration interval);
    void healthTick();
    DeskSyncState resolveState(const SyncSnapshot &snapshot) const;
    // A run under way that reaches the server reads as a run, unless something waits for a
    // person: that shows whatever came before the run.
    static DeskSyncState runningState(const SyncSnapshot &snapshot);
    void publish(SyncSnapshot snapshot);
    void startDetached(QCoro::Task<> task);

    SyncControllerDeps m_deps;
    bool m_enabled = false;
    bool m_networkUp = false;
    // Set while paused when what was to resume sync did not get through.
    bool m_pausedOffline = false;
    bool m_serverReachable = true;
    bool m_disposed = false;
    int m_idleStreak = 0;
    std::optional<Instant> m_lastSuccess;
    std::optional<Instant> m_lastFailure;
    // The last attempt that did not reach the server. It is no failure of the state (that is
    // `offline`), but the snapshot's last failed attempt shows it: a run that could not reach
    // the server must not read as if the last success were the latest word.
    std::optional<Instant> m_lastUnreached;
    Instant m_lastReconcile;
    std::shared_ptr<SyncRunCompletion> m_inFlight;
    // The latest disable's refresh of the snapshot.
    std::shared_ptr<SyncRunCompletion> m_pausing;
    std::shared_ptr<SyncRunCompletion> m_initialised;
    ScopedTimer m_cadenceTimer;
    ScopedTimer m_healthTimer;
    state::Subscription m_connectivitySubscription;
    state::Subscription m_reachabilitySubscription;
};

}  // namespace navira
