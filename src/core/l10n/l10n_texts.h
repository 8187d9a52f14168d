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

// The mark between the parts of a one-line summary ("۶ نوبت، ۲ درمانگر"), and the mark with the
// space after it that joins two parts. Not a dot at mid height: beside digits that shape reads as
// the Persian zero ("۶ نوبت ۲۰ درمانگر"); the Persian comma cannot be taken for a digit.
inline const QString kJoinMark = QStringLiteral("\u060C");
inline const QString kJoin = kJoinMark + QLatin1Char(' ');

}  // namespace navira::l10n_texts
