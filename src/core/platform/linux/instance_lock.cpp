#include "core/platform/instance_lock.h"

#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace navira::platform {

namespace {

// The descriptor of an open file or folder, closed with this object (which drops its lock).
class Descriptor
{
public:
    explicit Descriptor(int value = -1) : m_value(value) {}
    ~Descriptor()
    {
        if (m_value >= 0)
            ::close(m_value);
    }
    Descriptor(Descriptor &&other) noexcept : m_value(other.m_value) { other.m_value = -1; }
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        std::swap(m_value, other.m_value);
        return *this;
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_value; }
    bool isOpen() const { return m_value >= 0; }

private:
    int m_value;
};

enum class Locking { taken, heldElsewhere, failed };

Locking lockExclusively(int descriptor)
{
    int result = 0;
    do {
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return Locking::taken;
    return errno == EWOULDBLOCK ? Locking::heldElsewhere : Locking::failed;
}

// Whether the path still names the file open on `descriptor`: not deleted, nor replaced by
// another file, since it was opened.
bool pathNamesOpenFile(const std::filesystem::path &path, int descriptor)
{
    struct stat open = {};
    struct stat named = {};
    if (::fstat(descriptor, &open) != 0 || ::stat(path.c_str(), &named) != 0)
        return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace

struct InstanceLock::Handle
{
    // The folder's lock outlives the file's name: a lock file deleted while the desk runs
    // leaves the folder locked, so a second desk is still kept out. None where the file system
    // cannot lock a folder; the file's lock then stands alone.
    Descriptor folder;
    Descriptor file;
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
    auto handle = std::make_unique<Handle>();
    const std::filesystem::path folder
        = lockFile.has_parent_path() ? lockFile.parent_path() : std::filesystem::path(".");
    handle->folder = Descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle->folder.isOpen()) {
        switch (lockExclusively(handle->folder.get())) {
            case Locking::taken:
                break;
            case Locking::heldElsewhere:
                return false;
            case Locking::failed:
                handle->folder = Descriptor();
                break;
        }
    }
    // The name may be deleted or replaced between the opening and the lock: then the lock is on
    // a file nobody else finds, and the opening is made again.
    for (int attempt = 0;; ++attempt) {
        // Append mode: an existing file is opened as it stands, never truncated.
        Descriptor file(::open(lockFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
        if (!file.isOpen())
            throw std::system_error(
                errno, std::generic_category(), "the instance lock file could not be opened");
        switch (lockExclusively(file.get())) {
            case Locking::taken:
                break;
            case Locking::heldElsewhere:
                return false;
            case Locking::failed:
                throw std::system_error(
                    errno, std::generic_category(), "the instance lock could not be taken");
        }
        if (pathNamesOpenFile(lockFile, file.get()) || attempt >= 3) {
            handle->file = std::move(file);
            break;
        }
    }
    m_handle = std::move(handle);
    return true;
}

}  // namespace navira::platform
