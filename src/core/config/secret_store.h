#pragma once

#include "foundation/platform/platform_channels.h"
#include "foundation/platform/secure_storage.h"
#include "foundation/state/provider_container.h"

#include <memory>

namespace navira {

// The workstation's protected secret store, reached through the secure-storage plug-in: on
// Windows a file encrypted for the current user by the system's data-protection interface; on
// Linux the development stand-in, a plain file guarded only by its 0600 permissions and NOT
// protected by the operating system (see plugins/linux/secure_storage_file.h). Every handle
// talks to the same plug-in with the same options, so all of them see the same entries. It
// keeps no cache and no state: read, write (replaces) and remove (no error when absent), each
// one asynchronous call whose storage failure reaches the caller unchanged.
class PluginSecretStore : public platform::SecureStorage
{
public:
    using SecureStorage::SecureStorage;
};

// The one way to make a secret store. Whoever keeps secrets (the local database's key store,
// the session store, the lock controller, the offline-account store, the staged-file store)
// makes its own handle when its provider or object is created. Never fails.
std::shared_ptr<PluginSecretStore> createSecretStore(platform::PlatformChannels &channels);

// The messenger to the plug-ins, which the application overrides with the engine's channels at
// start-up (tests with their fakes); reading it without an override is a programming error.
extern const state::Provider<platform::PlatformChannels *> platformChannelsProvider;

// A new secret store over the container's plug-in channels.
std::shared_ptr<PluginSecretStore> createSecretStore(state::Ref &ref);

}  // namespace navira
