/*
 * Builds an actor from either a grant row or a connection. Both go through the same reading of the
 * permission snapshot, so validity and expiry are judged alike, and only the identity fields
 * differ.
 */
#include "core/session/desk_actor.h"

#include "core/session/permission_snapshot.h"

namespace navira {

namespace {

DeskActor actorOfSnapshot(const QString &snapshot, Instant now)
{
    DeskActor actor;
    actor.grantsValid = permissionSnapshotValid(snapshot, now);
    // An invalid snapshot leaves the permissions empty, so a check on them alone already denies.
    if (actor.grantsValid)
        actor.permissions = decodePermissionSnapshot(snapshot);
    actor.grantsExpireAt = permissionSnapshotExpiry(snapshot);
    return actor;
}

}  // namespace

DeskActor DeskActor::fromRow(const GrantRecord &row, Instant now)
{
    DeskActor actor = actorOfSnapshot(row.permissionsJson, now);
    actor.userId = row.userId;
    actor.displayName = row.displayName;
    actor.role = row.role;
    actor.tookOverOffline = row.tookOverOffline;
    return actor;
}

DeskActor DeskActor::fromConnection(const ConnectionRecord &connection, Instant now)
{
    DeskActor actor = actorOfSnapshot(connection.permissionsJson, now);
    actor.userId = connection.userId;
    actor.role = connection.role;
    return actor;
}

// The base is initialised first, so the id is still intact when the message is built, and the
// stored text keeps the pointer from what() valid.
DeskActorGrantsMissingException::DeskActorGrantsMissingException(QString userId)
    : DeskException("DeskActorGrantsMissingException",
                    QStringLiteral("No captured grants for user ") + userId)
    , m_userId(std::move(userId))
    , m_text(message().toStdString())
{}

}  // namespace navira
