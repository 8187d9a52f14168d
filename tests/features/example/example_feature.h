#pragma once

#include "core/screen/desk_feature_registry.h"

namespace navira {

// The quick-create entry the example brings.
inline constexpr const char *kExampleNoteIntent = "exampleNote";

// What a FEATURE module defines as registerDeskFeature_features_<name>; the example is not a
// FEATURE module (it is never shipped), so its test calls this itself.
void registerExampleFeature(DeskFeatureRegistry &registry);

}  // namespace navira
