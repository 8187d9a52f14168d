/*
 * Keeps the workspace preferences as a JSON support file found through a folder function. Reading
 * turns every failure into loaded defaults, while writing lets a failure reach the caller.
 */
#include "features/front_desk/data/workspace_prefs_store.h"

#include "core/settings/data/support_file.h"

#include <QDir>

namespace navira {

namespace {

const QString kRole = QStringLiteral("the workspace preferences file");

WorkspacePrefs prefsOf(const std::optional<QByteArray> &bytes)
{
    if (!bytes || bytes->trimmed().isEmpty())
        return WorkspacePrefs::loadedDefaults();
    const std::optional<json::Json> object = json::tryParse(*bytes);
    return object ? WorkspacePrefs::fromPreferencesJson(*object) : WorkspacePrefs::loadedDefaults();
}

QCoro::Task<WorkspacePrefs> readPrefs(std::function<QString()> folder)
{
    try {
        // The folder is resolved inside the try, so a failure there also ends in the defaults.
        const QString path
            = QDir(folder()).filePath(QString::fromLatin1(WorkspacePrefsStore::kFileName));
        co_return prefsOf(co_await readSupportFile(path, kRole));
    } catch (...) {
        // Preferences are a convenience: whatever went wrong, the workspace starts as new.
        co_return WorkspacePrefs::loadedDefaults();
    }
}

}  // namespace

WorkspacePrefsStore::WorkspacePrefsStore(std::function<QString()> supportFolder)
    : m_supportFolder(std::move(supportFolder))
{}

QString WorkspacePrefsStore::filePath() const
{
    return QDir(m_supportFolder()).filePath(QString::fromLatin1(kFileName));
}

QCoro::Task<WorkspacePrefs> WorkspacePrefsStore::read() const
{
    // The free coroutine gets its own copy of the folder function, so a running read does not need
    // this store to stay alive.
    return readPrefs(m_supportFolder);
}

QCoro::Task<> WorkspacePrefsStore::write(WorkspacePrefs prefs) const
{
    // Resolved once per write, so the folder and the path within it agree.
    const QString folder = m_supportFolder();
    const QString path = QDir(folder).filePath(QString::fromLatin1(kFileName));
    co_await writeSupportFile(folder, path, json::dumpBytes(prefs.toPreferencesJson()), kRole);
}

}  // namespace navira
