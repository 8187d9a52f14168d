/*
 * Wires the bootstrap repository to the desk it runs on. The file hooks are built from the
 * database environment, the default hooks provider returns just those, and the repository provider
 * joins them with the database and the clock. An override of the hooks provider therefore reaches
 * the repository without a change here.
 */
#include "core/bootstrap/desktop_bootstrap_providers.h"

#include "core/bootstrap/local_wipe_files.h"
#include "core/config/secret_store.h"
#include "core/db/local_database_providers.h"
#include "core/files/staged_file_providers.h"
#include "core/time/clinic_time_providers.h"

namespace navira {

DesktopBootstrapHooks desktopBootstrapFileHooks(state::Ref &ref)
{
    const auto supportFolder = ref.read(db::localDatabaseEnvironmentProvider).supportFolder;
    // Shared ownership: the eviction hook below captures this pointer, so the store lives as long
    // as the hooks do.
    std::shared_ptr<platform::SecureStorage> storage = createSecretStore(ref);
    DesktopBootstrapHooks hooks;
    hooks.clearPrivatePrintJobs = [supportFolder] {
        return clearPrintJobsFolder(supportFolder);
    };
    hooks.evictStagedFiles = [supportFolder, storage] {
        return evictStagedFilesFolder(supportFolder, storage);
    };
    // Read when the wipe runs: the documents feature binds the uploader after this is made.
    hooks.pauseFileTransfers = [owner = &ref.container()] {
        // The hook holds a plain pointer to the container, which has to outlive every copy of the
        // hooks.
        return pauseDeskFileTransfers(*owner);
    };
    return hooks;
}

const state::Provider<DesktopBootstrapHooks> desktopBootstrapHooksProvider{
    "desktopBootstrapHooksProvider", [](state::Ref &ref) {
        return desktopBootstrapFileHooks(ref);
    }};

const state::Provider<std::shared_ptr<DesktopBootstrapRepository>>
    desktopBootstrapRepositoryProvider{"desktopBootstrapRepositoryProvider", [](state::Ref &ref) {
                                           return std::make_shared<DesktopBootstrapRepository>(
                                               ref.watch(db::localDatabaseProvider),
                                               ref.read(clockProvider),
                                               ref.watch(desktopBootstrapHooksProvider));
                                       }};

}  // namespace navira
