/*
 * Moves the active role to one user's grant row by clearing the other rows and then marking the
 * chosen one, all in a single transaction. A missing row is noticed only at the second update, so
 * a local exception undoes the first and is turned into a false return.
 */
#include "core/db/desk_actor_writes.h"

#include "core/db/tables/desk_tables.h"
#include "core/db/typed/table_operations.h"

namespace navira::db {

namespace {
// Thrown to leave the transaction; other errors are not caught here and reach the caller.
struct NoSuchActor
{};
}  // namespace

bool switchActiveActor(sql::Connection &connection,
                       const QString &userId,
                       Instant since,
                       bool tookOverOffline)
{
    using T = DeskActorGrantsTable;
    try {
        connection.transaction([&](sql::Connection &c) {
            DeskActorGrantsCompanion others;
            others.isActiveActor = false;
            others.activeSince = Value<Instant>::null();
            others.tookOverOffline = false;
            update<T>(c, others, Where<T>::ne(T::userId, userId));

            DeskActorGrantsCompanion chosen;
            chosen.isActiveActor = true;
            chosen.activeSince = since;
            chosen.tookOverOffline = tookOverOffline;
            // Zero updated rows means that the user has no grant.
            if (update<T>(c, chosen, Where<T>::eq(T::userId, userId)) == 0)
                throw NoSuchActor{};
        });
    } catch (const NoSuchActor &) {
        return false;
    }
    return true;
}

}  // namespace navira::db
