#pragma once

#include "core/platform/instance_lock.h"

#include <QString>

namespace navira {

// Keeps a second instance of the same user from starting the desk: an exclusive, non-blocking
// lock on a file in the support folder, held until the process ends (the system drops it then,
// also after a crash). The file is never written, truncated or deleted; only the lock matters.
class SingleInstanceGuard
{
public:
    static constexpr const char *kLockFileName = "desk.lock";

    SingleInstanceGuard() = default;
    SingleInstanceGuard(const SingleInstanceGuard &) = delete;
    SingleInstanceGuard &operator=(const SingleInstanceGuard &) = delete;
    // Releases the lock: only tests end a guard before the process ends.
    ~SingleInstanceGuard() = default;

    // True when this process holds the lock (at once, without opening the file again, when it
    // already does); false when another process holds it. Creates the file's folder and the file
    // when missing. A folder or file that cannot be made or opened, or a lock request that fails
    // for another reason than a held lock, throws std::system_error.
    bool acquire(const QString &lockFile);

    bool isHeld() const { return m_lock.isHeld(); }

    // The process-wide guard, made at its first use.
    static SingleInstanceGuard &instance();

private:
    platform::InstanceLock m_lock;
};

// The lock file's path in the given support folder.
QString singleInstanceLockPath(const QString &supportFolder);

}  // namespace navira
