#pragma once

#include <string>

namespace navira::platform {

// Starting the application at the user's login: a value named after the application in the
// user's Run key, holding the quoted path of the executable and no arguments. A packaged
// installation (its executable under "WindowsApps" with the package identity in the path)
// declares a start-up task in its package instead, which cannot be switched from here.
class RunKeyEntry
{
public:
    static constexpr const wchar_t *kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

    RunKeyEntry(std::wstring applicationName,
                std::wstring executablePath,
                std::wstring packageIdentity);

    bool isPackaged() const;
    // Both throw std::system_error when the registry refuses; disable is no error when the
    // value is absent. enable throws std::logic_error for a packaged installation.
    void enable() const;
    void disable() const;
    // True when the Run value names this executable.
    bool isEnabled() const;

    // What the Run value holds: the quoted executable path.
    std::wstring command() const;

private:
    std::wstring m_applicationName;
    std::wstring m_executablePath;
    std::wstring m_packageIdentity;
};

// The resolved path of the running executable.
std::wstring runningExecutablePath();

}  // namespace navira::platform
