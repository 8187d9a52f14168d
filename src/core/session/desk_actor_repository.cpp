/*
 * Decides who acts at the desk and whether their captured grants still hold, from rows in the
 * local database. Each operation reads the clock once and hands that instant to a single database
 * job, where the active connection is looked up first and the grant row is matched against its
 * clinic. Most judgements use the latest time the desk has recorded rather than the bare clock.
 * The same jobs keep the lockout copy, which itself contributes to that time.
 */
#include "core/session/desk_actor_repository.h"

#include "core/db/reference_cache_repository.h"
#include "core/db/tables/desk_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/session/desk_actor_rows.h"
#include "core/session/permission_snapshot.h"

namespace navira {

namespace rows = desk_actor_rows;

namespace {

constexpr const char *kNoActiveConnection = "No active clinic connection is available.";

// The actor of a connection: the active grant row when it belongs to the connection's clinic,
// else the connection's own user.
DeskActor actorOfConnection(sql::Connection &c, const ConnectionRecord &connection, Instant now)
{
    const auto active = rows::activeGrant(c);
    // An active row from another clinic is ignored, so its permissions don't carry over to this
    // connection.
    if (active && active->clinicId == connection.clinicId)
        return DeskActor::fromRow(*active, now);
    return DeskActor::fromConnection(connection, now);
}

// The lockout copy's row in the reference cache: one for the workstation, read by key alone.
const QString kLockoutCopyKey = QStringLiteral("desk_lockout_copy");

// A missing row, text that isn't JSON and a record the reader rejects all give a default copy, so
// callers need no error path for a damaged one.
LockoutCopy lockoutCopyIn(sql::Connection &c)
{
    const std::optional<QString> payload
        = db::ReferenceCacheRepository::readAnyScopeIn(c, kLockoutCopyKey);
    if (!payload)
        return {};
    const std::optional<Json> value = json::tryParse(payload->toUtf8());
    try {
        return value ? session_records::readLockoutCopy(*value) : LockoutCopy{};
    } catch (const std::exception &) {
        return {};
    }
}

// The latest time the desk has already recorded in its mirror (its last start, the latest
// grant capture or takeover, the time seen at the lock screen, counted on from that mark by the
// wall clock), or `wall` when that is later. Grants are judged at this time: a clock set back
// cannot bring grants that already expired back to life.
Instant timeSeenIn(sql::Connection &c, Instant wall)
{
    TimeSeen mark = lockoutCopyIn(c).timeSeen;
    Instant seen = judgeTime(mark, wall);
    // From here the time only moves forward. If the judged time is 09:00, the last start 10:00 and
    // a capture 09:40, the result is 10:00, and grants that ran out at 09:30 stay expired.
    for (const db::DeskInstallation &row : db::select<db::DeskInstallationsTable>(c)) {
        if (row.lastStartedAt && *row.lastStartedAt > seen)
            seen = *row.lastStartedAt;
    }
    for (const db::DeskActorGrant &row : db::select<db::DeskActorGrantsTable>(c)) {
        if (row.grantsCapturedAt > seen)
            seen = row.grantsCapturedAt;
        if (row.activeSince && *row.activeSince > seen)
            seen = *row.activeSince;
    }
    return seen;
}

// Whether the user's row may take over the desk of the connection: same clinic, valid grants,
// same scope version. The token version is the caller's to compare.
bool mayTakeOver(const std::optional<GrantRecord> &row,
                 const std::optional<ConnectionRecord> &connection,
                 Instant now)
{
    // The order matters: both optionals are checked before anything reads through them.
    return row && connection && row->clinicId == connection->clinicId
           && permissionSnapshotValid(row->permissionsJson, now)
           && permissionSnapshotScope(row->permissionsJson)
                  == permissionSnapshotScope(connection->permissionsJson);
}

}  // namespace

DeskActorRepository::DeskActorRepository(std::shared_ptr<db::LocalDatabase> database,
                                         std::shared_ptr<const Clock> clock)
    : m_database(std::move(database)), m_clock(std::move(clock))
{}

// The operations return the database job's task itself (no coroutine of their own), so no job
// function ends up inside a coroutine frame.

QCoro::Task<std::optional<DeskActor>> DeskActorRepository::resolveActor()
{
    const Instant now = m_clock->now();
    return m_database->read([now](sql::Connection &c) -> std::optional<DeskActor> {
        const auto connection = rows::activeConnection(c);
        if (!connection)
            return std::nullopt;
        return actorOfConnection(c, *connection, timeSeenIn(c, now));
    });
}

QCoro::Task<> DeskActorRepository::captureGrants(QString clinicId,
                                                 QString snapshot,
                                                 QString role,
                                                 QString userId)
{
    // Read at the call rather than in the job, so the capture carries the time it was asked for
    // even if the job runs later.
    const Instant now = m_clock->now();
    return m_database->transaction(
        [=](sql::Connection &c) { captureGrantsWithin(c, clinicId, snapshot, role, userId, now); });
}

QCoro::Task<> DeskActorRepository::establishOnlineActor(QString clinicId,
                                                        QString displayName,
                                                        QString userId)
{
    const Instant now = m_clock->now();
    return m_database->transaction([=](sql::Connection &c) {
        // Without a user id nothing is written and whoever was acting stays so.
        if (userId.isEmpty())
            return;
        rows::recordSignedInUser(c, userId, clinicId, displayName.trimmed(), now);
        // The false marks an online sign-in; setActiveActor passes true for an offline takeover.
        // resolvePushSessionUserId depends on the difference.
        rows::activate(c, userId, now, false);
    });
}

QCoro::Task<DeskActor> DeskActorRepository::setActiveActor(QString userId,
                                                           qint64 tokenVersion,
                                                           QString displayName)
{
    const Instant now = m_clock->now();
    return m_database->transaction([=, name = displayName.trimmed()](sql::Connection &c) {
        auto row = rows::grantOf(c, userId);
        const auto connection = rows::activeConnection(c);
        // mayTakeOver comes first because it proves the row exists before its token version is
        // read. The refusal is thrown ahead of the first write.
        if (!mayTakeOver(row, connection, timeSeenIn(c, now))
            || permissionSnapshotTokenVersion(row->permissionsJson) != tokenVersion) {
            throw DeskActorGrantsMissingException(userId);
        }
        // An empty name keeps the stored one, and an unchanged name costs no write.
        if (!name.isEmpty() && name != row->displayName) {
            rows::setDisplayName(c, userId, name);
            row->displayName = name;
        }
        rows::activate(c, userId, now, true);
        // The row in memory is brought in line with the activation by hand, so the returned actor
        // reflects the takeover without a second read.
        row->isActiveActor = true;
        row->activeSince = now;
        row->tookOverOffline = true;
        return DeskActor::fromRow(*row, now);
    });
}

// Leaves the token version unchecked, so a true here doesn't promise success: setActiveActor still
// refuses when the versions differ.
QCoro::Task<bool> DeskActorRepository::canTakeOver(QString userId)
{
    const Instant now = m_clock->now();
    return m_database->read([=](sql::Connection &c) {
        return !userId.isEmpty()
               && mayTakeOver(
                   rows::grantOf(c, userId), rows::activeConnection(c), timeSeenIn(c, now));
    });
}

QCoro::Task<> DeskActorRepository::invalidateGrants()
{
    return m_database->transaction([](sql::Connection &c) { rows::emptyAllGrants(c); });
}

QCoro::Task<> DeskActorRepository::clearAll()
{
    return m_database->write([](sql::Connection &c) { rows::deleteAllGrants(c); });
}

// Fails with a DeskStateException when no connection is active and with
// DeskActorGrantsMissingException when the actor's grants are invalid, so a context is only handed
// out for an actor with valid grants.
QCoro::Task<DeskActionContext> DeskActorRepository::resolveActionContext()
{
    const Instant now = m_clock->now();
    return m_database->read([now](sql::Connection &c) {
        const auto connection = rows::activeConnection(c);
        if (!connection)
            throw DeskStateException(QString::fromLatin1(kNoActiveConnection));
        const DeskActor actor = actorOfConnection(c, *connection, timeSeenIn(c, now));
        if (!actor.grantsValid)
            throw DeskActorGrantsMissingException(actor.userId);
        // The place comes from the connection but the user from the actor, who after a takeover
        // may be someone other than the connection's own user.
        return DeskActionContext{
            connection->clinicId, connection->locationId, connection->id, actor.userId};
    });
}

QCoro::Task<LockoutCopy> DeskActorRepository::readLockoutCopy()
{
    return m_database->read([](sql::Connection &c) { return lockoutCopyIn(c); });
}

QCoro::Task<LockoutCopy> DeskActorRepository::changeLockoutCopy(LockoutCopyChange change)
{
    const Instant now = m_clock->now();
    return m_database->transaction([change = std::move(change), now](sql::Connection &c) {
        // Reading, changing and writing back share one transaction, so two changes in a row build
        // on each other instead of one overwriting the other.
        const LockoutCopy copy = applyLockoutChange(lockoutCopyIn(c), change);
        db::ReferenceCacheRepository::upsertPayloadIn(
            c,
            kLockoutCopyKey,
            QString(),
            QString(),
            json::qstring(session_records::toJson(copy).dump()),
            now);
        return copy;
    });
}

// An offline takeover doesn't count here. With u1 on the connection, the answer is u2 if u2 signed
// in online, but u1 if u2 took over offline. Blank ids are skipped, and with none left the result
// is empty. The validity of the grants plays no part.
QCoro::Task<std::optional<QString>> DeskActorRepository::resolvePushSessionUserId()
{
    return m_database->read([](sql::Connection &c) -> std::optional<QString> {
        const auto connection = rows::activeConnection(c);
        if (!connection)
            return std::nullopt;
        const auto active = rows::activeGrant(c);
        if (active && active->clinicId == connection->clinicId && !active->tookOverOffline
            && !active->userId.trimmed().isEmpty()) {
            return active->userId.trimmed();
        }
        const QString user = connection->userId.trimmed();
        return user.isEmpty() ? std::nullopt : std::optional(user);
    });
}

// An empty result means there is no repository or the read failed, which a caller can tell apart
// from the default copy of a desk that has none stored.
QCoro::Task<std::optional<LockoutCopy>> readLockoutCopyOf(
    std::shared_ptr<DeskActorRepository> repository)
{
    if (!repository)
        co_return std::nullopt;
    try {
        // Awaited inside the try, since returning the task unawaited would let its failure escape
        // the catch.
        co_return co_await repository->readLockoutCopy();
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<> changeLockoutCopyOf(std::shared_ptr<DeskActorRepository> repository,
                                  LockoutCopyChange change)
{
    if (!repository)
        co_return;
    try {
        co_await repository->changeLockoutCopy(std::move(change));
    } catch (const std::exception &) {
        // The secret store's copy stands; the next change writes the whole copy again.
    }
}

// Works on a connection the caller already holds, so a capture can be part of a larger job.
void captureGrantsWithin(sql::Connection &connection,
                         const QString &clinicId,
                         const QString &snapshot,
                         const QString &role,
                         const QString &userId,
                         Instant now)
{
    if (userId.isEmpty())
        return;
    connection.transaction([&](sql::Connection &c) {
        const auto existing = rows::grantOf(c, userId);
        // Looks at the whole table, not just this user's row: the first user captured while nobody
        // acts becomes the actor.
        const bool nobodyActs = !rows::activeGrant(c).has_value();
        GrantRecord row;
        row.userId = userId;
        row.clinicId = clinicId;
        row.role = role;
        row.permissionsJson = snapshot;
        // The capture brings no name, so the one already stored is carried over rather than wiped.
        row.displayName = existing ? existing->displayName : QString();
        // Three cases: with nobody acting, this user becomes active from now, not as a takeover.
        // With someone acting, a known user keeps their activity and takeover marks, so refreshing
        // grants doesn't change who acts. A new user is stored inactive, without a start time.
        if (nobodyActs) {
            row.isActiveActor = true;
            row.activeSince = now;
        } else if (existing) {
            row.isActiveActor = existing->isActiveActor;
            row.activeSince = existing->activeSince;
            row.tookOverOffline = existing->tookOverOffline;
        }
        rows::upsertGrant(c, row, now);
    });
}

QCoro::Task<std::optional<ConnectionRecord>> resolveActiveConnection(db::LocalDatabase &database)
{
    return database.read([](sql::Connection &c) { return rows::activeConnection(c); });
}

}  // namespace navira
