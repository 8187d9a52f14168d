#include "core/platform/private_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

namespace navira::platform {

namespace {

constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerFolder
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
// What Qt reports of the owner's and the others' bits; the "user" ones repeat the owner's.
constexpr QFileDevice::Permissions kOwnerBits = kOwnerFolder;
constexpr QFileDevice::Permissions kModeBits
    = kOwnerFolder | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
      | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// The owner's own bits kept, every bit of the group and the others dropped.
bool keepToOwner(const QFileInfo &entry)
{
    const QFileDevice::Permissions mode = entry.permissions() & kModeBits;
    const QFileDevice::Permissions owned = entry.isDir() ? kOwnerFolder : (mode & kOwnerBits);
    return mode == owned || QFile::setPermissions(entry.filePath(), owned);
}

}  // namespace

bool makePrivateFolder(const QString &folder)
{
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    const QFileInfo info(folder);
    if (!info.isSymLink())
        keepToOwner(info);
    return true;
}

bool keepFilePrivate(QFileDevice &file)
{
    return file.setPermissions(kOwnerFile);
}

bool makePrivateFile(const QString &path)
{
    QFile file(path);
    if (!file.exists()) {
        // Made with the owner's mode from the start: never open to others, not for an instant.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerFile))
            return file.exists() && keepToOwner(QFileInfo(path));
        file.close();
        return true;
    }
    const QFileInfo info(path);
    return !info.isSymLink() && keepToOwner(info);
}

bool tightenPrivateFolder(const QString &folder)
{
    if (!makePrivateFolder(folder))
        return false;
    bool kept = QFileInfo(folder).isSymLink() || keepToOwner(QFileInfo(folder));
    QDirIterator entries(folder,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry = entries.nextFileInfo();
        if (entry.isSymLink())
            continue;
        kept = keepToOwner(entry) && kept;
    }
    return kept;
}

}  // namespace navira::platform
