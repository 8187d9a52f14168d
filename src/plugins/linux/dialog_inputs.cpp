#include "plugins/linux/dialog_inputs.h"

#include "foundation/platform/channel_names.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace navira::plugins {

namespace {

// A folder or file (by `directory`) of this user that no one else may read, write or enter, and
// not a link.
bool ownerOnly(const QString &path, bool directory)
{
    struct stat status
    {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    const bool kind = directory ? S_ISDIR(status.st_mode) : S_ISREG(status.st_mode);
    // A second name of the launcher elsewhere could be changed from there.
    return kind && status.st_uid == ::geteuid() && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0
           && (directory || status.st_nlink == 1);
}

}  // namespace

bool isLaunchableUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

std::optional<QString> printLauncherPath(const QUrl &url, const QString &supportFolder)
{
    if (!url.isValid() || url.scheme() != QLatin1String("file") || !url.host().isEmpty()
        || url.hasQuery() || url.hasFragment() || supportFolder.isEmpty())
        return std::nullopt;
    const QString path = url.toLocalFile();
    // Spelled out as it is: no "." or ".." and no doubled separator on the way.
    if (!QDir::isAbsolutePath(path) || QDir::cleanPath(path) != path)
        return std::nullopt;
    const QFileInfo file(path);
    const QFileInfo job(file.absolutePath());
    if (file.fileName() != QLatin1String(platform::kPrintLauncherFileName)
        || !job.fileName().startsWith(QLatin1String(platform::kPrintJobFolderPrefix)))
        return std::nullopt;
    // Where the address really leads, links resolved, must be that same launcher of that same
    // job in the print jobs folder: a link to a file elsewhere resolves elsewhere.
    const QString root
        = QFileInfo(QDir(supportFolder).filePath(QLatin1String(platform::kPrintJobsFolderName)))
              .canonicalFilePath();
    const QString resolved = file.canonicalFilePath();
    if (root.isEmpty()
        || resolved
               != root + QLatin1Char('/') + job.fileName() + QLatin1Char('/') + file.fileName())
        return std::nullopt;
    const QString jobFolder = QFileInfo(resolved).absolutePath();
    if (!ownerOnly(root, true) || !ownerOnly(jobFolder, true) || !ownerOnly(resolved, false))
        return std::nullopt;
    return resolved;
}

QString fileDialogNameFilters(const Json &arguments)
{
    static const QRegularExpression kExtension(QStringLiteral("^[A-Za-z0-9]+$"));
    static const QRegularExpression kFilterSyntax(QStringLiteral("[();]"));
    const auto groups = arguments.find("acceptedTypeGroups");
    if (groups == arguments.end() || !groups->is_array()) {
        return {};
    }
    QStringList filters;
    for (const Json &group : *groups) {
        if (!group.is_object()) {
            throw platform::PlatformError(platform::kErrorInvalidArgument,
                                          "a file type group is not an object");
        }
        QStringList patterns;
        for (const Json &extension : group.value("extensions", Json::array())) {
            const QString text = QString::fromStdString(
                extension.is_string() ? extension.get<std::string>() : std::string());
            if (!kExtension.match(text).hasMatch()) {
                throw platform::PlatformError(platform::kErrorInvalidArgument,
                                              "a file type extension is not plain letters");
            }
            patterns.append(QStringLiteral("*.") + text);
        }
        QString label = QString::fromStdString(group.value("label", std::string()));
        label.remove(kFilterSyntax);
        filters.append(label.trimmed() + QStringLiteral(" (")
                       + (patterns.isEmpty() ? QStringLiteral("*") : patterns.join(u' ')) + u')');
    }
    return filters.join(QStringLiteral(";;"));
}

}  // namespace navira::plugins
