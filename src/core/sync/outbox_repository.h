#pragma once

#include "core/connection/sync_push_result.h"
#include "core/db/local_database.h"
#include "core/db/tables/sync_tables.h"
#include "core/session/desk_actor_repository.h"
#include "core/sync/desk_revert.h"
#include "core/sync/outbox_draft.h"
#include "foundation/sql/connection.h"
#include "foundation/time/clock.h"
#include "foundation/uuid/uuid_v7_generator.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace navira {

class DeferredIdRewrite;

// A push result that cannot be applied (a conflict for an action no outbox row holds).
class SyncResultError : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

// What enqueue stores with a draft besides the draft itself.
struct EnqueueOptions
{
    // The hold during which the push queue leaves the row alone and undo may withdraw it; none or
    // zero: due at once.
    std::optional<Duration> undoWindow;
    std::optional<DeskRevert> revert;
};

// A claimed row whose push must be tried again: its attempts as the batch read them (before the
// claim added one) and the reason stored on it.
struct SyncPushRetry
{
    QString clientActionId;
    qint64 attemptsBefore = 0;
    QString reason;
};

// What one push batch comes to: the server's verdicts and the rows to send again. Settled in one
// transaction, so a batch is written whole or not at all.
struct SyncPushBatchOutcome
{
    QList<SyncPushResult> verdicts;
    QList<SyncPushRetry> retries;
};

// The outbox: every local change the server must learn of, and the push queue over it. It keeps no
// state of its own; services make their own over the one database. The database, the clock and the
// identifier generator must outlive it and its calls.
class OutboxRepository
{
public:
    static constexpr int kPushBatchSize = 25;

    OutboxRepository(std::shared_ptr<db::LocalDatabase> database,
                     std::shared_ptr<const Clock> clock,
                     std::shared_ptr<UuidV7Generator> ids = {});

    // --- enqueue ---------------------------------------------------------------------------

    // Validates the draft (nothing is written when the contract refuses it) and stores it as one
    // queued row in its own transaction. Returns the client action identifier, which, with the
    // idempotency key, is fixed here for the life of the row: retries and restarts resend both.
    QCoro::Task<QString> enqueue(OutboxDraft draft, EnqueueOptions options = {});

    // The same inside a transaction the caller already runs: the caller's change to the mirror
    // and the outbox row commit together or not at all. Call it from within the caller's
    // database job; a failure rolls back only what enqueue wrote and propagates, so the caller's
    // transaction rolls back too unless the caller catches it. A draft whose client action
    // identifier is already stored fails and writes nothing.
    QString enqueueWithin(sql::Connection &connection,
                          const OutboxDraft &draft,
                          const EnqueueOptions &options = {});

    // The create actions of the draft's entity that can still reach the server and have not been
    // taken yet (not accepted, adjusted, rejected or closed); the draft waits for them. Empty for a
    // create action or a draft without an entity.
    static QStringList pendingCreateActionIds(sql::Connection &connection,
                                              const OutboxDraft &draft);
    // The queued creates, of any entity type, of the records the draft names (its entity, and
    // every text of its payload at any depth) that can still reach the server and have not been
    // taken yet, in queue order: a booking for a patient registered here waits for the
    // registration, whichever screen queued either.
    static QStringList pendingCreatesNamedBy(sql::Connection &connection, const OutboxDraft &draft);
    // The same for several records of one entity type at once (the appointments of a bulk
    // shift), in queue order without repeats.
    static QStringList pendingCreateActionIds(sql::Connection &connection,
                                              const QString &entityType,
                                              const QStringList &entityIds);

    // --- push queue --------------------------------------------------------------------------

    // At most 25 due rows of one identity group, without the rows whose dependencies are not
    // accepted yet; rows whose dependencies are dead or missing are blocked on the way.
    QCoro::Task<std::vector<db::SyncOutboxData>> nextPushBatch();
    // The user whose session pushes rows; none without an active connection.
    QCoro::Task<std::optional<QString>> pushSessionUserId();
    // Selects the next batch and claims its rows for one push, in one transaction: the rows
    // returned are the claimed ones, as the batch read them (attempts before the claim).
    QCoro::Task<std::vector<db::SyncOutboxData>> claimPushBatch();
    // Claims a due row for one push: true for exactly one of several claimers.
    QCoro::Task<bool> markPushing(QString clientActionId);
    QCoro::Task<> markRetryableFailure(QString clientActionId,
                                       Instant nextRetryAt,
                                       QString response);
    QCoro::Task<> markTerminalFailure(QString clientActionId, QString source);
    // A failed push of a row that had made `retry.attemptsBefore` attempts: due again after the
    // back-off, or blocked once it reaches the attempt limit.
    static void markRetryIn(sql::Connection &connection, const SyncPushRetry &retry, Instant now);
    // Rows an interrupted run left claimed, oldest first.
    QCoro::Task<std::vector<db::SyncOutboxData>> pushingActions();
    // Rows still claimed after their results were looked up become due at once.
    QCoro::Task<> recoverInterruptedPushes();
    // Whether an accepted verdict left records to be read again from the server (the re-read
    // clears each mark once its record came).
    QCoro::Task<bool> recordsAwaitReread();
    QCoro::Task<qint64> requeueStuckActions();
    QCoro::Task<qint64> resetTransientBackoff();
    // Every queued or failed action due now: its undo window and its retry time ended. The
    // number of rows changed.
    QCoro::Task<qint64> dueEveryUnsentAction();
    QCoro::Task<qint64> discardStaleUiPreferenceRows();

