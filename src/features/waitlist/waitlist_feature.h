#pragma once

#include "core/screen/desk_feature_registry.h"

namespace navira {

// The waitlist page at "/waitlist": the active entries in priority order, the entry form and the
// detail panel of an entry.
void registerDeskFeature_features_waitlist(DeskFeatureRegistry &registry);

}  // namespace navira
