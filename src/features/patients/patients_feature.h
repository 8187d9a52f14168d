#pragma once

#include "core/screen/desk_feature_registry.h"

namespace navira {

// The patients page at "/patients", the patient panel as the opener of patient records, and the
// registration panel bound to the booking pickers' seam.
void registerDeskFeature_features_patients(DeskFeatureRegistry &registry);

}  // namespace navira
