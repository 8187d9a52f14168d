#pragma once

// The statements of the desk actor on desk_actor_grants and clinic_connections: the one place
// where it meets the typed-table layer. Each function runs on the database worker inside the
// caller's job; the caller decides what runs in one transaction.

#include "core/db/typed/table_operations.h"
#include "core/session/desk_actor.h"
#include "foundation/sql/connection.h"

#include <optional>

namespace navira::desk_actor_rows {

// The first row marked as the desk actor.
std::optional<GrantRecord> activeGrant(sql::Connection &connection);
std::optional<GrantRecord> grantOf(sql::Connection &connection, const QString &userId);
// The first active clinic connection.
std::optional<ConnectionRecord> activeConnection(sql::Connection &connection);

// Inserts the row or replaces every column of the user's existing row.
void upsertGrant(sql::Connection &connection, const GrantRecord &row, Instant capturedAt);
// A new row with emptied grants, or the existing row's clinic, name and grants replaced.
void recordSignedInUser(sql::Connection &connection,
                        const QString &userId,
                        const QString &clinicId,
                        const QString &displayName,
                        Instant now);
void setDisplayName(sql::Connection &connection, const QString &userId, const QString &name);
// Every other row loses the role, then the user's row takes it; false when the user has no row.
bool activate(sql::Connection &connection,
              const QString &userId,
              Instant since,
              bool tookOverOffline);
// Every grant row and every connection gets emptied grants (a connection keeps the scope version
// last in force); connections also lose their cache validity. Rows and flags stay.
void emptyAllGrants(sql::Connection &connection);
void deleteAllGrants(sql::Connection &connection);

}  // namespace navira::desk_actor_rows
