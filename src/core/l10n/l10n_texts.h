#pragma once

#include <QString>

// Every Persian text that the locale helpers write, in one place.
namespace navira::l10n_texts {

inline const QString kTomanSuffix = QStringLiteral(" تومان");
inline const QString kRialSuffix = QStringLiteral(" ریال");
// Amounts spelt out in words: the groups joined, and the unit after them.
inline const QString kWordsAnd = QStringLiteral(" و ");
inline const QString kUnitToman = QStringLiteral("تومان");
inline const QString kUnitRial = QStringLiteral("ریال");
// Shown where a phone number is blank.
inline const QString kNoPhone = QStringLiteral("\u2014");

}  // namespace navira::l10n_texts
