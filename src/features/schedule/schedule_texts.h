/*
 * Supplies wording as shared QString constants and holds no logic. The using-declarations name the
 * very objects of appointments_texts, so rewording one there changes it here too, and defining the
 * same name again here would not compile. The remaining constants are inline, which gives the
 * sources that include them one common object. Sentences around a number, name or amount are cut
 * into fragments, whose leading and trailing spaces belong to the wording: trimming one would glue
 * the value to its neighbour.
 */
#pragma once

// The Persian texts of booking and the appointment lifecycle.

#include "features/appointments/domain/appointments_texts.h"

#include <QString>

namespace navira::schedule_texts {

// Shared with the appointments core, which owns them.
using appointments_texts::kAlreadyPaid;
using appointments_texts::kAmountNotDue;
using appointments_texts::kAppointmentNotFound;
using appointments_texts::kBlockTime;
using appointments_texts::kBookedUndoSuffix;
using appointments_texts::kBulkShift;
using appointments_texts::kBulkShiftNoAppointments;
using appointments_texts::kBulkShiftNoReason;
using appointments_texts::kBulkShiftZero;
using appointments_texts::kCancelAppointment;
using appointments_texts::kCheckIn;
using appointments_texts::kCheckInRefused;
using appointments_texts::kCompleteAppointment;
using appointments_texts::kConfirmAppointment;
using appointments_texts::kCounterPayment;
using appointments_texts::kCreditOnlineOnly;
using appointments_texts::kCreditSumNotDue;
using appointments_texts::kInvalidExceptionDate;
using appointments_texts::kInvalidExceptionRange;
using appointments_texts::kNoActiveConnection;
using appointments_texts::kNoShow;
using appointments_texts::kNothingToPay;
using appointments_texts::kNotPayable;
using appointments_texts::kOfflineMethodOnly;
using appointments_texts::kReschedule;
using appointments_texts::kSwapRefused;
using appointments_texts::kSwapTherapist;
using appointments_texts::kTherapistPlaceholder;
using appointments_texts::kUndoCheckIn;
using appointments_texts::kUndoCheckInRefused;

// The lifecycle commands of the screens: confirmations and success toasts.
inline const QString kConfirmLabel = QStringLiteral("تأیید");
inline const QString kConfirmTitle = QStringLiteral("این نوبت تأیید شود؟");
// Stated as an accomplished fact, so it is true only once the confirmation has gone through; the
// question above belongs before it.
inline const QString kConfirmed = QStringLiteral("نوبت تأیید شد");
inline const QString kCompleteLabel = QStringLiteral("تکمیل");
inline const QString kCompleteTitle = QStringLiteral("این نوبت تکمیل شود؟");
inline const QString kCompleted = QStringLiteral("نوبت تکمیل شد");
// Check-in and its undo have only result texts here, because their labels, kCheckIn and
// kUndoCheckIn, come from appointments_texts.
inline const QString kCheckedIn = QStringLiteral("ورود مراجع ثبت شد");
inline const QString kCheckInUndone = QStringLiteral("ورود مراجع برگشت");

// The patient picker.
inline const QString kPatientField = QStringLiteral("مراجع");
// Promises a search by name, file number or phone, so it has to change along with what the search
// matches.
inline const QString kPatientSearchHint = QStringLiteral("نام، شماره پرونده، یا تلفن");
inline const QString kPatientLoading = QStringLiteral("در حال بارگذاری…");
inline const QString kPatientNoMatch = QStringLiteral("مراجعی با این مشخصات پیدا نشد.");
// Means that no patient is registered yet, while kPatientNoMatch means that the search found none.
inline const QString kPatientNoneYet = QStringLiteral("هنوز مراجعی ثبت نشده.");
inline const QString kPatientRegister = QStringLiteral("ثبت مراجع");
inline const QString kPatientClear = QStringLiteral("حذف انتخاب");
inline const QString kPatientClearLabel = QStringLiteral("حذف انتخاب مراجع");

// The booking slide-over.
inline const QString kBookingTitle = QStringLiteral("ثبت نوبت");
// The registration opened from the booking's patient search goes back to the booking.
inline const QString kRegisterThenBook
    = QStringLiteral("پس از ثبت، رزرو همین نوبت ادامه می\u200Cیابد");
inline const QString kModeSingle = QStringLiteral("یک جلسه");
inline const QString kModeSeries = QStringLiteral("دورهٔ درمان");
// Same wording as series_texts::kFamilyVisit but a separate constant; a change to one does not
// reach the other.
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
// Closes the bracket that the text before the amount opens, so the two work only as a pair: 500
// reads as "default price (500) is applied at sync".
inline const QString kDefaultPriceAtSyncAfter
    = QStringLiteral(") هنگام همگام\u200Cسازی اعمال می\u200Cشود.");
inline const QString kFixedPriceBefore = QStringLiteral("مبلغ ");
inline const QString kFixedPriceAfter = QStringLiteral(" به\u200Cعنوان مبلغ نوبت ثبت می\u200Cشود.");
// Has no place for an amount, unlike the two pairs above: it says only that the therapist's tariff
// decides at sync.
inline const QString kPriceBySync
    = QStringLiteral("قیمت طبق تعرفهٔ درمانگر هنگام همگام\u200Cسازی تعیین می\u200Cشود.");
// Backs out of a form; cancelling an appointment is kCancelAppointment.
inline const QString kCancel = QStringLiteral("انصراف");
inline const QString kSaveSingle = QStringLiteral("ثبت نوبت");
inline const QString kSaveSeries = QStringLiteral("ثبت دورهٔ درمان");
inline const QString kSaveFamily = QStringLiteral("ثبت ویزیت خانوادگی");

// The schedule flows.
inline const QString kNoTherapist = QStringLiteral("درمانگری برای ثبت نوبت پیدا نشد.");
inline const QString kSeriesDraftTitle = QStringLiteral("پیش\u200Cنویس دوره آماده است");
inline const QString kSeriesDraftSaved = QStringLiteral("دورهٔ ذخیره\u200Cشدهٔ ");
// Follows the session count, as in "saved series of 8 sessions". It ends without a space and the
// next fragment starts without one, so joining them needs a separator.
inline const QString kSeriesDraftSessions = QStringLiteral(" جلسه\u200Cای");
inline const QString kSeriesDraftFor = QStringLiteral("برای ");
inline const QString kSeriesDraftWith = QStringLiteral("با ");
inline const QString kSeriesDraftNow = QStringLiteral(" حالا یک\u200Cجا ثبت می\u200Cشود.");
inline const QString kSeriesBooked = QStringLiteral(" جلسه ثبت شد");
// Goes between two counts, with kSeriesNotBooked after the second. The first count is the sessions
// that failed: 2 and 8 read as "2 of 8 requested sessions were not booked".
inline const QString kSeriesSessionsOf = QStringLiteral(" جلسه از ");
inline const QString kSeriesNotBooked = QStringLiteral(" جلسهٔ درخواستی ثبت نشد");
// Counts only the cancelled sessions; finished or final ones go into the next text. A series of 8
// with 3 finished gives 5 here and 3 there.
inline const QString kSeriesCancelled = QStringLiteral(" جلسه لغو شد");
inline const QString kSeriesUntouched
    = QStringLiteral(" جلسهٔ انجام\u200Cشده یا نهایی دست\u200Cنخورده ماند");

}  // namespace navira::schedule_texts
