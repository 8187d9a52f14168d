/*
 * Supplies the settings page's clinic connection: a notifier loads it through the repository and
 * is refreshed when the watched table changes.
 */
#include "features/settings/application/settings_providers.h"

#include "core/db/local_database_providers.h"
#include "core/state/table_watch.h"

namespace navira {

const state::NotifierProvider<state::AsyncNotifier<std::optional<SettingsClinic>>>
    settingsClinicProvider{
        "settingsClinicProvider", [](state::Ref &ref) {
            auto database = ref.watch(db::localDatabaseProvider);
            auto repository = std::make_shared<SettingsClinicRepository>(database);
            auto notifier = std::make_unique<state::AsyncNotifier<std::optional<SettingsClinic>>>(
                [repository] { return repository->load(); });
            // The callback holds a bare pointer, since ownership of the notifier passes to the
            // caller on return; the watch must not outlive it.
            watchTables(
                ref, *database, db::tableNames<db::ClinicConnectionsTable>(), [n = notifier.get()] {
                    n->refresh();
                });
            return notifier;
        }};

}  // namespace navira
