/*
 * Reads the sidebar's data from the local database through two providers built to one pattern.
 * Each wraps a read closure in a notifier, has table watches call that notifier's refresh, then
 * returns it to the container. The closures hold their own shared pointer to the database, which
 * keeps it alive for later reads.
 */
#include "features/shell/application/sidebar_providers.h"

#include "core/db/local_database_providers.h"
#include "core/domain/role_label.h"
#include "core/state/table_watch.h"

namespace navira {

namespace {

// Each sub-select takes the first matching row in storage order.
constexpr const char *kSidebarMetaQuery
    = "SELECT "
      "COALESCE((SELECT user_id FROM desk_actor_grants WHERE is_active_actor = 1 LIMIT 1), "
      "(SELECT user_id FROM clinic_connections WHERE is_active = 1 LIMIT 1)) AS active_user_id, "
      "(SELECT role FROM desk_actor_grants WHERE is_active_actor = 1 LIMIT 1) AS actor_role, "
      "(SELECT role FROM clinic_connections WHERE is_active = 1 LIMIT 1) AS connection_role, "
      "(SELECT display_name FROM desk_actor_grants WHERE is_active_actor = 1 LIMIT 1) "
      "AS actor_display_name, "
      "(SELECT COUNT(*) FROM sync_conflicts WHERE status = 'open') AS conflicts_count, "
      "(SELECT COUNT(*) FROM sync_outbox WHERE status = 'rejected') AS rejected_count";

// The reader takes these columns by position, so swapping them here would swap the clinic and
// location names.
constexpr const char *kActiveLocationQuery
    = "SELECT clinic_name, location_name FROM clinic_connections WHERE is_active = 1 LIMIT 1";

// NULL and a cell of blanks both come out as empty text, so callers need only one emptiness test.
QString sidebarText(const sql::Value &value)
{
    return value.isNull() ? QString() : value.toText().trimmed();
}

}  // namespace

const state::NotifierProvider<SidebarMetaNotifier> sidebarMetaProvider{
    "sidebarMetaProvider", [](state::Ref &ref) {
        std::shared_ptr<db::LocalDatabase> database = ref.watch(db::localDatabaseProvider);
        auto notifier = std::make_unique<SidebarMetaNotifier>([database]() {
            return database->read([](sql::Connection &c) {
                sql::Statement row = c.query(kSidebarMetaQuery);
                SidebarMeta meta;
                // The outer SELECT has no FROM, so it gives one row even over empty tables: the
                // texts are then NULL and both counts 0.
                if (!row.step())
                    return meta;
                meta.activeUserId = sidebarText(row.value("active_user_id"));
                meta.roleLabel = roleLabelFa(actingRole(sidebarText(row.value("actor_role")),
                                                        sidebarText(row.value("connection_role"))));
                // Unlike the user id, this has no fallback: without an active actor the id comes
                // from the active connection and the name stays empty.
                meta.actorDisplayName = sidebarText(row.value("actor_display_name"));
                meta.openConflicts = row.get<qint64>("conflicts_count");
                meta.rejectedActions = row.get<qint64>("rejected_count");
                return meta;
            });
        });
        // The list must name each table the query reads, or a change there would leave the sidebar
        // stale.
        watchTables(ref,
                    *database,
                    db::tableNames<db::ClinicConnectionsTable,
                                   db::DeskActorGrantsTable,
                                   db::SyncConflictsTable,
                                   db::SyncOutboxTable>(),
                    [n = notifier.get()] { n->refresh(); });
        // Handing over the unique_ptr does not move the notifier itself, so the raw pointer
        // captured above still points to it.
        return notifier;
    }};

const state::NotifierProvider<ClinicLocationNotifier> activeClinicLocationProvider{
    "activeClinicLocationProvider", [](state::Ref &ref) {
        std::shared_ptr<db::LocalDatabase> database = ref.watch(db::localDatabaseProvider);
        auto notifier = std::make_unique<ClinicLocationNotifier>([database]() {
            return database->read([](sql::Connection &c) {
                sql::Statement row = c.query(kActiveLocationQuery);
                std::optional<ClinicConnectionNames> names;
                // With no active connection the optional stays empty, and toClinicLocation turns
                // that into the unset pair.
                if (row.step())
                    names = ClinicConnectionNames{row.text(0), row.text(1)};
                return toClinicLocation(names);
            });
        });
        watchTables(
            ref, *database, db::tableNames<db::ClinicConnectionsTable>(), [n = notifier.get()] {
                n->refresh();
            });
        return notifier;
    }};

}  // namespace navira
