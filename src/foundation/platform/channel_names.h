#pragma once

#include <array>
#include <string_view>

// Header-only so that plug-in libraries, which see only the engine's C interface, can use the
// same names as the application.
namespace navira::platform {

inline constexpr const char *kConnectivityChannel = "navira/connectivity";
inline constexpr const char *kFileSelectorChannel = "navira/file_selector";
inline constexpr const char *kLocalAuthenticationChannel = "navira/local_authentication";
inline constexpr const char *kScreenRetrieverChannel = "navira/screen_retriever";
inline constexpr const char *kSecureStorageChannel = "navira/secure_storage";
inline constexpr const char *kUrlLauncherChannel = "navira/url_launcher";
inline constexpr const char *kWindowManagerChannel = "navira/window_manager";

// The print service's jobs: one folder of the application support folder, in it an owner-only
// folder per job whose name starts with the prefix, in that the launcher page the browser is
// handed. The URL launcher opens no local file but such a launcher.
inline constexpr const char *kPrintJobsFolderName = "print_jobs";
inline constexpr const char *kPrintJobFolderPrefix = "job-";
inline constexpr const char *kPrintLauncherFileName = "open.html";

// The window manager's only event: the user asked to close the window while closing is
// prevented.
inline constexpr const char *kWindowCloseEvent = "close";
// The connectivity event: the list of connection kinds changed.
inline constexpr const char *kConnectivityChangedEvent = "changed";

struct PluginName
{
    const char *plugin;
    const char *channel;
};

// The seven plug-ins in the order hosts register them.
inline constexpr std::array<PluginName, 7> kPlugins{{
    {"connectivity", kConnectivityChannel},
    {"file_selector", kFileSelectorChannel},
    {"local_authentication", kLocalAuthenticationChannel},
    {"screen_retriever", kScreenRetrieverChannel},
    {"secure_storage", kSecureStorageChannel},
    {"url_launcher", kUrlLauncherChannel},
    {"window_manager", kWindowManagerChannel},
}};

}  // namespace navira::platform
