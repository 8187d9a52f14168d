/*
 * Makes secret stores over the plug-in channels, given directly or looked up in the provider
 * container; the second form delegates to the first.
 */
#include "core/config/secret_store.h"

#include <stdexcept>

namespace navira {

std::shared_ptr<PluginSecretStore> createSecretStore(platform::PlatformChannels &channels)
{
    return std::make_shared<PluginSecretStore>(channels);
}

const state::Provider<platform::PlatformChannels *> platformChannelsProvider{
    "platformChannelsProvider", [](state::Ref &) -> platform::PlatformChannels * {
        throw std::logic_error("the plug-in channels are provided by the application");
    }};

std::shared_ptr<PluginSecretStore> createSecretStore(state::Ref &ref)
{
    platform::PlatformChannels *channels = ref.read(platformChannelsProvider);
    // An override may itself supply null, which must be caught before the dereference below.
    if (!channels)
        throw std::logic_error("the plug-in channels are provided by the application");
    return createSecretStore(*channels);
}

}  // namespace navira
