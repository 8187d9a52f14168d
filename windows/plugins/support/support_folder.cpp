/*
 * Asks the shell for the roaming data path and appends the application's name.
 */
#include "plugins/support/support_folder.h"

#include <shlobj.h>

namespace navira::plugins {

std::wstring ApplicationSupportFolder()
{
    wchar_t *roaming = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming))) {
        folder = std::wstring(roaming) + L"\\Navira";
    }
    // Needed on failure too; null is allowed.
    CoTaskMemFree(roaming);
    return folder;
}

}  // namespace navira::plugins
