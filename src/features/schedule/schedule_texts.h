#pragma once

// The Persian texts of booking and the appointment lifecycle.

#include <QString>

namespace navira::schedule_texts {

// A holiday whose name the server left empty.
inline const QString kHoliday = QStringLiteral("تعطیل");

}  // namespace navira::schedule_texts
