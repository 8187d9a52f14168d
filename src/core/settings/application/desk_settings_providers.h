#pragma once

#include "core/settings/application/desk_settings_controller.h"
#include "core/settings/data/desk_settings_store.h"
#include "foundation/state/provider_container.h"

#include <memory>

namespace navira {

// The store over the platform's per-user application folder; start-up and tests override it
// with the folder they resolved.
extern const state::Provider<std::shared_ptr<const DeskSettingsStore>> deskSettingsStoreProvider;

// What takes changed settings beyond the file: the desktop services, which provide themselves
// here once they exist. Null: nothing else to apply.
extern const state::Provider<std::shared_ptr<DeskSettingsApplier>> deskSettingsApplierProvider;

// The current settings; made once and kept for the life of the container. Listeners see the
// defaults first and the file's content when the first load has finished.
extern const state::NotifierProvider<DeskSettingsController> deskSettingsProvider;

}  // namespace navira
