#include "core/desktop/single_instance_guard.h"

#include <filesystem>

namespace navira {

bool SingleInstanceGuard::acquire(const QString &lockFile)
{
    return m_lock.acquire(std::filesystem::path(lockFile.toStdU16String()));
}

SingleInstanceGuard &SingleInstanceGuard::instance()
{
    // Never destroyed: the lock must outlive every static that runs at exit.
    static auto *guard = new SingleInstanceGuard();
    return *guard;
}

QString singleInstanceLockPath(const QString &supportFolder)
{
    return supportFolder + QLatin1Char('/') + QLatin1String(SingleInstanceGuard::kLockFileName);
}

}  // namespace navira
