/*
 * Holds the wording used around day notes as inline constants, so every source that includes the
 * header shares one object per text; the dialog takes its labels, hint, messages and counter
 * separator from here.
 */
#pragma once

// The Persian texts of the day notes.

#include <QString>

namespace navira::day_notes_texts {

inline const QString kDayNote = QStringLiteral("یادداشت روز");
inline const QString kClose = QStringLiteral("بستن");
inline const QString kDate = QStringLiteral("تاریخ");
inline const QString kBody = QStringLiteral("متن");
inline const QString kBodyHint = QStringLiteral("مثال: امروز برق ساعت ۱۴ قطع است.");
inline const QString kVisibleTo = QStringLiteral("قابل مشاهده برای");
inline const QString kThisBranch = QStringLiteral("پذیرش این شعبه");
inline const QString kOnlyMe = QStringLiteral("فقط خودم");
inline const QString kAdd = QStringLiteral("افزودن");
inline const QString kCancel = QStringLiteral("انصراف");
// Shown under the field when the text is empty after trimming.
inline const QString kBodyRequired = QStringLiteral("متن یادداشت را بنویسید.");
inline const QString kSaved = QStringLiteral("یادداشت ثبت شد");
// Goes to the failure toast together with the exception; kSaved is its counterpart after a
// successful save.
inline const QString kNotSaved = QStringLiteral("ثبت نشد");
inline const QString kPrivate = QStringLiteral("خصوصی");
// "<used> / <limit>" under a text field with a cap.
inline const QString kCountSeparator = QStringLiteral(" / ");

}  // namespace navira::day_notes_texts
