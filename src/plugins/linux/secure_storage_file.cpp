/*
 * Keeps named text values in one JSON file by reading and rewriting the whole of it. Reads go
 * through load alone; changes take StorageFileLock, call load, alter the object and call save, in
 * that order. load refuses anything but an object of strings, and save puts a finished temporary
 * file in the old one's place. The failures these steps check for leave through throwStorageError
 * with one code.
 */
#include "plugins/linux/secure_storage_file.h"

#include "foundation/json/json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>

namespace navira::plugins {

namespace {

[[noreturn]] void throwStorageError(const std::string &message)
{
    throw platform::PlatformError(SecureStorageFile::kErrorStorage, message);
}

// The write would follow a link and put the secrets wherever it points.
void refuseSymlinkAt(const QString &path)
{
    if (QFileInfo(path).isSymLink())
        throwStorageError("the secure storage file is a symbolic link");
}

// An exclusive lock on a lock file beside the store, held across one load-modify-save so that
// writers in other threads or processes cannot overwrite each other's changes. The store file
// itself is replaced on every save, so it cannot carry the lock.
class StorageFileLock
{
public:
    explicit StorageFileLock(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path);
        // O_NOFOLLOW makes a link at this name fail the open, and O_CLOEXEC keeps a started
        // program from inheriting the descriptor and with it the lock.
        m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0)
            throwStorageError("the secure storage lock file cannot be opened");
        int result = 0;
        // A signal can interrupt the wait with EINTR; the loop then waits again.
        do {
            result = ::flock(m_fd, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        // The destructor does not run when the constructor throws, so the descriptor is closed
        // here.
        if (result != 0) {
            ::close(m_fd);
            throwStorageError("the secure storage file cannot be locked");
        }
    }
    // Closing the descriptor releases the lock. The lock file stays, since removing it could let
    // another writer lock a new file of that name meanwhile.
    ~StorageFileLock() { ::close(m_fd); }

    StorageFileLock(const StorageFileLock &) = delete;
    StorageFileLock &operator=(const StorageFileLock &) = delete;

private:
    int m_fd = -1;
};

}  // namespace

SecureStorageFile::SecureStorageFile(QString folder) : m_folder(std::move(folder)) {}

QString SecureStorageFile::filePath() const
{
    return QDir(m_folder).filePath(QString::fromLatin1(kFileName));
}

QString SecureStorageFile::lockFilePath() const
{
    return filePath() + QStringLiteral(".lock");
}

Json SecureStorageFile::load() const
{
    if (m_folder.isEmpty()) {
        throwStorageError("the secure storage has no folder");
    }
    refuseSymlinkAt(filePath());
    QFile file(filePath());
    if (!file.exists()) {
        return Json::object();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throwStorageError("the secure storage file cannot be read: "
                          + file.errorString().toStdString());
    }
    Json values;
    try {
        values = json::parse(file.readAll());
    } catch (const json::JsonError &) {
        throwStorageError("the secure storage file is damaged");
    }
    if (!values.is_object()) {
        throwStorageError("the secure storage file is damaged");
    }
    // read relies on this check when it takes a value as text: {"a":1} is refused here.
    for (const auto &entry : values.items()) {
        if (!entry.value().is_string()) {
            throwStorageError("the secure storage file is damaged");
        }
    }
    return values;
}

// The caller must hold the lock; save itself does not take it.
void SecureStorageFile::save(const Json &values) const
{
    if (!QDir().mkpath(m_folder)) {
        throwStorageError("the secure storage folder cannot be created");
    }
    refuseSymlinkAt(filePath());
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly)) {
        throwStorageError("the secure storage file cannot be written: "
                          + file.errorString().toStdString());
    }
    // On the temporary file, before a byte of the secrets is in it.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        throwStorageError("the secure storage file's permissions cannot be set");
    }
    // Strict, unlike the replies in channel_plugin.cpp: invalid UTF-8 throws here before commit,
    // so the old file stays and no altered secret is stored.
    const std::string text = values.dump();
    if (file.write(text.data(), static_cast<qint64>(text.size()))
            != static_cast<qint64>(text.size())
        || !file.commit()) {
        file.cancelWriting();
        throwStorageError("the secure storage file cannot be written: "
                          + file.errorString().toStdString());
    }
}

std::optional<std::string> SecureStorageFile::read(const std::string &key) const
{
    const Json values = load();
    const auto found = values.find(key);
    if (found == values.end()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

void SecureStorageFile::write(const std::string &key, const std::string &value)
{
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder)) {
        throwStorageError("the secure storage folder cannot be created");
    }
    const StorageFileLock lock(lockFilePath());
    // Loaded under the lock: if two writers both started from {} and added a and b, the later save
    // would drop the earlier key.
    Json values = load();
    values[key] = value;
    save(values);
}

void SecureStorageFile::remove(const std::string &key)
{
    // Without a folder nothing is stored, and removing creates nothing.
    if (!m_folder.isEmpty() && !QDir(m_folder).exists()) {
        return;
    }
    // Optional because an empty folder takes no lock and goes on to load, which throws for it.
    std::optional<StorageFileLock> lock;
    if (!m_folder.isEmpty()) {
        lock.emplace(lockFilePath());
    }
    Json values = load();
    // erase returns 0 for an absent key, and the file is then left untouched.
    if (values.erase(key) > 0) {
        save(values);
    }
}

// A damaged store throws rather than counting as an absent key.
bool SecureStorageFile::containsKey(const std::string &key) const
{
    return load().contains(key);
}

}  // namespace navira::plugins
