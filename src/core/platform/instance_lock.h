#pragma once

#include <filesystem>
#include <memory>

namespace navira::platform {

// An exclusive, non-blocking lock on a whole file, held through an open handle until this
// object goes or the process ends; the system drops it then, also after a crash. The file and
// its folder are created when missing; the file is never written, truncated or deleted. Each
// platform locks with its own call: flock on Linux, LockFileEx on Windows. On Linux the file's
// folder is locked as well: a lock file deleted while its holder runs (which Linux allows) leaves
// the folder's lock in force, so no second holder gets in through a new file of that name.
class InstanceLock
{
public:
    InstanceLock();
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // True when this object holds the lock (at once, without opening the file again, when it
    // already does); false when another handle holds it. A folder or file that cannot be made or
    // opened, or a lock request that fails for another reason, throws std::system_error.
    bool acquire(const std::filesystem::path &lockFile);
    bool isHeld() const;

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};

}  // namespace navira::platform
