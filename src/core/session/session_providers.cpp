/*
 * Wires the session objects into the provider container, each built from what its factory takes
 * from `ref`. Dependencies taken with `watch` remake the object when they change, so a new
 * database replaces the repository and then the notifier built on it.
 */
#include "core/session/session_providers.h"

#include "core/config/secret_store.h"
#include "core/db/local_database_providers.h"
#include "core/time/clinic_time_providers.h"

namespace navira {

const state::Provider<std::shared_ptr<AuthSessionStore>> authSessionStoreProvider{
    "authSessionStoreProvider", [](state::Ref &ref) {
        return std::make_shared<AuthSessionStore>(createSecretStore(ref));
    }};

const state::Provider<std::shared_ptr<DeskActorRepository>> deskActorRepositoryProvider{
    "deskActorRepositoryProvider", [](state::Ref &ref) {
        return std::make_shared<DeskActorRepository>(ref.watch(db::localDatabaseProvider),
                                                     ref.watch(clockProvider));
    }};

const state::NotifierProvider<ActiveDeskActorNotifier> activeDeskActorProvider{
    "activeDeskActorProvider", [](state::Ref &ref) {
        // The clock and timer source are taken with `read`, so a change of either does not remake
        // the notifier.
        return std::make_unique<ActiveDeskActorNotifier>(ref.watch(db::localDatabaseProvider),
                                                         ref.watch(deskActorRepositoryProvider),
                                                         ref.read(clockProvider),
                                                         ref.read(timerSourceProvider));
    }};

}  // namespace navira
