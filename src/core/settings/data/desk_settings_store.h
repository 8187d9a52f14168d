#pragma once

#include "core/settings/data/support_file.h"
#include "core/settings/domain/desk_settings.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace navira {

// The settings file could not be read or written (no access, a full disk, text that is not
// UTF-8). The message names the operation, never the file's content.
using DeskSettingsFileException = DeskSupportFileException;

// Reads and writes "desk_settings_v1.json" in the application support folder. Keeps no state:
// the folder is resolved again on every call. The file work runs off the UI thread.
class DeskSettingsStore
{
public:
    static constexpr const char *kFileName = "desk_settings_v1.json";

    // `supportFolder` resolves the application support folder; what it throws reaches the
    // caller of read() or write().
    explicit DeskSettingsStore(std::function<QString()> supportFolder);

    // The settings in the file. A missing or empty file, malformed JSON, a value that is not an
    // object or a wrongly typed key gives the defaults (nothing of a damaged file survives). A
    // file that exists but cannot be read, or is not UTF-8, throws DeskSettingsFileException.
    QCoro::Task<DeskSettings> read() const;

    // Replaces the file with the settings as compact JSON, creating the folder when missing. The
    // new content goes to a temporary file that is flushed to disk and then renamed over the old
    // one, so the file holds either the old or the whole new content. Failures throw
    // DeskSettingsFileException.
    QCoro::Task<> write(DeskSettings settings) const;

    QString filePath() const;

private:
    std::function<QString()> m_supportFolder;
};

}  // namespace navira
