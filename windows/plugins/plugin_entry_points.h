// The registrar entry points of the seven Windows plug-in libraries. The host imports them at
// load time: a missing library or entry point keeps the program from starting.
#pragma once

#include "engine/navira_engine.h"

#if defined(NAVIRA_PLUGIN_BUILDING)
#define NAVIRA_PLUGIN_EXPORT __declspec(dllexport)
#else
#define NAVIRA_PLUGIN_EXPORT __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

NAVIRA_PLUGIN_EXPORT void NaviraConnectivityPluginRegister(NaviraPluginRegistrarRef registrar);
NAVIRA_PLUGIN_EXPORT void NaviraFileSelectorPluginRegister(NaviraPluginRegistrarRef registrar);
NAVIRA_PLUGIN_EXPORT void NaviraSecureStoragePluginRegister(NaviraPluginRegistrarRef registrar);
NAVIRA_PLUGIN_EXPORT void NaviraLocalAuthenticationPluginRegister(
    NaviraPluginRegistrarRef registrar);
NAVIRA_PLUGIN_EXPORT void NaviraScreenRetrieverPluginRegister(NaviraPluginRegistrarRef registrar);
NAVIRA_PLUGIN_EXPORT void NaviraUrlLauncherPluginRegister(NaviraPluginRegistrarRef registrar);
NAVIRA_PLUGIN_EXPORT void NaviraWindowManagerPluginRegister(NaviraPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
