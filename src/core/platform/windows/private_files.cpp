#include "core/platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>

namespace navira::platform {

// The person's profile keeps what is under it to them by its access list; a folder or file made
// there inherits it.

bool makePrivateFolder(const QString &folder)
{
    return !folder.isEmpty() && QDir().mkpath(folder);
}

bool keepFilePrivate(QFileDevice &)
{
    return true;
}

bool makePrivateFile(const QString &path)
{
    QFile file(path);
    if (file.exists())
        return true;
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return file.exists();
    file.close();
    return true;
}

bool tightenPrivateFolder(const QString &folder)
{
    return makePrivateFolder(folder);
}

}  // namespace navira::platform
