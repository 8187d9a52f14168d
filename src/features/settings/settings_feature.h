#pragma once

#include "core/screen/desk_feature_registry.h"

namespace navira {

// The settings page at "/settings", its session events bound to the workstation's lock controller
// and its inputs following the lock, sync and the workstation's stores.
void registerDeskFeature_features_settings(DeskFeatureRegistry &registry);

}  // namespace navira
