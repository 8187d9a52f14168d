#pragma once

// The Persian texts of the appointments core: the snapshots' fallbacks, the appointment
// actions' labels and refusals, the clinic credit's refusals and a row's sync badge. They stand in
// its domain because the features above show some of them too (their texts files name those).

#include <QString>

namespace navira::appointments_texts {

inline const QString kNoLocation = QStringLiteral("شعبه تنظیم نشده");
inline const QString kTherapist = QStringLiteral("درمانگر");
inline const QString kUnnamedPatient = QStringLiteral("مراجع بدون نام");
inline const QString kNoFileNumber = QStringLiteral("—");
inline const QString kSession = QStringLiteral("جلسه");

// A holiday whose name the server left empty.
inline const QString kHoliday = QStringLiteral("تعطیل");

// The labels of the appointment actions: the undo toast's title and the outbox summary.
inline const QString kCreateAppointment = QStringLiteral("ثبت نوبت");
inline const QString kConfirmAppointment = QStringLiteral("تأیید نوبت");
inline const QString kCheckIn = QStringLiteral("ثبت ورود مراجع");
inline const QString kUndoCheckIn = QStringLiteral("برگرداندن ورود مراجع");
inline const QString kCompleteAppointment = QStringLiteral("ثبت انجام جلسه");
inline const QString kNoShow = QStringLiteral("ثبت عدم حضور");
inline const QString kCancelAppointment = QStringLiteral("لغو نوبت");
inline const QString kReschedule = QStringLiteral("جابه\u200Cجایی نوبت");
inline const QString kSwapTherapist = QStringLiteral("تغییر درمانگر");
inline const QString kBlockTime = QStringLiteral("بلاک کردن زمان");
inline const QString kBulkShift = QStringLiteral("جابه\u200Cجایی گروهی نوبت\u200Cها");
inline const QString kCounterPayment = QStringLiteral("ثبت پرداخت نوبت");

// A therapist whose name the desk does not know yet.
inline const QString kTherapistPlaceholder = QStringLiteral("درمانگر");

// Refusals of the appointment actions; shown to the user as they stand.
inline const QString kNoActiveConnection
    = QStringLiteral("این میز به کلینیکی متصل نیست؛ دوباره وارد شوید.");
inline const QString kAppointmentNotFound = QStringLiteral("این نوبت پیدا نشد.");
inline const QString kCheckInRefused
    = QStringLiteral("این نوبت تکمیل، لغو یا عدم حضور شده است و ورود نمی\u200Cپذیرد.");
inline const QString kUndoCheckInRefused
    = QStringLiteral("این نوبت تکمیل، لغو یا عدم حضور شده است و ورود آن برنمی\u200Cگردد.");
inline const QString kSwapRefused
    = QStringLiteral("درمانگر فقط برای نوبت فعال (رزرو یا تأییدشده) تغییر می\u200Cکند.");
inline const QString kInvalidExceptionDate = QStringLiteral("تاریخ استثنا نامعتبر است.");
inline const QString kInvalidExceptionRange = QStringLiteral("بازهٔ زمانی استثنا نامعتبر است.");
inline const QString kBulkShiftNoAppointments = QStringLiteral("نوبتی انتخاب نشده است.");
inline const QString kBulkShiftZero = QStringLiteral("مقدار جابه\u200Cجایی صفر است.");
inline const QString kBulkShiftNoReason = QStringLiteral("دلیل جابه\u200Cجایی لازم است.");

// Payment refusals.
inline const QString kOfflineMethodOnly
    = QStringLiteral("روش پرداخت آفلاین فقط نقد، کارت\u200Cخوان یا انتقال است.");
inline const QString kAlreadyPaid = QStringLiteral("این نوبت قبلاً پرداخت شده است.");
inline const QString kNothingToPay = QStringLiteral("این نوبت مبلغی برای پرداخت ندارد.");
inline const QString kNotPayable = QStringLiteral("برای این نوبت پرداخت ثبت نمی\u200Cشود.");
inline const QString kAmountNotDue
    = QStringLiteral("مبلغ باید دقیقاً برابر باقی\u200Cماندهٔ نوبت باشد.");
inline const QString kCreditOnlineOnly = QStringLiteral("پرداخت از اعتبار فقط آنلاین ممکن است.");
inline const QString kCreditMethod
    = QStringLiteral("روش پرداخت باید نقد، کارت\u200Cخوان، انتقال یا اعتبار باشد.");
inline const QString kCreditAmountPositive = QStringLiteral("مبلغ اعتبار باید بیشتر از صفر باشد.");
inline const QString kCreditSumNotDue
    = QStringLiteral("مجموع اعتبار و مبلغ دریافتی باید دقیقاً برابر باقی\u200Cماندهٔ نوبت باشد.");

// The undo toast of a booking: "نوبت " name " ثبت شد: " day "، ساعت " time.
inline const QString kBookedUndoPrefix = QStringLiteral("نوبت ");
inline const QString kBookedUndoSuffix = QStringLiteral(" ثبت شد: ");
inline const QString kBookedUndoNoName = QStringLiteral("نوبت ثبت شد: ");
inline const QString kBookedUndoAt = QStringLiteral("، ساعت ");

// A failed request on the clinic credit (a deposit, or an appointment paid from the credit).
inline constexpr const char *kCreditOffline
    = "دستگاه آفلاین است و اعتبار فقط آنلاین ثبت می\u200Cشود؛ پس از اتصال دوباره تلاش کنید.";
inline constexpr const char *kCreditForbidden = "دسترسی ثبت اعتبار را ندارید.";
inline constexpr const char *kCreditFailed = "ثبت نشد. دوباره تلاش کنید.";

// A row's sync badge.
inline const QString kSyncSynced = QStringLiteral("همگام");
inline const QString kSyncPending = QStringLiteral("محلی");
inline const QString kSyncConflict = QStringLiteral("نیاز به بررسی");
inline const QString kSyncBadgePrefix = QStringLiteral("وضعیت همگام\u200Cسازی: ");

}  // namespace navira::appointments_texts