    // The batch steps inside one database job, for a known push user and instant.
    static std::vector<db::SyncOutboxData> selectPushBatch(sql::Connection &connection,
                                                           const std::optional<QString> &pushUser,
                                                           Instant now);
    static bool claimWithin(sql::Connection &connection,
                            const QString &clientActionId,
                            Instant now);
    // The statement that selects due rows, for the query-plan check.
    static QString duePushRowsSql(bool byPushUser);
    // The statement that reads the statuses of dependencies, for the same check.
    static QString dependencyStatusesSql();

    // The identifiers of a stored dependency list; text that is not a JSON list counts as none.
    static QStringList decodeDependencyIds(const QString &json);

    // --- push results ------------------------------------------------------------------------

    // Writes the server's verdict on one action everywhere it matters, in one transaction: the
    // identifier maps and their rewrites, the row's final status and the server's answer, the
    // mirrored record (the snapshot of an accepted action, else its sync state) and a reported
    // conflict. Any failure rolls all of it back and propagates; the row stays as it was.
    QCoro::Task<> applyPushResult(SyncPushResult result);
    // The same inside the caller's transaction, at a known instant. A result carrying a conflict
    // for an action no row holds throws SyncResultError and writes nothing. Within a batch,
    // `batch` gathers the payload rewrites of its mappings for the batch's end.
    static void applyPushResultIn(sql::Connection &connection,
                                  const SyncPushResult &result,
                                  Instant now,
                                  DeferredIdRewrite *batch = nullptr);
    // A batch's verdicts (in order) and retries in one transaction; any failure leaves every row
    // of the batch as it was.
    QCoro::Task<> applyPushBatch(SyncPushBatchOutcome outcome);
    static void applyPushBatchIn(sql::Connection &connection,
                                 const SyncPushBatchOutcome &outcome,
                                 Instant now);
    static std::optional<db::SyncOutboxData> actionOrNull(sql::Connection &connection,
                                                          const QString &clientActionId);
    // Whether an action other than `clientActionId` that has not ended yet holds the record
    // `entityId` (its own record, or one a bulk shift names): its change is still unsent or
    // unresolved.
    static bool heldByAnotherOpenActionIn(sql::Connection &connection,
                                          const QString &entityId,
                                          const QString &clientActionId);
    // The row status a verdict ends in ("rejected" before the preferences rule).
    static QString outboxStatusFor(SyncPushStatus status);
    // The stored object key of an uploaded file in a snapshot, or none.
    static std::optional<QString> serverObjectKey(const json::Json &snapshot);

    // --- undo window -------------------------------------------------------------------------

    // Clears the hold of a row still queued and never sent, so the next push takes it at once.
    // True when a row changed; a row already sent, withdrawn or released is left alone.
    QCoro::Task<bool> releaseUndoWindow(QString clientActionId);
    // True while the row is queued and no push has taken it yet.
    QCoro::Task<bool> isUnsent(QString clientActionId);
    // Deletes the row, in one statement, only while it is queued, unclaimed, its hold still
    // running, and no newer open action stands on it (the same entity, a dependency on it, or one
    // of the guard identifiers). True when the row was deleted. Runs inside the caller's
    // transaction, beside the revert of the local change.
    static bool withdrawUndoableActionIn(sql::Connection &connection,
                                         const QString &clientActionId,
                                         const QStringList &guardEntityIds,
                                         Instant now);
    QCoro::Task<bool> withdrawUndoableAction(QString clientActionId, QStringList guardEntityIds);
    // The undo of an action, inside the caller's transaction: withdraws it as
    // withdrawUndoableActionIn does and, when it was withdrawn, applies the revert stored on its
    // row (re-keyed by every identifier map since, so it acts on the records as they are named
    // now), then writes the server versions held back while the change was unsent. True when the
    // action was withdrawn; a revert that cannot be read or applied throws, and the caller's
    // rollback keeps the row.
    static bool undoActionIn(sql::Connection &connection,
                             const QString &clientActionId,
                             const QStringList &guardEntityIds,
                             Instant now);
    // Drops the queued creations of a waitlist entry that never left the workstation.
    QCoro::Task<bool> withdrawUnsentCreate(QString entityId);

private:
    QCoro::Task<std::vector<db::SyncOutboxData>> pushBatchJob(std::optional<QString> pushUser,
                                                              bool claim);

    std::shared_ptr<db::LocalDatabase> m_database;
    std::shared_ptr<const Clock> m_clock;
    std::shared_ptr<UuidV7Generator> m_ids;
    DeskActorRepository m_actors;
};

}  // namespace navira
