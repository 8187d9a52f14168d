/*
 * Inserts the rows behind the sidebar's and attention button's figures, each call writing one row
 * over the given connection. Callers choose the ids and the status or active flag that decide
 * whether a row counts; the other columns get fixed values. The clinic, location and timestamp
 * come from the palette rows, so both sets can share a database and belong to the same clinic.
 */
#pragma once

// Rows the shell's sidebar and attention button count: the acting person's grant, open conflicts
// and outbox actions in a given status.

#include "core/db/tables/all_tables.h"
#include "core/db/typed/table_operations.h"
#include "foundation/sql/connection.h"
#include "palette_test_rows.h"

namespace navira::testing {

inline void insertShellGrant(sql::Connection &c,
                             const QString &userId,
                             const QString &displayName,
                             const QString &role,
                             bool active)
{
    db::DeskActorGrantsCompanion g;
    g.userId = userId;
    g.clinicId = kPaletteClinic;
    g.displayName = displayName;
    g.role = role;
    g.permissionsJson = QStringLiteral("[]");
    g.grantsCapturedAt = paletteRowStamp();
    // The flag is stored as given, so a test with several people has to choose which one is
    // acting.
    g.isActiveActor = active;
    db::insert<db::DeskActorGrantsTable>(c, g);
}

inline void insertShellConflict(sql::Connection &c, const QString &id, const QString &status)
{
    db::SyncConflictsCompanion k;
    k.id = id;
    k.clinicId = kPaletteClinic;
    k.locationId = kPaletteLocation;
    // Conflict "c1" points at action "action-c1". No such action is inserted here; a test that
    // needs it passes "action-c1" as the id to insertShellOutboxAction.
    k.clientActionId = QStringLiteral("action-") + id;
    k.entityType = QStringLiteral("appointment");
    k.conflictType = QStringLiteral("overlap");
    k.severity = QStringLiteral("blocking");
    k.localSnapshotJson = QStringLiteral("{}");
    k.serverSnapshotJson = QStringLiteral("{}");
    k.resolutionOptionsJson = QStringLiteral("[]");
    k.status = status;
    db::insert<db::SyncConflictsTable>(c, k);
}

inline void insertShellOutboxAction(sql::Connection &c, const QString &id, const QString &status)
{
    db::SyncOutboxCompanion o;
    o.clientActionId = id;
    o.clinicId = kPaletteClinic;
    o.locationId = kPaletteLocation;
    o.deviceId = QStringLiteral("device-1");
    o.actorUserId = QStringLiteral("user-1");
    o.actionType = QStringLiteral("CreateDayNote");
    o.entityType = QStringLiteral("day_note");
    o.payloadJson = QStringLiteral("{}");
    o.status = status;
    // Actions share one creation time, so their order cannot be told from it.
    o.createdAtLocal = paletteRowStamp();
    o.updatedAtLocal = paletteRowStamp();
    // Derived from the id, so actions with different ids never share an idempotency key.
    o.idempotencyKey = QStringLiteral("key-") + id;
    o.dependsOnActionIdsJson = QStringLiteral("[]");
    o.localSummary = QStringLiteral("summary");
    db::insert<db::SyncOutboxTable>(c, o);
}

}  // namespace navira::testing
