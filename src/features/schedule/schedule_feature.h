#pragma once

#include "core/screen/desk_feature_registry.h"

namespace navira {

// The booking flows the rest of the desk starts: the front desk's "new appointment" button, start
// intent and empty-slot menu (new appointment and walk-in), and quick create's booking entry.
// The walk-in flow opens whatever slide-over is bound to walkInSlideoverOpenerProvider.
void registerDeskFeature_features_schedule(DeskFeatureRegistry &registry);

}  // namespace navira
