#pragma once

#include "core/screen/desk_feature_registry.h"

namespace navira {

// Patient documents: the uploader that sync starts and the wipe stops, and the documents section
// of the patient panel with its add-document dialog.
void registerDeskFeature_features_documents(DeskFeatureRegistry &registry);

}  // namespace navira
