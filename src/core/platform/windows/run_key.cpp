/*
 * Writes, removes and checks the application's value in the user's Run key, and finds the running
 * executable's path. command() gives both the text that enable stores and the text that isEnabled
 * compares with, so a change to it makes values written earlier read as not enabled. For a
 * packaged installation enable throws, while disable returns without touching the registry.
 */
#include "core/platform/windows/run_key.h"

#include <windows.h>

#include <stdexcept>
#include <system_error>
#include <vector>

namespace navira::platform {

namespace {

// Registry calls return their error code instead of setting the last error, so the status is
// handed in.
[[noreturn]] void failRegistry(LSTATUS status, const char *what)
{
    throw std::system_error(static_cast<int>(status), std::system_category(), what);
}

}  // namespace

RunKeyEntry::RunKeyEntry(std::wstring applicationName,
                         std::wstring executablePath,
                         std::wstring packageIdentity)
    : m_applicationName(std::move(applicationName))
    , m_executablePath(std::move(executablePath))
    , m_packageIdentity(std::move(packageIdentity))
{}

bool RunKeyEntry::isPackaged() const
{
    // The emptiness test is needed because searching for an empty string succeeds at position 0,
    // which would make every WindowsApps path count as packaged. Both searches are case-sensitive.
    return m_executablePath.find(L"WindowsApps") != std::wstring::npos && !m_packageIdentity.empty()
           && m_executablePath.find(m_packageIdentity) != std::wstring::npos;
}

std::wstring RunKeyEntry::command() const
{
    // Without the quotes a path with a space in it could be split there into program and argument.
    return L"\"" + m_executablePath + L"\"";
}

void RunKeyEntry::enable() const
{
    if (isPackaged()) {
        throw std::logic_error("a packaged installation starts at login through its package");
    }
    HKEY key = nullptr;
    // Opens the key, or creates it when missing.
    LSTATUS status = RegCreateKeyExW(
        HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
        failRegistry(status, "the Run key cannot be opened");
    }
    const std::wstring value = command();
    // The size is in bytes and includes the terminating null: 10 characters give (10 + 1) * 2 =
    // 22.
    status = RegSetValueExW(key,
                            m_applicationName.c_str(),
                            0,
                            REG_SZ,
                            reinterpret_cast<const BYTE *>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    // Closed before the status is examined, since failRegistry throws and would leave the key
    // open.
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        failRegistry(status, "the Run value cannot be written");
    }
}

void RunKeyEntry::disable() const
{
    if (isPackaged()) {
        return;
    }
    const LSTATUS status
        = RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, m_applicationName.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        failRegistry(status, "the Run value cannot be removed");
    }
}

bool RunKeyEntry::isEnabled() const
{
    wchar_t value[MAX_PATH * 2] = {};
    DWORD size = sizeof(value);
    // RegGetValueW ensures the terminating null that the comparison below relies on.
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER,
                                        kRunKey,
                                        m_applicationName.c_str(),
                                        RRF_RT_REG_SZ,
                                        nullptr,
                                        value,
                                        &size);
    // The match is exact, including quotes and letter case.
    return status == ERROR_SUCCESS && command() == value;
}

std::wstring runningExecutablePath()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0) {
            return {};
        }
        // A truncated path returns the full buffer size, so only a shorter length is complete.
        // Otherwise the buffer doubles, from 260 to 520 to 1040, and the call is repeated.
        if (length < path.size()) {
            return std::wstring(path.data(), length);
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace navira::platform
