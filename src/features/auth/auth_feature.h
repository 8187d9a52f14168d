#pragma once

#include "core/screen/desk_feature_registry.h"

namespace navira {

// Binds the API client's session store to the stored sign-in session, and its end of session to
// the lock controller's demand for an online sign-in.
void registerDeskFeature_features_auth(DeskFeatureRegistry &registry);

}  // namespace navira
