#pragma once

#include <QString>

// Every Persian text that the clinic-time helpers write, in one place.
namespace navira::time_texts {

// The two parts are joined by a zero-width non-joiner.
inline const QString kJustNow = QStringLiteral("هم\u200Cاکنون");
inline const QString kMinutesAgoSuffix = QStringLiteral(" دقیقه پیش");
inline const QString kHoursAgoSuffix = QStringLiteral(" ساعت پیش");
inline const QString kDaysAgoSuffix = QStringLiteral(" روز پیش");
inline const QString kDateMissingInZone = QStringLiteral("این تاریخ در منطقهٔ زمانی وجود ندارد.");

}  // namespace navira::time_texts
