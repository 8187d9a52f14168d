#include "core/platform/instance_lock.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace navira::platform {

struct InstanceLock::Handle
{
    explicit Handle(int descriptor) : descriptor(descriptor) {}
    ~Handle() { ::close(descriptor); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    int descriptor;
};

InstanceLock::InstanceLock() = default;
InstanceLock::~InstanceLock() = default;

bool InstanceLock::isHeld() const
{
    return m_handle != nullptr;
}

bool InstanceLock::acquire(const std::filesystem::path &lockFile)
{
    if (m_handle)
        return true;
    // A file where a folder should be is a std::filesystem::filesystem_error, a system_error.
    if (lockFile.has_parent_path())
        std::filesystem::create_directories(lockFile.parent_path());
    // Append mode: an existing file is opened as it stands, never truncated.
    const int descriptor
        = ::open(lockFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        throw std::system_error(
            errno, std::generic_category(), "the instance lock file could not be opened");
    auto handle = std::make_unique<Handle>(descriptor);
    int result = 0;
    do {
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        m_handle = std::move(handle);
        return true;
    }
    if (errno == EWOULDBLOCK)
        return false;
    throw std::system_error(errno, std::generic_category(), "the instance lock could not be taken");
}

}  // namespace navira::platform
