#pragma once

#include <string>

namespace navira::plugins {

// The application support folder as the engine names it: the user's roaming application data
// folder and the application name. Empty when the system names no such folder.
std::wstring ApplicationSupportFolder();

}  // namespace navira::plugins
