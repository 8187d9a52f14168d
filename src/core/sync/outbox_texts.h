/*
 * Shared text constants for outbox actions on day notes, waitlist entries and availability
 * exceptions; each is an inline variable, so the whole program has one object per label however
 * many sources include the header.
 */
#pragma once

// The Persian labels of the outbox actions that the drafts name themselves.

#include <QString>

namespace navira::outbox_texts {

inline const QString kCreateDayNote = QStringLiteral("ثبت یادداشت روز");
inline const QString kUpdateDayNote = QStringLiteral("ویرایش یادداشت روز");
inline const QString kArchiveDayNote = QStringLiteral("بایگانی یادداشت روز");
inline const QString kCreateWaitlistEntry = QStringLiteral("افزودن به لیست انتظار");
inline const QString kCancelWaitlistEntry = QStringLiteral("لغو از لیست انتظار");
inline const QString kDeclineWaitlistEntry = QStringLiteral("رد پیشنهاد لیست انتظار");
inline const QString kRequeueWaitlistEntry = QStringLiteral("بازگرداندن به لیست انتظار");
inline const QString kConvertWaitlistEntry = QStringLiteral("تبدیل لیست انتظار به نوبت");
inline const QString kLogWaitlistContact = QStringLiteral("ثبت تماس لیست انتظار");
inline const QString kOfferWaitlistSlot = QStringLiteral("پیشنهاد نوبت به لیست انتظار");
// The text reads "blocking a time", so it names the effect at the desk and is no word-for-word
// rendering of the constant.
inline const QString kCreateAvailabilityException = QStringLiteral("بلاک کردن زمان");

}  // namespace navira::outbox_texts
