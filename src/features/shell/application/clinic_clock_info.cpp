/*
 * Provides the active clinic's name as an asynchronous value: a loader reads it from the local
 * database, and a table watch makes the notifier load again when the connection rows change.
 */
#include "features/shell/application/clinic_clock_info.h"

#include "core/db/local_database_providers.h"
#include "core/state/table_watch.h"

namespace navira {

const state::NotifierProvider<ClinicClockInfo> clinicClockInfoProvider{
    "clinicClockInfoProvider", [](state::Ref &ref) {
        std::shared_ptr<db::LocalDatabase> database = ref.watch(db::localDatabaseProvider);
        auto notifier = std::make_unique<ClinicClockInfo>([database]() -> QCoro::Task<QString> {
            return database->read([](sql::Connection &c) {
                const auto name = c.queryValue(
                    "SELECT clinic_name FROM clinic_connections WHERE is_active = 1 LIMIT 1");
                // No active row and a NULL name both end as an empty string.
                return name && !name->isNull() ? name->toText() : QString();
            });
        });
        // The raw pointer stays valid after the return, since moving a unique_ptr does not move
        // the object it owns.
        watchTables(
            ref, *database, db::tableNames<db::ClinicConnectionsTable>(), [n = notifier.get()] {
                n->refresh();
            });
        return notifier;
    }};

}  // namespace navira
