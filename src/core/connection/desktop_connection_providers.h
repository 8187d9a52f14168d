#pragma once

#include "core/connection/desktop_connection_api.h"
#include "foundation/state/provider_container.h"

#include <memory>

namespace navira {

// The connection API over the shared client, made again when the client provider changes.
extern const state::Provider<std::shared_ptr<DesktopConnectionApi>> desktopConnectionApiProvider;

}  // namespace navira
