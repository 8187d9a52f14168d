#pragma once

#include "plugins/support/channel_plugin.h"

#include <string>
#include <vector>

// Checks on what the application hands to the system through the plug-ins.
namespace navira::plugins {

// Only web addresses with a host go to the system's handler: a file, script or custom-scheme
// address would run whatever program the system has registered for it.
bool IsLaunchableUrl(const std::string &url);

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
