#include "core/desktop/single_instance_guard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace navira {

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (m_handle >= 0)
        ::close(m_handle);
}

bool SingleInstanceGuard::acquire(const QString &lockFile)
{
    if (m_handle >= 0)
        return true;
    const QString folder = QFileInfo(lockFile).absolutePath();
    if (!QDir().mkpath(folder))
        throw std::system_error(std::make_error_code(std::errc::io_error),
                                "the folder of the instance lock could not be made");
    const QByteArray path = QFile::encodeName(lockFile);
    // Append mode: an existing file is opened as it stands, never truncated.
    const int handle = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (handle < 0)
        throw std::system_error(
            errno, std::generic_category(), "the instance lock file could not be opened");
    int result = 0;
    do {
        result = ::flock(handle, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        m_handle = handle;
        return true;
    }
    const int error = errno;
    ::close(handle);
    if (error == EWOULDBLOCK)
        return false;
    throw std::system_error(error, std::generic_category(), "the instance lock could not be taken");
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
