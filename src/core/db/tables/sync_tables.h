/*
 * Declares four tables that carry local actions to the server and record what came back. An outbox
 * row holds one action with its payload, status and retry times. Conflicts and id maps name the
 * action they came from by client_action_id, and a cursor row keeps the position reached for one
 * scope. None of the four opens with the sync envelope, so each list spells out its own key and
 * times.
 */
#pragma once

// The state of offline synchronisation: the outbox, conflicts, identifier maps and cursors.

#include "core/db/typed/typed_table.h"

// A new action starts as "queued" with priority 100 and 0 attempts. idempotency_key is unique, so
// a retry updates the existing row and keeps its key; inserting a second row with that key fails.
// entity_id may refer to any kind of entity, and the entity_type beside it tells which, so the two
// must be read and written together. base_server_revision accepts null, as does the envelope's
// server_revision it can be taken from. depends_on_action_ids_json has no default: an action that
// waits for nothing must still be given a value.
#define NAVIRA_SYNC_OUTBOX_COLUMNS(C)                                                      \
    C(clientActionId, client_action_id, Text, NotNull, noDefault, plain)                   \
    C(clinicId, clinic_id, Text, NotNull, noDefault, plain)                                \
    C(locationId, location_id, Text, NotNull, noDefault, plain)                            \
    C(deviceId, device_id, Text, NotNull, noDefault, plain)                                \
    C(actorUserId, actor_user_id, Text, NotNull, noDefault, plain)                         \
    C(actionType, action_type, Text, NotNull, noDefault, plain)                            \
    C(entityType, entity_type, Text, NotNull, noDefault, plain)                            \
    C(entityId, entity_id, Text, Nullable, noDefault, refersToAnyEntity)                   \
    C(baseServerRevision, base_server_revision, Integer, Nullable, noDefault, plain)       \
    C(baseServerUpdatedAt, base_server_updated_at, DateTime, Nullable, noDefault, plain)   \
    C(payloadJson, payload_json, Text, NotNull, noDefault, plain)                          \
    C(status, status, Text, NotNull, defaultText("queued"), plain)                         \
    C(priority, priority, Integer, NotNull, defaultInteger(100), plain)                    \
    C(notBeforeAt, not_before_at, DateTime, Nullable, noDefault, plain)                    \
    C(createdAtLocal, created_at_local, DateTime, NotNull, noDefault, plain)               \
    C(updatedAtLocal, updated_at_local, DateTime, NotNull, noDefault, plain)               \
    C(firstAttemptedAt, first_attempted_at, DateTime, Nullable, noDefault, plain)          \
    C(lastAttemptedAt, last_attempted_at, DateTime, Nullable, noDefault, plain)            \
    C(attemptCount, attempt_count, Integer, NotNull, defaultInteger(0), plain)             \
    C(nextRetryAt, next_retry_at, DateTime, Nullable, noDefault, plain)                    \
    C(idempotencyKey, idempotency_key, Text, NotNull, noDefault, unique)                   \
    C(dependsOnActionIdsJson, depends_on_action_ids_json, Text, NotNull, noDefault, plain) \
    C(localSummary, local_summary, Text, NotNull, noDefault, plain)                        \
    C(serverResponseJson, server_response_json, Text, Nullable, noDefault, plain)          \
    C(revertJson, revert_json, Text, Nullable, noDefault, plain)

