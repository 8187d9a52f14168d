#pragma once

// The Persian texts of the front-desk workspace.

#include <QString>

namespace navira::front_desk_texts {

inline const QString kNoLocation = QStringLiteral("شعبه تنظیم نشده");
inline const QString kTherapist = QStringLiteral("درمانگر");
inline const QString kUnnamedPatient = QStringLiteral("مراجع بدون نام");
inline const QString kNoFileNumber = QStringLiteral("—");
inline const QString kSession = QStringLiteral("جلسه");

}  // namespace navira::front_desk_texts
