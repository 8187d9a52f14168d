#pragma once

#include "features/settings/data/settings_clinic_repository.h"
#include "foundation/state/async_notifier.h"
#include "foundation/state/provider_container.h"

#include <optional>

namespace navira {

// The clinic connection the settings page shows, loaded again after every committed change of
// clinic_connections.
extern const state::NotifierProvider<state::AsyncNotifier<std::optional<SettingsClinic>>>
    settingsClinicProvider;

}  // namespace navira
