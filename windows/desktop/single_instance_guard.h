#pragma once

#include "common/locked_file.h"

#include <string>

namespace navira::desktop {

// The per-user instance lock of the application: an exclusive lock on "desk.lock" in the
// application support folder, held until the process ends. Instances of different users use
// different folders, so each user can run one instance.
class SingleInstanceGuard
{
public:
    static constexpr const wchar_t *kLockFileName = L"desk.lock";

    // True when this process holds the lock (also on a repeated call), false when another
    // process does. Throws std::system_error when the folder or the file cannot be made.
    bool Acquire(const std::wstring &lockFile);

    // The one guard of the process; it is never destroyed, so the lock lives with the process.
    static SingleInstanceGuard &Instance();

private:
    host::LockedFile m_lock;
};

// The lock file's path inside a support folder.
std::wstring LockFilePath(const std::wstring &supportFolder);

}  // namespace navira::desktop
