/*
 * Deletes two fixed folders and one stored key belonging to the application. Both coroutines ask
 * the supplied callback for the support folder and pass a fixed name to removeOwnSupportFolder,
 * which does the deleting. A folder that stays makes the print jobs coroutine throw, while the
 * staged files one logs it and carries on.
 */
#include "core/bootstrap/local_wipe_files.h"

#include "core/errors/desk_exception.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <exception>

namespace navira {

namespace {

Q_LOGGING_CATEGORY(lcLocalWipe, "navira.bootstrap.wipe")

// Logging stays out of the coroutine frame: the category lives in this namespace.
void logStagedEvictionFailure(const char *prefix, const char *reason)
{
    qCWarning(lcLocalWipe).noquote() << QString::fromLatin1(prefix) + QString::fromUtf8(reason);
}

}  // namespace

bool removeOwnSupportFolder(const QString &supportFolder, const QString &name)
{
    // The name must be a single path component: "a/b", ".." and "." are refused, so the recursive
    // delete cannot reach the support folder itself or anything above it. An empty support folder
    // is refused because QDir would take it as the working directory.
    if (supportFolder.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')) || name == QLatin1String("..")
        || name == QLatin1String("."))
        return false;
    const QString path = QDir(supportFolder).filePath(name);
    const QFileInfo info(path);
    // Links are tested before existence: exists() follows a link, so a dangling one would count as
    // already gone and stay.
    if (info.isSymLink() || info.isFile())
        return QFile::remove(path);
    if (!info.exists())
        return true;
    // removeRecursively deletes links found inside as links; it does not enter them.
    return QDir(path).removeRecursively();
}

QCoro::Task<> clearPrintJobsFolder(std::function<QString()> supportFolder)
{
    if (!removeOwnSupportFolder(supportFolder(), QString::fromLatin1(kPrintJobsFolderName)))
        throw DeskStateException(QStringLiteral("the print jobs folder could not be deleted"));
    co_return;
}

QCoro::Task<> evictStagedFilesFolder(std::function<QString()> supportFolder,
                                     std::shared_ptr<platform::SecureStorage> storage)
{
    try {
        if (!removeOwnSupportFolder(supportFolder(), QString::fromLatin1(kStagedFilesFolderName)))
            logStagedEvictionFailure("staged file eviction failed: ", "the folder stayed");
    } catch (const std::exception &error) {
        logStagedEvictionFailure("staged file eviction failed: ", error.what());
    }
    // A separate try, so the key is removed even when the folder could not be.
    try {
        co_await storage->remove(kStagedFileKeyName);
    } catch (const std::exception &error) {
        logStagedEvictionFailure("staged file key deletion failed: ", error.what());
    }
}

}  // namespace navira
