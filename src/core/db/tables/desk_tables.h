/*
 * Declares three tables that belong to the workstation and do not open with the sync envelope, so
 * their rows have no server revision, deletion mark or sync state. The column lists are macros
 * that NAVIRA_DECLARE_TABLE turns into table, row and companion types. The connection and the
 * actor grant both store a user, a clinic, a role and permissions, so a change of role can concern
 * both tables. No entity type is declared for them here.
 */
#pragma once

// The workstation itself, its clinic connection and the people who act at its desk.

#include "core/db/typed/typed_table.h"

// last_started_at is the one nullable column, so a row can be written before a start is recorded.
// db_schema_version is an Integer and compares by value, with 10 after 9, while app_version is
// Text, where "10" sorts before "9". Do not put a // comment between the entries: the backslashes
// join the lines first, so it would swallow the rest of the list.
#define NAVIRA_DESK_INSTALLATIONS_COLUMNS(C)                                  \
    C(installationId, installation_id, Text, NotNull, noDefault, plain)       \
    C(hostPlatform, host_platform, Text, NotNull, noDefault, plain)           \
    C(machineName, machine_name, Text, NotNull, noDefault, plain)             \
    C(hostUserIdHash, host_user_id_hash, Text, NotNull, noDefault, plain)     \
    C(createdAt, created_at, DateTime, NotNull, noDefault, plain)             \
    C(lastStartedAt, last_started_at, DateTime, Nullable, noDefault, plain)   \
    C(appVersion, app_version, Text, NotNull, noDefault, plain)               \
    C(dbSchemaVersion, db_schema_version, Integer, NotNull, noDefault, plain) \
    C(trustedWorkstationMode,                                                 \
      trusted_workstation_mode,                                               \
      Boolean,                                                                \
      NotNull,                                                                \
      defaultBoolean(false),                                                  \
      plain)

// Clinic and location names are stored beside their ids, so they can be shown without another
// lookup, but a rename must be written here too. is_active defaults to true, unlike the other
// flags of these tables: a second connection inserted without setting it is active as well, and
// code that expects one active row must clear the old one. cache_valid_until may be null, and an
// SQL comparison with null yields null, so test for null before comparing it with the time.
#define NAVIRA_CLINIC_CONNECTIONS_COLUMNS(C)                                    \
    C(id, id, Text, NotNull, noDefault, plain)                                  \
    C(clinicId, clinic_id, Text, NotNull, noDefault, plain)                     \
    C(clinicName, clinic_name, Text, NotNull, noDefault, plain)                 \
    C(clinicSlug, clinic_slug, Text, Nullable, noDefault, plain)                \
    C(locationId, location_id, Text, NotNull, noDefault, plain)                 \
    C(locationName, location_name, Text, NotNull, noDefault, plain)             \
    C(userId, user_id, Text, NotNull, noDefault, plain)                         \
    C(clinicMemberId, clinic_member_id, Text, NotNull, noDefault, plain)        \
    C(role, role, Text, NotNull, noDefault, plain)                              \
    C(permissionsJson, permissions_json, Text, NotNull, noDefault, plain)       \
    C(mobilePolicyJson, mobile_policy_json, Text, NotNull, noDefault, plain)    \
    C(connectedAt, connected_at, DateTime, NotNull, noDefault, plain)           \
    C(lastUnlockedAt, last_unlocked_at, DateTime, Nullable, noDefault, plain)   \
    C(lastBootstrapAt, last_bootstrap_at, DateTime, Nullable, noDefault, plain) \
    C(lastDeltaAt, last_delta_at, DateTime, Nullable, noDefault, plain)         \
    C(cacheValidUntil, cache_valid_until, DateTime, Nullable, noDefault, plain) \
    C(isActive, is_active, Boolean, NotNull, defaultBoolean(true), plain)

// A grant starts with the least it can hold: permissions "[]", not the active actor, no offline
// takeover. User, clinic and capture time must be supplied, and grants_captured_at tells how old
// the stored role and permissions are. Handing the desk to another user touches two rows: clear
// is_active_actor on the old one and set it on the new one, since doing half leaves none or two
// marked.
#define NAVIRA_DESK_ACTOR_GRANTS_COLUMNS(C)                                           \
    C(userId, user_id, Text, NotNull, noDefault, plain)                               \
    C(clinicId, clinic_id, Text, NotNull, noDefault, plain)                           \
    C(displayName, display_name, Text, NotNull, defaultText(""), plain)               \
    C(role, role, Text, NotNull, defaultText(""), plain)                              \
    C(permissionsJson, permissions_json, Text, NotNull, defaultText("[]"), plain)     \
    C(grantsCapturedAt, grants_captured_at, DateTime, NotNull, noDefault, plain)      \
    C(isActiveActor, is_active_actor, Boolean, NotNull, defaultBoolean(false), plain) \
    C(activeSince, active_since, DateTime, Nullable, noDefault, plain)                \
    C(tookOverOffline, took_over_offline, Boolean, NotNull, defaultBoolean(false), plain)

namespace navira::db {

// The key differs from table to table: installationId, id and userId. As desk_actor_grants is
// keyed by the user alone, clinic_id is an ordinary column there, and a grant for the same user at
// a second clinic meets the existing row instead of adding one.
NAVIRA_DECLARE_TABLE(DeskInstallationsTable,
                     DeskInstallation,
                     DeskInstallationsCompanion,
                     desk_installations,
                     installationId,
                     NAVIRA_DESK_INSTALLATIONS_COLUMNS)

NAVIRA_DECLARE_TABLE(ClinicConnectionsTable,
                     ClinicConnection,
                     ClinicConnectionsCompanion,
                     clinic_connections,
                     id,
                     NAVIRA_CLINIC_CONNECTIONS_COLUMNS)

NAVIRA_DECLARE_TABLE(DeskActorGrantsTable,
                     DeskActorGrant,
                     DeskActorGrantsCompanion,
                     desk_actor_grants,
                     userId,
                     NAVIRA_DESK_ACTOR_GRANTS_COLUMNS)

}  // namespace navira::db