// Both snapshots and the resolution options are required, so a conflict can be shown from its own
// row. It starts as "open" with the chosen resolution, the resolver and the time null. Resolving
// it means writing those three and status in one change, because status does not follow from them.
// client_action_id is not unique here, so one action can have several conflicts.
#define NAVIRA_SYNC_CONFLICTS_COLUMNS(C)                                                  \
    C(id, id, Text, NotNull, noDefault, plain)                                            \
    C(clinicId, clinic_id, Text, NotNull, noDefault, plain)                               \
    C(locationId, location_id, Text, NotNull, noDefault, plain)                           \
    C(clientActionId, client_action_id, Text, NotNull, noDefault, plain)                  \
    C(entityType, entity_type, Text, NotNull, noDefault, plain)                           \
    C(entityId, entity_id, Text, Nullable, noDefault, refersToAnyEntity)                  \
    C(conflictType, conflict_type, Text, NotNull, noDefault, plain)                       \
    C(severity, severity, Text, NotNull, noDefault, plain)                                \
    C(localSnapshotJson, local_snapshot_json, Text, NotNull, noDefault, plain)            \
    C(serverSnapshotJson, server_snapshot_json, Text, NotNull, noDefault, plain)          \
    C(resolutionOptionsJson, resolution_options_json, Text, NotNull, noDefault, plain)    \
    C(selectedResolutionJson, selected_resolution_json, Text, Nullable, noDefault, plain) \
    C(resolvedByUserId, resolved_by_user_id, Text, Nullable, noDefault, plain)            \
    C(resolvedAt, resolved_at, DateTime, Nullable, noDefault, plain)                      \
    C(status, status, Text, NotNull, defaultText("open"), plain)

// Each column is required, so a row can be written once the server id is known and not before. If
// a record made offline as "a1" becomes "77" on the server, the row keyed "a1" holds "77", and
// rows or queued actions that still say "a1" can be resolved through it. The key covers that
// direction; finding the local id from the server id means searching an ordinary column.
#define NAVIRA_SYNC_ID_MAPS_COLUMNS(C)                                   \
    C(localId, local_id, Text, NotNull, noDefault, plain)                \
    C(serverId, server_id, Text, NotNull, noDefault, plain)              \
    C(entityType, entity_type, Text, NotNull, noDefault, plain)          \
    C(clientActionId, client_action_id, Text, NotNull, noDefault, plain) \
    C(mappedAt, mapped_at, DateTime, NotNull, noDefault, plain)

// scope_key alone identifies a row, while the clinic and the nullable location are ordinary
// columns. Code that builds the key must give the same text for the same scope each time: a
// different spelling finds no row, and the position already reached is missed. cursor,
// server_revision and completed_at may be null, so a scope can have a row before it has a
// position.
#define NAVIRA_SYNC_CURSORS_COLUMNS(C)                                      \
    C(scopeKey, scope_key, Text, NotNull, noDefault, plain)                 \
    C(clinicId, clinic_id, Text, NotNull, noDefault, plain)                 \
    C(locationId, location_id, Text, Nullable, noDefault, plain)            \
    C(cursor, cursor, Text, Nullable, noDefault, plain)                     \
    C(serverRevision, server_revision, Integer, Nullable, noDefault, plain) \
    C(completedAt, completed_at, DateTime, Nullable, noDefault, plain)

namespace navira::db {

// The row type is SyncOutboxData, not a singular of the table name as in the three tables below.
// The outbox key, clientActionId, reappears in conflicts and id maps as a plain column with no
// reference mark, so code that deletes an outbox row must itself consider the rows that still name
// it.
NAVIRA_DECLARE_TABLE(SyncOutboxTable,
                     SyncOutboxData,
                     SyncOutboxCompanion,
                     sync_outbox,
                     clientActionId,
                     NAVIRA_SYNC_OUTBOX_COLUMNS)

NAVIRA_DECLARE_TABLE(SyncConflictsTable,
                     SyncConflict,
                     SyncConflictsCompanion,
                     sync_conflicts,
                     id,
                     NAVIRA_SYNC_CONFLICTS_COLUMNS)

NAVIRA_DECLARE_TABLE(SyncIdMapsTable,
                     SyncIdMap,
                     SyncIdMapsCompanion,
                     sync_id_maps,
                     localId,
                     NAVIRA_SYNC_ID_MAPS_COLUMNS)

NAVIRA_DECLARE_TABLE(SyncCursorsTable,
                     SyncCursor,
                     SyncCursorsCompanion,
                     sync_cursors,
                     scopeKey,
                     NAVIRA_SYNC_CURSORS_COLUMNS)

}  // namespace navira::db
