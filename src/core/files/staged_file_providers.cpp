/*
 * Creates the shared staged-file store and forwards start and pause calls to whatever transfers
 * the container holds at that moment. Both calls read the provider anew, so a binding is looked up
 * per call and not remembered here.
 */
#include "core/files/staged_file_providers.h"

#include "core/config/secret_store.h"
#include "core/db/local_database_providers.h"

namespace navira {

const state::Provider<std::shared_ptr<StagedFileStore>> stagedFileStoreProvider{
    "stagedFileStoreProvider", [](state::Ref &ref) {
        return std::make_shared<StagedFileStore>(
            ref.read(db::localDatabaseEnvironmentProvider).supportFolder, createSecretStore(ref));
    }};

const state::Provider<DeskFileTransfers> deskFileTransfersProvider{"deskFileTransfersProvider",
                                                                   [](state::Ref &) {
                                                                       // Both functions are empty by default, and calling
                                                                       // an empty std::function throws, hence the checks
                                                                       // below.
                                                                       return DeskFileTransfers{};
                                                                   }};

void startDeskFileTransfers(state::ProviderContainer &container)
{
    const DeskFileTransfers transfers = container.read(deskFileTransfersProvider);
    if (transfers.start)
        transfers.start();
}

QCoro::Task<> pauseDeskFileTransfers(state::ProviderContainer &container)
{
    // The local copy lives in the coroutine frame, which keeps the callable alive until the
    // awaited drain ends.
    const DeskFileTransfers transfers = container.read(deskFileTransfersProvider);
    if (transfers.pauseAndDrain)
        co_await transfers.pauseAndDrain();
}

}  // namespace navira
