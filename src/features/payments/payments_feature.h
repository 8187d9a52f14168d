#pragma once

#include "core/screen/desk_feature_registry.h"

namespace navira {

// The payments page at "/payments" (its "q" seeds the search; a new "q" is a new page) and the
// opener of a payment record (its detail panel).
void registerDeskFeature_features_payments(DeskFeatureRegistry &registry);

}  // namespace navira
