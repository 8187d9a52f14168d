#pragma once

// The Persian texts of booking and the appointment lifecycle.

#include <QString>

namespace navira::schedule_texts {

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

// The lifecycle commands of the screens: confirmations and success toasts.
inline const QString kConfirmLabel = QStringLiteral("تأیید");
inline const QString kConfirmTitle = QStringLiteral("این نوبت تأیید شود؟");
inline const QString kConfirmed = QStringLiteral("نوبت تأیید شد");
inline const QString kCompleteLabel = QStringLiteral("تکمیل");
inline const QString kCompleteTitle = QStringLiteral("این نوبت تکمیل شود؟");
inline const QString kCompleted = QStringLiteral("نوبت تکمیل شد");
inline const QString kCheckedIn = QStringLiteral("ورود مراجع ثبت شد");
inline const QString kCheckInUndone = QStringLiteral("ورود مراجع برگشت");

// The patient picker.
inline const QString kPatientField = QStringLiteral("مراجع");
inline const QString kPatientSearchHint = QStringLiteral("نام، شماره پرونده، یا تلفن");
inline const QString kPatientLoading = QStringLiteral("در حال بارگذاری…");
inline const QString kPatientNoMatch = QStringLiteral("مراجعی با این مشخصات پیدا نشد.");
inline const QString kPatientNoneYet = QStringLiteral("هنوز مراجعی ثبت نشده.");
inline const QString kPatientRegister = QStringLiteral("ثبت مراجع");
inline const QString kPatientClear = QStringLiteral("حذف انتخاب");
inline const QString kPatientClearLabel = QStringLiteral("حذف انتخاب مراجع");

// The booking slide-over.
inline const QString kBookingTitle = QStringLiteral("ثبت نوبت");
inline const QString kModeSingle = QStringLiteral("یک جلسه");
inline const QString kModeSeries = QStringLiteral("دورهٔ درمان");
inline const QString kModeFamily = QStringLiteral("ویزیت خانوادگی");
inline const QString kTherapistField = QStringLiteral("درمانگر");
inline const QString kSessionType = QStringLiteral("نوع جلسه");
inline const QString kGroupSessionChip = QStringLiteral("جلسه گروهی");
inline const QString kBookingTime = QStringLiteral("زمان");
inline const QString kEvaluation = QStringLiteral("ارزیابی اولیه");
inline const QString kSessionGoal = QStringLiteral("هدف جلسه");
inline const QString kSessionGoalHint = QStringLiteral("مثلاً پیگیری دارودرمانی");
inline const QString kInternalNote = QStringLiteral("یادداشت داخلی");
inline const QString kInternalNoteHelp = QStringLiteral("فقط کارکنان کلینیک می\u200Cبینند.");
inline const QString kUseDefaultPrice = QStringLiteral("استفاده از قیمت پیش\u200Cفرض");
// Around the amount of the therapist's default price.
inline const QString kDefaultPriceAtSyncBefore = QStringLiteral("قیمت پیش\u200Cفرض درمانگر (");
inline const QString kDefaultPriceAtSyncAfter
    = QStringLiteral(") هنگام همگام\u200Cسازی اعمال می\u200Cشود.");
inline const QString kFixedPriceBefore = QStringLiteral("مبلغ ");
inline const QString kFixedPriceAfter = QStringLiteral(" به\u200Cعنوان مبلغ نوبت ثبت می\u200Cشود.");
inline const QString kPriceBySync
    = QStringLiteral("قیمت طبق تعرفهٔ درمانگر هنگام همگام\u200Cسازی تعیین می\u200Cشود.");
inline const QString kCancel = QStringLiteral("انصراف");
inline const QString kSaveSingle = QStringLiteral("ثبت نوبت");
inline const QString kSaveSeries = QStringLiteral("ثبت دورهٔ درمان");
inline const QString kSaveFamily = QStringLiteral("ثبت ویزیت خانوادگی");

// The schedule flows.
inline const QString kNoTherapist = QStringLiteral("درمانگری برای ثبت نوبت پیدا نشد.");
// The undo toast of a booking: "نوبت " name " ثبت شد: " day "، ساعت " time.
inline const QString kBookedUndoPrefix = QStringLiteral("نوبت ");
inline const QString kBookedUndoSuffix = QStringLiteral(" ثبت شد: ");
inline const QString kBookedUndoNoName = QStringLiteral("نوبت ثبت شد: ");
inline const QString kBookedUndoAt = QStringLiteral("، ساعت ");
inline const QString kSeriesDraftTitle = QStringLiteral("پیش\u200Cنویس دوره آماده است");
inline const QString kSeriesDraftSaved = QStringLiteral("دورهٔ ذخیره\u200Cشدهٔ ");
inline const QString kSeriesDraftSessions = QStringLiteral(" جلسه\u200Cای");
inline const QString kSeriesDraftFor = QStringLiteral("برای ");
inline const QString kSeriesDraftWith = QStringLiteral("با ");
inline const QString kSeriesDraftNow = QStringLiteral(" حالا یک\u200Cجا ثبت می\u200Cشود.");
inline const QString kSeriesBooked = QStringLiteral(" جلسه ثبت شد");
inline const QString kSeriesSessionsOf = QStringLiteral(" جلسه از ");
inline const QString kSeriesNotBooked = QStringLiteral(" جلسهٔ درخواستی ثبت نشد");
inline const QString kSeriesCancelled = QStringLiteral(" جلسه لغو شد");
inline const QString kSeriesUntouched
    = QStringLiteral(" جلسهٔ انجام\u200Cشده یا نهایی دست\u200Cنخورده ماند");

}  // namespace navira::schedule_texts
