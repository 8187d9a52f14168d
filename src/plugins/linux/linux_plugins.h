#pragma once

#include "engine/navira_engine.h"

// The registrar entry points of the Linux stand-ins, one per plug-in.
namespace navira::plugins {

void registerConnectivityPlugin(NaviraPluginRegistrarRef registrar);
void registerFileSelectorPlugin(NaviraPluginRegistrarRef registrar);
void registerLocalAuthenticationPlugin(NaviraPluginRegistrarRef registrar);
void registerScreenRetrieverPlugin(NaviraPluginRegistrarRef registrar);
// Keeps the secrets in the application support folder (see SecureStorageFile).
void registerSecureStoragePlugin(NaviraPluginRegistrarRef registrar);
void registerUrlLauncherPlugin(NaviraPluginRegistrarRef registrar);
void registerWindowManagerPlugin(NaviraPluginRegistrarRef registrar);

}  // namespace navira::plugins
