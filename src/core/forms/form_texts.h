#pragma once

// The Persian texts of the form kit's own fields.

#include <QString>

namespace navira::form_texts {

// The hint of an empty money field.
inline const QString kMoneyHint = QStringLiteral("۰");
// Under an empty money field, where the amount in words would be; the right-to-left mark keeps
// the lone dash at the start of the line, where the words stand.
inline const QString kNoAmountWords = QStringLiteral("\u200F\u2014");

}  // namespace navira::form_texts
