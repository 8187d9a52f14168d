#pragma once

#include "core/db/local_database.h"
#include "core/db/tables/desk_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/session/desk_actor.h"
#include "core/session/lockout_copy.h"
#include "foundation/time/clock.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace navira {

// The only writer of desk_actor_grants (besides the local wipe): captures grants, records who
// acts at the desk, and resolves the actor and the context of every local action. It keeps no
// state of its own, so any code may make one over the one database. The database and the clock
// must outlive it and its calls.
class DeskActorRepository
{
public:
    DeskActorRepository(std::shared_ptr<db::LocalDatabase> database,
                        std::shared_ptr<const Clock> clock);

    // The actor of the active connection; none without one.
    QCoro::Task<std::optional<DeskActor>> resolveActor();
    // Stores the user's snapshot (nothing for an empty user). The user becomes the desk actor
    // only when nobody is; otherwise the row keeps its activity. Joins the caller's transaction.
    QCoro::Task<> captureGrants(QString clinicId, QString snapshot, QString role, QString userId);
    // After an online sign-in: the user's grants are emptied and the user acts at the desk, not
    // taken over offline.
    QCoro::Task<> establishOnlineActor(QString clinicId, QString displayName, QString userId);
    // The offline takeover: the user acts at the desk, taken over offline, when the captured
    // grants are of the active clinic, valid, of the connection's scope version and of this
    // token version. Otherwise throws DeskActorGrantsMissingException and writes nothing.
    QCoro::Task<DeskActor> setActiveActor(QString userId, qint64 tokenVersion, QString displayName);
    // Whether setActiveActor could accept the user, without comparing the token version.
    QCoro::Task<bool> canTakeOver(QString userId);
    // Every grant row and every connection loses its grants; rows and flags stay.
    QCoro::Task<> invalidateGrants();
    // Deletes every grant row.
    QCoro::Task<> clearAll();
    // The context of a local action. Throws DeskStateException without an active connection and
    // DeskActorGrantsMissingException when the actor's grants are not valid.
    QCoro::Task<DeskActionContext> resolveActionContext();
    // Whose outbox rows may be pushed: the actor when signed in online here for the connection's
    // clinic, else the connection's user; none without a connection.
    QCoro::Task<std::optional<QString>> resolvePushSessionUserId();

    // The mirror's copy of the lockout counters and of the time seen; the empty copy when there
    // is none or it cannot be read.
    QCoro::Task<LockoutCopy> readLockoutCopy();
    // Applies the change to the stored copy in one job and returns the copy as stored.
    QCoro::Task<LockoutCopy> changeLockoutCopy(LockoutCopyChange change);

private:
    std::shared_ptr<db::LocalDatabase> m_database;
    std::shared_ptr<const Clock> m_clock;
};

// The lockout copy through `repository`, or none without one or when the mirror cannot be read.
QCoro::Task<std::optional<LockoutCopy>> readLockoutCopyOf(
    std::shared_ptr<DeskActorRepository> repository);
// The change through `repository`; nothing without one. A failure is dropped: the secret store's
// copy stands, and the next change writes the whole copy again.
QCoro::Task<> changeLockoutCopyOf(std::shared_ptr<DeskActorRepository> repository,
                                  LockoutCopyChange change);

// captureGrants inside a transaction the caller already runs (the bootstrap and a new permission
// snapshot write the connection row and the grant row together).
void captureGrantsWithin(sql::Connection &connection,
                         const QString &clinicId,
                         const QString &snapshot,
                         const QString &role,
                         const QString &userId,
                         Instant now);

// The active clinic connection, or none.
QCoro::Task<std::optional<ConnectionRecord>> resolveActiveConnection(db::LocalDatabase &database);

// The condition that the column of table D holds the clinic of an active connection;
// repositories add it to their queries to read only the active clinic's rows.
template<class D>
db::Where<D> activeClinicScope(typename D::Column column)
{
    using Connections = db::ClinicConnectionsTable;
    return db::Where<D>::template inSelect<Connections>(
        column, Connections::clinicId, db::Where<Connections>::eq(Connections::isActive, true));
}

}  // namespace navira
