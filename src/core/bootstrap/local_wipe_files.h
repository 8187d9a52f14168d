#pragma once

// What the local wipe deletes on disk until the print and document services bind their own
// clearing: only fixed folders directly under the application support folder. No path from the
// database or the server is ever followed.

#include "foundation/platform/secure_storage.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace navira {

inline constexpr const char *kPrintJobsFolderName = "print_jobs";
inline constexpr const char *kStagedFilesFolderName = "staged_files";
inline constexpr const char *kStagedFileKeyName = "staged_file_key_v1";

// Deletes the folder `name` under the support folder with everything in it; a folder that is a
// symbolic link loses only the link, never what it points to. False when something stayed.
bool removeOwnSupportFolder(const QString &supportFolder, const QString &name);

// Deletes the print jobs folder; throws DeskStateException naming the folder when it stays.
QCoro::Task<> clearPrintJobsFolder(std::function<QString()> supportFolder);
// Deletes the staged documents folder and the staged-file key; failures are logged ("staged
// file eviction failed: " / "staged file key deletion failed: ") and the call completes.
QCoro::Task<> evictStagedFilesFolder(std::function<QString()> supportFolder,
                                     std::shared_ptr<platform::SecureStorage> storage);

}  // namespace navira
