#pragma once

// The Persian texts of the sync state shown by the shell and the settings.

#include <QString>

namespace navira::sync_texts {

inline const QString kNoSyncYet = QStringLiteral("هنوز همگام\u200Cسازی نشده است.");
inline const QString kLastSuccessfulSync = QStringLiteral("آخرین همگام\u200Cسازی موفق: ");
inline const QString kLastFailedAttempt = QStringLiteral("آخرین تلاش بی\u200Cنتیجه: ");
inline const QString kUnknownSize = QStringLiteral("—");
inline const QString kNoSyncLabel = QStringLiteral("—");

}  // namespace navira::sync_texts
