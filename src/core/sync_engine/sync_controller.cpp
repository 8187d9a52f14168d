#include "core/sync_engine/sync_controller.h"

#include "core/network/desktop_connection_exceptions.h"
#include "core/sync_engine/desktop_sync_transport.h"
#include "core/sync_engine/sync_texts.h"

#include <QCoroSignal>
#include <QPointer>

#include <algorithm>
#include <optional>
#include <utility>

namespace navira {

namespace {

qint64 controllerCount(sql::Connection &connection, const char *sql)
{
    const auto value = connection.queryValue(sql);
    return value ? value->toInt64() : 0;
}

struct MirrorSyncCounts
{
    qint64 pending = 0;
    qint64 openConflicts = 0;
    qint64 rejected = 0;
};

// Not coroutines: GCC refuses coroutine frames that hold a lambda's type.
// The rows still unsent, the open conflicts and the refused actions.
QCoro::Task<MirrorSyncCounts> readMirrorSyncCounts(db::LocalDatabase &database)
{
    return database.read([](sql::Connection &c) {
        MirrorSyncCounts counts;
        counts.pending
            = controllerCount(c,
                              "SELECT COUNT(*) FROM sync_outbox "
                              "WHERE status IN ('queued', 'failed', 'blocked', 'pushing')");
        counts.openConflicts
            = controllerCount(c, "SELECT COUNT(*) FROM sync_conflicts WHERE status = 'open'");
        counts.rejected
            = controllerCount(c, "SELECT COUNT(*) FROM sync_outbox WHERE status = 'rejected'");
        return counts;
    });
}

QCoro::Task<QString> readCacheSizeLabel(db::LocalDatabase &database)
{
    return database.read([](sql::Connection &c) {
        return cacheSizeLabel(controllerCount(c, "PRAGMA page_count"),
                              controllerCount(c, "PRAGMA page_size"));
    });
}

// Runs a task to its end with nobody waiting; what it throws has nowhere to go.
QCoro::Task<> runControllerTaskDetached(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

}  // namespace

QCoro::Task<> awaitRunCompletion(std::shared_ptr<SyncRunCompletion> completion)
{
    if (!completion->done)
        co_await qCoro(completion.get(), &SyncRunCompletion::finished);
}

void finishRunCompletion(SyncRunCompletion &completion, std::exception_ptr failure)
{
    completion.done = true;
    completion.failure = std::move(failure);
    emit completion.finished();
}

SyncController::SyncController(SyncControllerDeps deps, QObject *parent)
    : StateNotifier(SyncSnapshot{}, parent)
    , m_deps(std::move(deps))
    , m_lastReconcile(Instant::fromUnixSeconds(0))
    , m_initialised(std::make_shared<SyncRunCompletion>())
{
    if (m_deps.connectivity) {
        m_connectivitySubscription = state::Subscription(connect(
            m_deps.connectivity.get(), &SyncConnectivity::onlineChanged, this, [this](bool online) {
                handleConnectivityChanged(online);
            }));
    }
    if (m_deps.reachability) {
        m_reachabilitySubscription = state::Subscription(connect(
            m_deps.reachability.get(), &ServerReachability::answered, this, [this](bool reached) {
                handleServerAnswered(reached);
            }));
    }
    // The freshness window over five, kept between 50 ms and 30 s.
    m_healthTimer = ScopedTimer(*m_deps.timers,
                                m_deps.timers->repeating(kHealthTick, [this] { healthTick(); }));
    startDetached(initialise());
}

SyncController::~SyncController()
{
    dispose();
}

void SyncController::dispose()
{
    m_disposed = true;
    m_cadenceTimer.cancel();
    m_healthTimer.cancel();
    m_connectivitySubscription.cancel();
    m_reachabilitySubscription.cancel();
}

void SyncController::startDetached(QCoro::Task<> task)
{
    runControllerTaskDetached(std::move(task));
}

QCoro::Task<> SyncController::initialised()
{
    co_await awaitRunCompletion(m_initialised);
}

QCoro::Task<> SyncController::initialise()
{
    // The controller can go (the application closing) while a step below waits; nothing is
    // touched after that, and whoever waits on the completion still hears of its end.
    QPointer<SyncController> self(this);
    const auto completion = m_initialised;
    std::exception_ptr failure;
    try {
        if (m_deps.facts) {
            const auto stored = co_await m_deps.facts->read();
            if (!self) {
                finishRunCompletion(*completion, nullptr);
                co_return;
            }
            if (!m_lastSuccess && stored)
                m_lastSuccess = stored->lastSyncAt;
        }
        co_await m_deps.outbox->discardStaleUiPreferenceRows();
        if (!self) {
            finishRunCompletion(*completion, nullptr);
            co_return;
        }
        const bool networkUp = co_await m_deps.connectivity->isOnline();
        if (!self) {
            finishRunCompletion(*completion, nullptr);
            co_return;
        }
        m_networkUp = networkUp;
        if (!m_enabled) {
            m_cadenceTimer.cancel();
            co_await refreshFromDb();
        } else if (m_networkUp) {
            // Enabled while the steps above ran.
            scheduleNextSync();
            startDetached(syncNow());
        } else {
            co_await refreshFromDb();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    finishRunCompletion(*completion, failure);
}

QCoro::Task<> SyncController::refreshCounts()
{
    return refreshFromDb();
}

QCoro::Task<> SyncController::syncNow()
{
    if (!m_enabled || !m_networkUp) {
        co_await refreshFromDb();
        co_return;
    }
    if (m_inFlight) {
        // Joins the run in flight; no second run follows.
        const auto joined = m_inFlight;
        co_await awaitRunCompletion(joined);
        if (joined->failure)
            std::rethrow_exception(joined->failure);
        co_return;
    }
    const auto flight = std::make_shared<SyncRunCompletion>();
    m_inFlight = flight;
    std::exception_ptr failure;
    try {
        co_await runOnce();
    } catch (...) {
        failure = std::current_exception();
    }
    if (m_inFlight == flight)
        m_inFlight.reset();
    finishRunCompletion(*flight, failure);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> SyncController::runOnce()
{
    // Online means the last request reached the server: a run that starts after one did not
    // keeps the desk offline until it does. What waits is counted now: an action just queued is
    // not shown as nothing waiting.
    {
        const MirrorSyncCounts counts = co_await readMirrorSyncCounts(*m_deps.database);
        SyncSnapshot next = state();
        next.pendingCount = counts.pending;
        next.openConflictCount = counts.openConflicts;
        next.rejectedCount = counts.rejected;
        // What needs a person (a conflict, a refused action) still shows while the run goes,
        // also after a failed run or a long pause.
        next.state = m_serverReachable ? runningState(next) : resolveState(next);
        publish(std::move(next));
    }
    bool productive = false;
    bool followUp = false;
    std::exception_ptr failure;
    try {
        const SyncRunSummary summary = co_await m_deps.engine->syncNow();
        if (m_deps.engine->isStopped()) {
            // A revocation, or sync was disabled meanwhile.
            co_await setSyncEnabled(false);
            ++m_idleStreak;
            scheduleNextSync();
            co_return;
        }
        if (summary.offline) {
            m_serverReachable = false;
            m_lastUnreached = m_deps.clock->now();
            co_await refreshFromDb();
        } else {
            const bool taken
                = summary.accepted > 0 || summary.adjusted > 0 || summary.conflicted > 0;
            productive = summary.pulled > 0 || taken;
            // The run pulled before it pushed: what the server made of the actions it took
            // besides their own records (a patient's appointment summary, the receivables)
            // comes with the next pull, which follows at once instead of at the cadence.
            followUp = taken;
            m_serverReachable = true;
            co_await refreshFromDb(true);
            if (m_deps.onSynced)
                m_deps.onSynced();
            co_await reconcileHourly();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    std::exception_ptr unrecorded;
    if (failure) {
        productive = false;
        try {
            co_await recordFailure(failure);
            co_await refreshFromDb();
        } catch (...) {
            unrecorded = std::current_exception();
        }
    }
    m_idleStreak = productive ? 0 : m_idleStreak + 1;
    Duration next = m_deps.cadence.intervalFor(m_idleStreak);
    if (followUp && !failure)
        next = Duration(0);
    else if (!m_serverReachable)
        next = std::min(next, Duration(kUnreachedRetry));
    scheduleNextSync(next);
    if (unrecorded)
        std::rethrow_exception(unrecorded);
}

QCoro::Task<> SyncController::recordFailure(std::exception_ptr error)
{
    const bool revoked = deviceRevocationOf(error).has_value();
    const bool handOver = isSyncHandOverError(error);
    if (revoked || handOver) {
        m_enabled = false;
        m_deps.engine->stop();
        m_cadenceTimer.cancel();
    }
    if (handOver && m_deps.onSignInRequired)
        co_await m_deps.onSignInRequired();
    if (isOfflineError(error)) {
        m_serverReachable = false;
        m_lastUnreached = m_deps.clock->now();
    } else {
        m_lastFailure = m_deps.clock->now();
    }
}

QCoro::Task<> SyncController::reconcileHourly()
{
    const Instant now = m_deps.clock->now();
    if (now - m_lastReconcile < kReconcileInterval)
        co_return;
    // Set before the attempt: a failed reconcile is not tried again within the hour.
    const Instant previous = m_lastReconcile;
    m_lastReconcile = now;
    std::exception_ptr failure;
    try {
        const qint64 removed = co_await m_deps.engine->reconcileNow();
        // Stopped half-way (a lock, a quit): the next run that may reconcile does it whole.
        if (m_deps.engine->isStopped())
            m_lastReconcile = previous;
        if (removed > 0) {
            co_await refreshFromDb();
            if (m_deps.onSynced)
                m_deps.onSynced();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await recordFailure(failure);
        co_await refreshFromDb();
    }
}

QCoro::Task<> SyncController::setSyncEnabled(bool enabled)
{
    if (m_enabled == enabled)
        co_return;
    m_enabled = enabled;
    if (!enabled) {
        m_deps.engine->stop();
        m_cadenceTimer.cancel();
        endVisibleActivity();
        // The caller (a lock) may not wait: pauseAndDrain does.
        const auto pausing = std::make_shared<SyncRunCompletion>();
        m_pausing = pausing;
        std::exception_ptr failure;
        try {
            co_await refreshFromDb();
        } catch (...) {
            failure = std::current_exception();
        }
        finishRunCompletion(*pausing, failure);
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    m_deps.engine->resume();
    m_serverReachable = true;
    m_pausedOffline = false;
    m_networkUp = co_await m_deps.connectivity->isOnline();
    if (!m_networkUp) {
        co_await refreshFromDb();
        co_return;
    }
    co_await m_deps.outbox->requeueStuckActions();
    m_idleStreak = 0;
    scheduleNextSync();
    co_await refreshFromDb();
    co_await syncNow();
}

QCoro::Task<> SyncController::pauseAndDrain()
{
    co_await setSyncEnabled(false);
    if (const auto pausing = m_pausing)
        co_await awaitRunCompletion(pausing);
    if (const auto flight = m_inFlight)
        co_await awaitRunCompletion(flight);
    if (m_deps.facts)
        co_await m_deps.facts->drain();
}

void SyncController::beginVisiblePull()
{
    publish(state().copyWith(state().state, DeskSyncActivity::pulling));
}

void SyncController::markPausedOffline()
{
    if (m_enabled || m_disposed || m_pausedOffline)
        return;
    m_pausedOffline = true;
    publish(state().copyWith(resolveState(state()), state().activity));
}

void SyncController::endVisibleActivity()
{
    if (state().activity != DeskSyncActivity::idle)
        publish(state().copyWith(state().state, DeskSyncActivity::idle));
}

void SyncController::handleConnectivityChanged(bool online)
{
    if (m_disposed || online == m_networkUp)
        return;
    m_networkUp = online;
    if (online && m_enabled) {
        // The network is back; whether the server answers, the next run tells.
        m_idleStreak = 0;
        // The next run that reaches the server reconciles.
        m_lastReconcile = Instant::fromUnixSeconds(0);
        scheduleNextSync();
        startDetached(networkCameBack());
    } else {
        m_cadenceTimer.cancel();
        startDetached(refreshFromDb());
    }
}

// Online means the last request reached the server: the state follows each request as it ends,
// also in the middle of a run, which may take a while to give up on a server that stopped
// answering.
void SyncController::handleServerAnswered(bool reached)
{
    if (m_disposed || reached == m_serverReachable)
        return;
    m_serverReachable = reached;
    SyncSnapshot next = state();
    if (!reached) {
        m_lastUnreached = m_deps.clock->now();
        next.lastFailedAttemptAt = m_lastUnreached;
    }
    // A run under way that reaches the server again reads as a run (its first step's state).
    next.state = reached && m_inFlight && m_enabled && m_networkUp ? runningState(next)
                                                                   : resolveState(next);
    publish(std::move(next));
    // Another request reached the server while no run was under way: a run now says whether
    // the desk is online, instead of the next timed one.
    if (reached && !m_inFlight && m_enabled && m_networkUp)
        startDetached(syncNow());
}

QCoro::Task<> SyncController::networkCameBack()
{
    co_await m_deps.outbox->resetTransientBackoff();
    co_await refreshFromDb();
    co_await syncNow();
}

void SyncController::scheduleNextSync()
{
    scheduleNextSync(m_deps.cadence.intervalFor(m_idleStreak));
}

void SyncController::scheduleNextSync(Duration interval)
{
    m_cadenceTimer.cancel();
    if (!m_enabled || m_disposed)
        return;
    m_cadenceTimer = ScopedTimer(*m_deps.timers, m_deps.timers->singleShot(interval, [this] {
        if (m_enabled && m_networkUp)
            startDetached(syncNow());
    }));
}

void SyncController::healthTick()
{
    if (m_inFlight)
        return;
    const DeskSyncState resolved = resolveState(state());
    if (resolved != state().state)
        publish(state().copyWith(resolved, state().activity));
}

DeskSyncState SyncController::resolveState(const SyncSnapshot &snapshot) const
{
    // Offline once a request failed, not before: a pause (a lock, the unlock's download) is not
    // a failure, or the unlock said «آفلاین» for as long as its download ran with the server
    // answering.
    if (!m_networkUp || !m_serverReachable || m_pausedOffline)
        return DeskSyncState::offline;
    if (m_lastFailure)
        return DeskSyncState::failed;
    if (!m_lastSuccess || m_deps.clock->now() - *m_lastSuccess > kFreshnessWindow)
        return DeskSyncState::stale;
    if (snapshot.openConflictCount > 0 || snapshot.rejectedCount > 0)
        return DeskSyncState::conflict;
    if (snapshot.pendingCount == 0)
        return DeskSyncState::synced;
    return DeskSyncState::pending;
}

DeskSyncState SyncController::runningState(const SyncSnapshot &snapshot)
{
    return snapshot.reviewCount() > 0 ? DeskSyncState::conflict : DeskSyncState::pending;
}

QCoro::Task<> SyncController::refreshFromDb(bool updateLastSync)
{
    const MirrorSyncCounts counts = co_await readMirrorSyncCounts(*m_deps.database);
    const qint64 pending = counts.pending;
    const qint64 openConflicts = counts.openConflicts;
    QString label = sync_texts::kUnknownSize;
    try {
        label = co_await readCacheSizeLabel(*m_deps.database);
    } catch (...) {
        // The size stays unknown; the counts are what matter.
    }
    if (updateLastSync) {
        m_lastSuccess = m_deps.clock->now();
        m_lastFailure.reset();
        m_lastUnreached.reset();
    }
    SyncSnapshot next = state();
    next.pendingCount = pending;
    next.openConflictCount = openConflicts;
    next.rejectedCount = counts.rejected;
    next.localCacheSizeLabel = label;
    next.lastSuccessfulSyncAt = m_lastSuccess;
    next.lastFailedAttemptAt = m_lastFailure;
    if (m_lastUnreached && (!m_lastFailure || *m_lastFailure < *m_lastUnreached))
        next.lastFailedAttemptAt = m_lastUnreached;
    next.state = resolveState(next);
    publish(next);
    if (m_deps.facts) {
        startDetached(
            m_deps.facts->write(SyncFacts{m_lastSuccess, pending, openConflicts, counts.rejected}));
    }
}

void SyncController::publish(SyncSnapshot snapshot)
{
    setState(std::move(snapshot));
}

}  // namespace navira
