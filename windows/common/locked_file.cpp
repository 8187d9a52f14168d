/*
 * Takes an exclusive lock on a file by opening it and locking its full range, and keeps the handle
 * as the only sign that the lock is held. Closing that handle in the destructor gives the lock up.
 * Folders are not made by the lock, so a caller creates them first.
 */
#include "common/locked_file.h"

#include <shlobj.h>

#include <system_error>

namespace navira::host {

LockedFile::~LockedFile()
{
    if (m_file != INVALID_HANDLE_VALUE) {
        CloseHandle(m_file);
    }
}

bool LockedFile::Lock(const std::wstring &path, bool wait)
{
    if (IsHeld()) {
        return true;
    }
    // Opened for appending: the file is created when missing and never truncated. Others may
    // open it too, so that they reach the lock request and are refused there.
    HANDLE file = CreateFileW(path.c_str(),
                              FILE_APPEND_DATA | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr,
                              OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw std::system_error(static_cast<int>(GetLastError()),
                                std::system_category(),
                                "the lock file cannot be opened");
    }
    // Zeroed, so the range starts at offset 0; the two MAXDWORD lengths stretch it over any file
    // size. The handle is not opened for overlapped use, so with `wait` the call blocks until the
    // lock is free.
    OVERLAPPED whole{};
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (!LockFileEx(file, flags, 0, MAXDWORD, MAXDWORD, &whole)) {
        // Read before CloseHandle, which may overwrite the thread's last error.
        const DWORD error = GetLastError();
        CloseHandle(file);
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION
            || error == ERROR_IO_PENDING) {
            return false;
        }
        throw std::system_error(
            static_cast<int>(error), std::system_category(), "the lock file cannot be locked");
    }
    // Stored only once the lock is granted, so IsHeld never reports a file that is merely open.
    m_file = file;
    return true;
}

void CreateFolderTree(const std::wstring &folder)
{
    const int result = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    // A folder that is already there counts as success, so repeated calls do no harm. The error
    // code is the return value, not GetLastError.
    if (result != ERROR_SUCCESS && result != ERROR_ALREADY_EXISTS && result != ERROR_FILE_EXISTS) {
        throw std::system_error(result, std::system_category(), "the folder cannot be created");
    }
}

}  // namespace navira::host
