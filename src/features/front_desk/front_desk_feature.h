#pragma once

#include "core/screen/desk_feature_registry.h"

namespace navira {

// The front desk at "/front-desk" and "/schedule" (which also reads its date from "day"); a new
// page whenever the action, the date or "n" of the address changes, so an intent can be given
// again.
void registerDeskFeature_features_front_desk(DeskFeatureRegistry &registry);

}  // namespace navira
