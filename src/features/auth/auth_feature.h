#pragma once

#include "core/screen/desk_feature_registry.h"

namespace navira {

// Binds the API client's session store to the stored sign-in session.
void registerDeskFeature_features_auth(DeskFeatureRegistry &registry);

}  // namespace navira
