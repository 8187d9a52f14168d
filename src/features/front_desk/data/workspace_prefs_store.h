#pragma once

#include "features/front_desk/domain/workspace_prefs.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace navira {

// Reads and writes "workspace_prefs_v1.json" in the application support folder, off the UI
// thread, through the support-file road (a temporary file flushed and renamed over the old one).
class WorkspacePrefsStore
{
public:
    static constexpr const char *kFileName = "workspace_prefs_v1.json";

    // `supportFolder` resolves the folder on every call.
    explicit WorkspacePrefsStore(std::function<QString()> supportFolder);
    virtual ~WorkspacePrefsStore() = default;

    // The file's preferences; the defaults (loaded) for a missing, blank, unreadable or damaged
    // file. Never throws.
    virtual QCoro::Task<WorkspacePrefs> read() const;
    // Replaces the file whole; a failure throws DeskSupportFileException.
    virtual QCoro::Task<> write(WorkspacePrefs prefs) const;

    QString filePath() const;

private:
    std::function<QString()> m_supportFolder;
};

}  // namespace navira
