#pragma once

#include "core/screen/desk_feature_registry.h"

namespace navira {

// The booking flow the rest of the desk starts: the front desk's "new appointment" button and
// start intent, and quick create's entry of the same name. Walk-ins are bound by the walk-in
// slide-over once it exists; until then they keep the front desk's fallback.
void registerDeskFeature_features_schedule(DeskFeatureRegistry &registry);

}  // namespace navira
