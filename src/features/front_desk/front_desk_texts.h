#pragma once

// The Persian texts of the front-desk workspace.

#include <QString>

namespace navira::front_desk_texts {

inline const QString kNoLocation = QStringLiteral("شعبه تنظیم نشده");
inline const QString kTherapist = QStringLiteral("درمانگر");
inline const QString kUnnamedPatient = QStringLiteral("مراجع بدون نام");
inline const QString kNoFileNumber = QStringLiteral("—");
inline const QString kSession = QStringLiteral("جلسه");

// The day grid.
inline const QString kNoTherapistColumns = QStringLiteral("درمانگری برای نمایش وجود ندارد");
inline const QString kFreeSlotBefore = QStringLiteral("ثبت نوبت برای ");
inline const QString kFreeSlotAfter = QStringLiteral(" با انتخاب زمان خالی");
inline const QString kTimeCorner = QStringLiteral("زمان");
inline const QString kNextTherapists = QStringLiteral("درمانگران بعدی");
inline const QString kPreviousTherapists = QStringLiteral("درمانگران قبلی");
inline const QString kAppointmentBefore = QStringLiteral("نوبت ");
inline const QString kAppointmentsAfter = QStringLiteral(" نوبت");
inline const QString kInSessionAfter = QStringLiteral("، در جلسه");
inline const QString kListComma = QStringLiteral("، ");
inline const QString kSummaryJoin = QStringLiteral(" ⸱ ");
inline const QString kMinutesSuffix = QStringLiteral("د");
inline const QString kChild = QStringLiteral("کودک");
inline const QString kAdult = QStringLiteral("بزرگسال");
inline const QString kSeriesSession = QStringLiteral(" ⸱ جلسهٔ ");
inline const QString kPaid = QStringLiteral("پرداخت شد");
inline const QString kUnpaid = QStringLiteral("پرداخت\u200Cنشده");
inline const QString kCheckedIn = QStringLiteral("پذیرش شده");
inline const QString kAwaitingOutcome = QStringLiteral("در انتظار تعیین وضعیت");
inline const QString kConflict = QStringLiteral("تداخل");
inline const QString kTypeOnline = QStringLiteral("آنلاین");
inline const QString kTypePhone = QStringLiteral("تلفنی");
inline const QString kTypeHomeVisit = QStringLiteral("در منزل");
inline const QString kTypeGroup = QStringLiteral("گروهی");

// The empty-slot menu.
inline const QString kSlotMenuTitle = QStringLiteral("اقدام برای ");
inline const QString kSlotMenuDash = QStringLiteral(" — ");
inline const QString kNoTherapistName = QStringLiteral("—");
inline const QString kSlotNewAppointment = QStringLiteral("نوبت جدید");
inline const QString kSlotNewAppointmentNote = QStringLiteral("برای مراجع ثبت\u200Cشده");
inline const QString kSlotWalkIn = QStringLiteral("مراجعه\u200Cی حضوری");
inline const QString kSlotWalkInNote = QStringLiteral("مراجع تازه و نوبت با هم");
inline const QString kSlotBlockTime = QStringLiteral("بلاک کردن زمان");
inline const QString kSlotBlockTimeNote = QStringLiteral("مرخصی، جلسه و …");
inline const QString kSlotOfflineHint
    = QStringLiteral("تداخل پس از همگام\u200Cسازی بررسی می\u200Cشود.");

// The reschedule confirmation.
inline const QString kRescheduleTitle = QStringLiteral("جابه\u200Cجایی نوبت؟");
inline const QString kRescheduleCurrent = QStringLiteral("زمان فعلی");
inline const QString kRescheduleNew = QStringLiteral("زمان جدید");
inline const QString kRescheduleReason = QStringLiteral("دلیل جابه\u200Cجایی");
inline const QString kRescheduleReasonHint = QStringLiteral("مثلاً تأخیر درمانگر");
inline const QString kOptional = QStringLiteral("اختیاری");
inline const QString kRescheduleSms = QStringLiteral("اطلاع\u200Cرسانی پیامکی به مراجع");
inline const QString kRescheduleSmsUnavailable
    = QStringLiteral("پیامک جابه\u200Cجایی از این دستگاه فرستاده نمی\u200Cشود.");
inline const QString kCancel = QStringLiteral("انصراف");
inline const QString kRescheduleConfirm = QStringLiteral("جابه\u200Cجایی");
inline const QString kRescheduled = QStringLiteral("نوبت جابه\u200Cجا شد");
inline const QString kRescheduleFailed = QStringLiteral("نوبت جابه\u200Cجا نشد");

}  // namespace navira::front_desk_texts
