#pragma once

#include "core/db/typed/table_declaration.h"

// The fourteen sync bookkeeping columns that open every mirrored entity table, declared once.
#define NAVIRA_SYNC_ENVELOPE_COLUMNS(C)                                         \
    C(id, id, Text, NotNull, noDefault, plain)                                  \
    C(clinicId, clinic_id, Text, NotNull, noDefault, plain)                     \
    C(locationId, location_id, Text, Nullable, noDefault, plain)                \
    C(serverRevision, server_revision, Integer, Nullable, noDefault, plain)     \
    C(serverUpdatedAt, server_updated_at, DateTime, Nullable, noDefault, plain) \
    C(serverDeletedAt, server_deleted_at, DateTime, Nullable, noDefault, plain) \
    C(localCreatedAt, local_created_at, DateTime, NotNull, noDefault, plain)    \
    C(localUpdatedAt, local_updated_at, DateTime, NotNull, noDefault, plain)    \
    C(syncState, sync_state, Text, NotNull, defaultText("clean"), plain)        \
    C(createdByUserId, created_by_user_id, Text, Nullable, noDefault, plain)    \
    C(updatedByUserId, updated_by_user_id, Text, Nullable, noDefault, plain)    \
    C(sourceActionId, source_action_id, Text, Nullable, noDefault, plain)       \
    C(lastErrorCode, last_error_code, Text, Nullable, noDefault, plain)         \
    C(lastErrorMessage, last_error_message, Text, Nullable, noDefault, plain)
