/*
 * Maps rows of desk_actor_grants and clinic_connections to plain records, and writes changes back
 * through companions. Lookups answer a copy of one row, or none. The writers fill a companion with
 * just the columns they mean to change, so what a function leaves unset decides what an existing
 * row keeps. Nothing is held between calls: each function works on the connection it is handed,
 * and the tables are the only shared state.
 */
#include "core/session/desk_actor_rows.h"

#include "core/db/desk_actor_writes.h"
#include "core/db/tables/desk_tables.h"
#include "core/session/permission_snapshot.h"

namespace navira::desk_actor_rows {

namespace {

using Grants = db::DeskActorGrantsTable;
using Connections = db::ClinicConnectionsTable;
using GrantsWhere = db::Where<Grants>;
using ConnectionsWhere = db::Where<Connections>;

// The capture time is not carried over, so whoever reads a record and hands it back to upsertGrant
// must supply that time again.
GrantRecord grantRecordOf(const db::DeskActorGrant &row)
{
    GrantRecord record;
    record.userId = row.userId;
    record.clinicId = row.clinicId;
    record.displayName = row.displayName;
    record.role = row.role;
    record.permissionsJson = row.permissionsJson;
    record.isActiveActor = row.isActiveActor;
    record.activeSince = row.activeSince;
    record.tookOverOffline = row.tookOverOffline;
    return record;
}

}  // namespace

std::optional<GrantRecord> activeGrant(sql::Connection &connection)
{
    const auto row
        = db::selectOne<Grants>(connection, GrantsWhere::eq(Grants::isActiveActor, true));
    return row ? std::optional(grantRecordOf(*row)) : std::nullopt;
}

std::optional<GrantRecord> grantOf(sql::Connection &connection, const QString &userId)
{
    const auto row = db::selectOne<Grants>(connection, GrantsWhere::eq(Grants::userId, userId));
    return row ? std::optional(grantRecordOf(*row)) : std::nullopt;
}

std::optional<ConnectionRecord> activeConnection(sql::Connection &connection)
{
    const auto row
        = db::selectOne<Connections>(connection, ConnectionsWhere::eq(Connections::isActive, true));
    if (!row)
        return std::nullopt;
    // Filled by position: the values must stay in the order of ConnectionRecord's members, as
    // swapped text fields would still compile.
    return ConnectionRecord{
        row->id, row->clinicId, row->locationId, row->userId, row->role, row->permissionsJson};
}

// The activity columns are written too, so a caller that wants to keep the user's present activity
// must read the row first and put those values into the record.
void upsertGrant(sql::Connection &connection, const GrantRecord &row, Instant capturedAt)
{
    db::DeskActorGrantsCompanion companion;
    companion.userId = row.userId;
    companion.clinicId = row.clinicId;
    companion.displayName = row.displayName;
    companion.role = row.role;
    companion.permissionsJson = row.permissionsJson;
    companion.grantsCapturedAt = capturedAt;
    companion.isActiveActor = row.isActiveActor;
    // Present either way: none writes NULL.
    companion.activeSince = row.activeSince;
    companion.tookOverOffline = row.tookOverOffline;
    db::upsert<Grants>(connection, companion);
}

void recordSignedInUser(sql::Connection &connection,
                        const QString &userId,
                        const QString &clinicId,
                        const QString &displayName,
                        Instant now)
{
    // The update writes only these three columns: a user who already has a row keeps the role, the
    // activity and the earlier capture time, and `now` goes unused.
    db::DeskActorGrantsCompanion changes;
    changes.clinicId = clinicId;
    changes.displayName = displayName;
    changes.permissionsJson = QString::fromLatin1(kEmptiedGrants);
    if (db::update<Grants>(connection, changes, GrantsWhere::eq(Grants::userId, userId)))
        return;
    // No row matched, so the same companion is completed with the key and the capture time and
    // becomes the new row.
    changes.userId = userId;
    changes.grantsCapturedAt = now;
    db::insert<Grants>(connection, changes);
}

// For a user without a row the update matches nothing, and no row is created.
void setDisplayName(sql::Connection &connection, const QString &userId, const QString &name)
{
    db::DeskActorGrantsCompanion changes;
    changes.displayName = name;
    db::update<Grants>(connection, changes, GrantsWhere::eq(Grants::userId, userId));
}

bool activate(sql::Connection &connection,
              const QString &userId,
              Instant since,
              bool tookOverOffline)
{
    return db::switchActiveActor(connection, userId, since, tookOverOffline);
}

void emptyAllGrants(sql::Connection &connection)
{
    const QString emptied = QString::fromLatin1(kEmptiedGrants);
    db::DeskActorGrantsCompanion grants;
    grants.permissionsJson = emptied;
    // The update takes a condition, and this one stands for the whole table.
    db::update<Grants>(connection, grants, GrantsWhere::isNotNull(Grants::userId));
    // Connections are changed one by one because each emptied text is derived from that row's own
    // stored snapshot.
    for (const db::ClinicConnection &stored : db::select<Connections>(connection)) {
        db::ClinicConnectionsCompanion changes;
        changes.permissionsJson = emptiedConnectionGrants(stored.permissionsJson);
        // An explicit null writes NULL, whereas an unset field would leave the old validity in
        // place.
        changes.cacheValidUntil = db::Value<Instant>::null();
        db::update<Connections>(
            connection, changes, ConnectionsWhere::eq(Connections::id, stored.id));
    }
}

void deleteAllGrants(sql::Connection &connection)
{
    db::deleteWhere<Grants>(connection);
}

}  // namespace navira::desk_actor_rows
