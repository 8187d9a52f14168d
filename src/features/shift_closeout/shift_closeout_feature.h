#pragma once

#include "core/screen/desk_feature_registry.h"

namespace navira {

// The close-out page at "/shift-closeout", where the shell's shift button leads.
void registerDeskFeature_features_shift_closeout(DeskFeatureRegistry &registry);

}  // namespace navira
