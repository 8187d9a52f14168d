#pragma once

// The application's staged-file store, and the seam through which sync starts the document
// uploader and the local wipe stops it. The documents feature binds the seam; unbound, neither
// does anything.

#include "core/files/staged_file_store.h"
#include "foundation/state/provider_container.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace navira {

// One store object for the application (never disposed), over the support folder and a secret
// store of its own. Document staging and the uploader share it.
extern const state::Provider<std::shared_ptr<StagedFileStore>> stagedFileStoreProvider;

struct DeskFileTransfers
{
    // Starts an upload pass and lets it run (sync calls it after a run that reached the server).
    std::function<void()> start;
    // Asks the running pass to stop at its next check and waits for it to end.
    std::function<QCoro::Task<>()> pauseAndDrain;
};

extern const state::Provider<DeskFileTransfers> deskFileTransfersProvider;

// The seam's calls through the container, at the moment they are made.
void startDeskFileTransfers(state::ProviderContainer &container);
QCoro::Task<> pauseDeskFileTransfers(state::ProviderContainer &container);

}  // namespace navira
