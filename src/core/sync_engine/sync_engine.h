#pragma once

#include "core/network/desktop_connection_exceptions.h"
#include "core/sync/outbox_repository.h"
#include "core/sync_engine/desktop_sync_mirror.h"
#include "core/sync_engine/desktop_sync_transport.h"
#include "foundation/time/clock.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace navira {

// What one run moved.
struct SyncRunSummary
{
    qint64 accepted = 0;
    qint64 adjusted = 0;
    qint64 conflicted = 0;
    qint64 rejected = 0;
    // The run ended because the server could not be reached.
    bool offline = false;
    qint64 pulled = 0;

    friend bool operator==(const SyncRunSummary &, const SyncRunSummary &) = default;
};

// One sync run on request: settle what an earlier run left half-sent, pull the server's changes,
// then push the outbox in batches, apply the verdicts and read again the records they left
// without the server's copy. It keeps no schedule and does not guard against overlapping runs;
// the sync controller does both.
class SyncEngine
{
public:
    static constexpr int kMaxBatchesPerRun = 40;
    static constexpr int kReasonTextLimit = 200;

    // Locks the workstation behind the revocation notice and records the revocation.
    using DeviceRevokedHandler = std::function<QCoro::Task<>(bool wipeRequired)>;

    SyncEngine(std::shared_ptr<OutboxRepository> outbox,
               std::shared_ptr<SyncPushResultWriter> results,
               std::shared_ptr<DesktopSyncTransport> transport,
               std::shared_ptr<const Clock> clock,
               DeviceRevokedHandler onDeviceRevoked);

    // A stopped engine answers the empty summary and touches nothing. Raises a required
    // sign-in, a change of access, a revocation met while settling interrupted pushes, and the
    // pull's errors that are neither offline nor a revocation.
    QCoro::Task<SyncRunSummary> syncNow();
    // 0 at once when stopped; a revocation stops the engine before it is raised again.
    QCoro::Task<qint64> reconcileNow();
    // Before a wipe nobody pressed (a change of the user's access or scope, met by a pull or a
    // download): the pushes an interruption left unsettled are looked up, then the outbox's
    // every action that could be sent is pushed now, undo windows and retry times ended, also
    // while the engine is stopped (sync off during an unlock's download). Raises what a push
    // raises.
    QCoro::Task<> pushBeforeWipe();

    // Take effect at the engine's next check (between push batches, before each page of a pull);
    // a request already sent is not cancelled.
    void stop() { *m_stopped = true; }
    void resume() { *m_stopped = false; }
    bool isStopped() const { return *m_stopped; }

    // The reason stored on rows of a batch whose push failed for a reason other than the
    // network: "transport_error:", the error's type, ":" and its text on one line, the text cut
    // to 200 characters.
    static QString transportErrorReason(const std::exception_ptr &error);
    // Whether the raw verdict of a revoked device asks for the local data to be wiped.
    static bool wipeRequiredOf(const QString &rawJson);

private:
    QCoro::Task<> recoverInterruptedPushes();
    // The outbox pushed in batches until it holds nothing due, a retry is due or the engine
    // stops; the verdicts counted.
    QCoro::Task<SyncRunSummary> pushOutbox(bool heedStop = true);
    QCoro::Task<> handleRevocation(bool wipeRequired);
    // Records an accepted verdict left without the server's copy (a version of them held back
    // was dropped) are read again at the end of the run.
    QCoro::Task<> rereadMarkedRecords();

    std::shared_ptr<OutboxRepository> m_outbox;
    std::shared_ptr<SyncPushResultWriter> m_results;
    std::shared_ptr<DesktopSyncTransport> m_transport;
    std::shared_ptr<const Clock> m_clock;
    DeviceRevokedHandler m_onDeviceRevoked;
    // Shared with the transport, which asks it before each page of a pull.
    std::shared_ptr<bool> m_stopped = std::make_shared<bool>(false);
};

// The revocation an error carries, if it is one.
std::optional<DesktopDeviceRevokedException> deviceRevocationOf(const std::exception_ptr &error);

// A required sign-in or a change of access: the engine stops and hands over.
bool isSyncHandOverError(const std::exception_ptr &error);

}  // namespace navira
