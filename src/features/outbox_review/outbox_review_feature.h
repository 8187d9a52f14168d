#pragma once

#include "core/screen/desk_feature_registry.h"

namespace navira {

// The outbox review's page "/conflicts".
void registerDeskFeature_features_outbox_review(DeskFeatureRegistry &registry);

}  // namespace navira
