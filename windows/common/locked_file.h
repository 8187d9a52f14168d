#pragma once

#include <windows.h>

#include <string>

namespace navira::host {

// An exclusive lock on a whole file, held through an open handle (LockFileEx) until this
// object goes or the process ends; Windows drops it also when the process crashes. The file is
// created when missing and never written, truncated or deleted.
class LockedFile
{
public:
    LockedFile() = default;
    ~LockedFile();
    LockedFile(const LockedFile &) = delete;
    LockedFile &operator=(const LockedFile &) = delete;

    // False when another handle holds the lock and `wait` is off. Throws std::system_error
    // when the file cannot be opened or locked for another reason.
    bool Lock(const std::wstring &path, bool wait);
    bool IsHeld() const { return m_file != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
};

// Creates a folder with all its missing ancestors; throws std::system_error when it cannot.
void CreateFolderTree(const std::wstring &folder);

}  // namespace navira::host
