/*
 * Keeps the lock as a LockedFile inside the handle. m_handle is set only after Lock has succeeded,
 * so a refused acquire leaves this object without the lock.
 */
#include "core/platform/instance_lock.h"

#include "common/locked_file.h"

namespace navira::platform {

struct InstanceLock::Handle
{
    host::LockedFile file;
};

InstanceLock::InstanceLock() = default;
InstanceLock::~InstanceLock() = default;

bool InstanceLock::isHeld() const
{
    return m_handle && m_handle->file.IsHeld();
}

bool InstanceLock::acquire(const std::filesystem::path &lockFile)
{
    if (isHeld()) {
        return true;
    }
    if (lockFile.has_parent_path()) {
        host::CreateFolderTree(lockFile.parent_path().make_preferred().wstring());
    }
    auto handle = std::make_unique<Handle>();
    // On refusal the local handle is destroyed on return, and acquire can be called again later.
    if (!handle->file.Lock(lockFile.wstring(), false)) {
        return false;
    }
    m_handle = std::move(handle);
    return true;
}

}  // namespace navira::platform
