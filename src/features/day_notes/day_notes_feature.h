#pragma once

#include "core/screen/desk_feature_registry.h"

namespace navira {

// Quick create's day-note entry: the dialog that adds a note for a clinic date.
void registerDeskFeature_features_day_notes(DeskFeatureRegistry &registry);

}  // namespace navira
