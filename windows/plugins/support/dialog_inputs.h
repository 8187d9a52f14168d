#pragma once

#include "plugins/support/channel_plugin.h"

#include <optional>
#include <string>
#include <vector>

// Checks on what the application hands to the system through the plug-ins.
namespace navira::plugins {

// Only web addresses with a host go to the system's handler: a file, script or custom-scheme
// address would run whatever program the system has registered for it.
bool IsLaunchableUrl(const std::string &url);

// The path of the print service's launcher page that `url` names, when it names one: a
// file:/// address of the launcher file in a job folder of the print jobs folder under
// `supportFolder`, spelled without "." or "..", where the file and both folders are this user's
// and none is a link or junction, and the file has no second name. Empty for every other
// address: any local file but those would be opened by whatever program the system has for it.
// The caller opens the path returned, never the address it was given.
std::optional<std::wstring> PrintLauncherPath(const std::string &url,
                                              const std::wstring &supportFolder);

struct FileTypeFilter
{
    std::wstring label;
    // "*.pdf;*.png", or "*" when the group names no extension.
    std::wstring pattern;
};

// The open dialog's filters from the wire's type groups. Extensions must be letters and digits
// (else kErrorInvalidArgument), so no text from the caller changes a filter's meaning.
std::vector<FileTypeFilter> FileDialogFilters(const Json &arguments);

}  // namespace navira::plugins
