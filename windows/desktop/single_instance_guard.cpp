/*
 * Makes the lock file's folder, then tries the lock once without waiting, so a second instance
 * learns at once that it is not the first.
 */
#include "desktop/single_instance_guard.h"

namespace navira::desktop {

bool SingleInstanceGuard::Acquire(const std::wstring &lockFile)
{
    if (m_lock.IsHeld()) {
        return true;
    }
    const size_t separator = lockFile.find_last_of(L"\\/");
    // The folder is all before the last slash of either kind; a bare file name, or one directly
    // under a leading slash, has none to make.
    if (separator != std::wstring::npos && separator > 0) {
        host::CreateFolderTree(lockFile.substr(0, separator));
    }
    return m_lock.Lock(lockFile, false);
}

SingleInstanceGuard &SingleInstanceGuard::Instance()
{
    // Never destroyed: the handle stays open until the process ends.
    static auto *guard = new SingleInstanceGuard;
    return *guard;
}

std::wstring LockFilePath(const std::wstring &supportFolder)
{
    return supportFolder + L"\\" + SingleInstanceGuard::kLockFileName;
}

}  // namespace navira::desktop
