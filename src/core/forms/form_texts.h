#pragma once

// The Persian texts of the form kit's own fields.

#include <QString>

namespace navira::form_texts {

// The hint of an empty money field.
inline const QString kMoneyHint = QStringLiteral("۰");
// Under an empty money field, where the amount in words would be.
inline const QString kNoAmountWords = QStringLiteral("\u2014");

}  // namespace navira::form_texts
