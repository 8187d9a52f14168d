#pragma once

// The Persian texts of the undo window.

#include <QString>

namespace navira::undo_texts {

inline const QString kOfferMessage = QStringLiteral("تا ۳۰ ثانیه می\u200Cتوانید برگردانید.");
// Not "لغو": beside a cancelled appointment that reads as cancelling it again.
inline const QString kUndoAction = QStringLiteral("برگرداندن");
inline const QString kSendNowAction = QStringLiteral("باشه، ارسال شود");
// The same verb as the button: "لغو شد" beside a booking reads as the booking cancelled.
inline const QString kUndoneTitle = QStringLiteral("برگردانده شد");
inline const QString kRefusedTitle = QStringLiteral("دیگر برگرداندنی نیست");
inline const QString kRefusedMessage
    = QStringLiteral("برای تغییر آن باید اقدام تازه\u200Cای ثبت کنید.");

}  // namespace navira::undo_texts
