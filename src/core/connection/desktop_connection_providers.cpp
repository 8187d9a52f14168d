/*
 * Builds the connection API from the shared client, the app version and the clock; only the client
 * is watched, so a change in the other two does not rebuild it.
 */
#include "core/connection/desktop_connection_providers.h"

#include "core/network/api_client_providers.h"
#include "core/time/clinic_time_providers.h"

namespace navira {

const state::Provider<std::shared_ptr<DesktopConnectionApi>> desktopConnectionApiProvider{
    "desktopConnectionApiProvider", [](state::Ref &ref) {
        return std::make_shared<DesktopConnectionApi>(
            ref.watch(apiClientProvider),
            ref.read(apiClientSettingsProvider).appVersion,
            ref.read(clockProvider));
    }};

}  // namespace navira
