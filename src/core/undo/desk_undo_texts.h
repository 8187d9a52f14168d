#pragma once

// The Persian texts of the undo window.

#include <QString>

namespace navira::undo_texts {

inline const QString kOfferMessage = QStringLiteral("تا ۳۰ ثانیه می\u200Cتوانید برگردانید.");
// Not "لغو": beside a cancelled appointment that reads as cancelling it again.
inline const QString kUndoAction = QStringLiteral("برگرداندن");
inline const QString kSendNowAction = QStringLiteral("باشه، ارسال شود");
inline const QString kUndoneTitle = QStringLiteral("لغو شد");
inline const QString kRefusedTitle = QStringLiteral("دیگر قابل لغو نیست");
inline const QString kRefusedMessage
    = QStringLiteral("برای تغییر آن باید اقدام تازه\u200Cای ثبت کنید.");

}  // namespace navira::undo_texts
