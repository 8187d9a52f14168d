#pragma once

// The Persian texts of the front-desk workspace.

#include "core/l10n/l10n_texts.h"
#include "features/appointments/domain/appointments_texts.h"

#include <QString>

namespace navira::front_desk_texts {

// Shared with the appointments core, which owns them.
using appointments_texts::kSyncBadgePrefix;
using appointments_texts::kSyncConflict;
using appointments_texts::kSyncPending;
using appointments_texts::kSyncSynced;

inline const QString kNoValue = QStringLiteral("—");

// The printed schedule of a day.
inline const QString kPrintTitle = QStringLiteral("برنامهٔ روز");
// Has no leading space, unlike kAppointmentsAfter, so code that puts a count before it must add
// one.
inline const QString kPrintAppointments = QStringLiteral("نوبت");
inline const QString kPrintTime = QStringLiteral("زمان");
inline const QString kPrintPatient = QStringLiteral("مراجع");
inline const QString kPrintFile = QStringLiteral("پرونده");
inline const QString kPrintGoal = QStringLiteral("هدف");
inline const QString kPrintStatus = QStringLiteral("وضعیت");
inline const QString kPrintPayment = QStringLiteral("پرداخت");
// The same words as kPaid in a constant of its own; a new wording has to be made in both.
inline const QString kPrintPaid = QStringLiteral("پرداخت شد");

// The workspace's toolbar.
inline const QString kViewDay = QStringLiteral("روز");
inline const QString kViewWeek = QStringLiteral("هفته");
inline const QString kViewMonth = QStringLiteral("ماه");
// Ends in a space so that a view name can follow: with kViewWeek it reads "نمای هفته".
inline const QString kViewPrefix = QStringLiteral("نمای ");
inline const QString kPreviousRange = QStringLiteral("بازه قبلی");
inline const QString kNextRange = QStringLiteral("بازه بعدی");
inline const QString kToday = QStringLiteral("امروز");
inline const QString kJumpToDate = QStringLiteral("پرش به تاریخ");
inline const QString kDensity = QStringLiteral("تراکم نمایش");
inline const QString kDensityCompact = QStringLiteral("نمایش فشرده");
inline const QString kDensityCozy = QStringLiteral("نمایش معمولی");
inline const QString kDensityRoomy = QStringLiteral("نمایش باز");
inline const QString kBulkShift = QStringLiteral("جابه\u200Cجایی گروهی");
inline const QString kPrintDay = QStringLiteral("چاپ برنامهٔ روز");
inline const QString kNewAppointment = QStringLiteral("نوبت جدید");
inline const QString kLoadFailed = QStringLiteral("برنامه بارگذاری نشد");

// The filters.
inline const QString kFilters = QStringLiteral("فیلترها");
inline const QString kClearAll = QStringLiteral("پاک کردن همه");
inline const QString kFilterTherapist = QStringLiteral("درمانگر");
inline const QString kAllTherapists = QStringLiteral("همه\u200Cی درمانگران");
inline const QString kFilterRoom = QStringLiteral("اتاق");
inline const QString kAllRooms = QStringLiteral("همه\u200Cی اتاق\u200Cها");
inline const QString kFilterStatus = QStringLiteral("وضعیت");
inline const QString kFilterAge = QStringLiteral("سن مراجع");
// The three age choices line up with the unset, false and true states of FrontDeskFilters::minor.
inline const QString kAgeAll = QStringLiteral("همه");
inline const QString kAgeAdult = QStringLiteral("بزرگسال");
inline const QString kAgeChild = QStringLiteral("کودک");

// The day notes strip.
inline const QString kDayNote = QStringLiteral("یادداشت روز");
// Follows a count, as in "۳ یادداشت باز".
inline const QString kOpenNotesSuffix = QStringLiteral(" یادداشت باز");
inline const QString kNoNotes = QStringLiteral("یادداشتی برای این روز ثبت نشده.");
inline const QString kNoteHint = QStringLiteral("یادداشت کوتاه…");
inline const QString kNoteSubmit = QStringLiteral("ثبت");
inline const QString kNoteEdit = QStringLiteral("ویرایش");
inline const QString kNoteArchive = QStringLiteral("بایگانی");
inline const QString kNoteSave = QStringLiteral("ذخیره");
inline const QString kNoteCancel = QStringLiteral("انصراف");
inline const QString kNotePrivate = QStringLiteral("خصوصی");
inline const QString kNoteBranch = QStringLiteral("پذیرش این شعبه");

// The day pulse.
inline const QString kPulseAllSettled = QStringLiteral("همه\u200Cی نوبت\u200Cهای روز بسته شده");
inline const QString kPulseOf = QStringLiteral(" از ");
inline const QString kPulseSettledSuffix = QStringLiteral(" نوبت تعیین\u200Cتکلیف شده");
// Starts with a space because a count comes first; kAwaitingOutcome has the same words without it,
// to stand alone.
inline const QString kPulseOverdue = QStringLiteral(" در انتظار تعیین وضعیت");
// Spells out the overdue rule to the user: the time has passed and the appointment is not
// completed, a no-show or cancelled. It has to change along with that rule.
inline const QString kPulseOverdueWhy
    = QStringLiteral("زمانشان گذشته ولی هنوز تکمیل، عدم حضور یا لغو نشده\u200Cاند.");
inline const QString kPulseUnpaid = QStringLiteral(" انجام\u200Cشدهٔ پرداخت\u200Cنشده");
inline const QString kPulseUnpaidWhy = QStringLiteral("انجام شده\u200Cاند ولی پرداختشان ثبت نشده.");

// The day grid.
inline const QString kNoTherapistColumns = QStringLiteral("درمانگری برای نمایش وجود ندارد");
// This and kFreeSlotAfter enclose a name and bring the spaces on both sides of it.
inline const QString kFreeSlotBefore = QStringLiteral("ثبت نوبت برای ");
inline const QString kFreeSlotAfter = QStringLiteral(" با انتخاب زمان خالی");
inline const QString kTimeCorner = QStringLiteral("زمان");
inline const QString kNextTherapists = QStringLiteral("درمانگران بعدی");
inline const QString kPreviousTherapists = QStringLiteral("درمانگران قبلی");
// The word comes first here and takes a trailing space; in kAppointmentsAfter it follows a count
// and takes a leading one.
inline const QString kAppointmentBefore = QStringLiteral("نوبت ");
inline const QString kAppointmentsAfter = QStringLiteral(" نوبت");
// Opens with its own comma, so it is appended to a finished phrase without a separator.
inline const QString kInSessionAfter = QStringLiteral("، در جلسه");
inline const QString kListComma = QStringLiteral("، ");
// An alias of the shared separator, so a change to kJoin reaches this, kSeriesSession and
// kWeekAppointmentsJoin together.
inline const QString kSummaryJoin = l10n_texts::kJoin;
// The short form, set tight against the number: 45 reads "۴۵د", where kMinutesWord gives "۴۵
// دقیقه".
inline const QString kMinutesSuffix = QStringLiteral("د");
inline const QString kChild = QStringLiteral("کودک");
inline const QString kAdult = QStringLiteral("بزرگسال");
// Brings the separator in front and a space behind, so it extends a summary and takes the session
// number next. kSeriesSessionBadge is the same word without the separator, for the start of a
// label.
inline const QString kSeriesSession = l10n_texts::kJoin + QStringLiteral("جلسهٔ ");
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
// Spaced on both sides to join two parts of a line, while kNoTherapistName is the bare dash that
// fills an empty place.
inline const QString kSlotMenuDash = QStringLiteral(" — ");
inline const QString kNoTherapistName = QStringLiteral("—");
// The same words as kNewAppointment; renaming the action means editing both.
inline const QString kSlotNewAppointment = QStringLiteral("نوبت جدید");
inline const QString kSlotNewAppointmentNote = QStringLiteral("برای مراجع ثبت\u200Cشده");
inline const QString kSlotWalkIn = QStringLiteral("مراجعه\u200Cی حضوری");
inline const QString kSlotWalkInNote = QStringLiteral("مراجع تازه و نوبت با هم");
inline const QString kSlotBlockTime = QStringLiteral("بلاک کردن زمان");
inline const QString kSlotBlockTimeNote = QStringLiteral("مرخصی، جلسه و …");
// Tells the user that conflicts are checked after syncing, so it holds only as long as the check
// happens then.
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
// Speaks of the same therapist, the scope markSiblingOverlaps uses too: two therapists busy at the
// same time do not overlap.
inline const QString kRescheduleOverlap
    = QStringLiteral("این زمان با نوبت دیگری از همین درمانگر هم\u200Cپوشانی دارد.");
inline const QString kOtherTherapistDropTitle
    = QStringLiteral("نوبت به ستون درمانگر دیگر نمی\u200Cرود");
// Quotes the label «تغییر درمانگر» from the appointment panel, so the two must stay the same. The
// adjacent literals are joined as they stand, and the space ending the first keeps the words
// apart.
inline const QString kOtherTherapistDropMessage = QStringLiteral(
    "با کشیدن فقط زمان نوبت عوض می\u200Cشود. برای تغییر درمانگر، «تغییر درمانگر» را در پنل "
    "نوبت بزنید.");

// The week view.
inline const QString kWeekAppointmentsJoin = QStringLiteral(" نوبت") + l10n_texts::kJoin;
// Closes the line that weekDaySummary describes: after kWeekAppointmentsJoin and the second count,
// five rows of two therapists read "۵ نوبت، ۲ درمانگر".
inline const QString kWeekTherapistsSuffix = QStringLiteral(" درمانگر");
inline const QString kClinicClosed = QStringLiteral("کلینیک تعطیل است.");
// The text itself does not mention today, so it fits any day of the week; a closed day has its own
// sentence above.
inline const QString kNoAppointmentsToday = QStringLiteral("نوبتی نیست.");
inline const QString kMinutesWord = QStringLiteral(" دقیقه");
// Needs a goal after it; goalLine stays empty without one, so no bare prefix is shown.
inline const QString kGoalPrefix = QStringLiteral("هدف: ");
// Spaced on both sides to stand between a start and an end time. ScheduleListRowModel's endLabel
// can be unset, and then there is nothing for it to join.
inline const QString kUntil = QStringLiteral(" تا ");
// Names the same three outcomes as kPulseOverdueWhy, so the two texts have to be kept in step.
inline const QString kOverdueTip
    = QStringLiteral("گذشته و بی\u200Cوضعیت؛ تکمیل، عدم حضور یا لغو کنید");
inline const QString kConflictDefault = QStringLiteral("تداخل زمان\u200Cبندی با نوبت دیگر");
inline const QString kOverlapBadge = QStringLiteral("هم\u200Cپوشان");
// Opens with the words of kOffScheduleBadge, so this one tip tells the user both things: off
// schedule and overlapping. kOffScheduleBadgeTip speaks of the therapist's usual schedule alone.
inline const QString kOverlapBadgeTip
    = QStringLiteral("خارج از برنامه — با نوبت دیگری هم\u200Cپوشانی دارد");
inline const QString kOffScheduleBadge = QStringLiteral("خارج از برنامه");
inline const QString kOffScheduleBadgeTip = QStringLiteral("خارج از برنامهٔ معمول درمانگر ثبت شده");
// Ends in a space for the session number; kSeriesBadge is complete without a number.
inline const QString kSeriesSessionBadge = QStringLiteral("جلسهٔ ");
inline const QString kSeriesBadge = QStringLiteral("دورهٔ درمان");
inline const QString kFamilyBadge = QStringLiteral("ویزیت خانوادگی");
inline const QString kEvaluationBadge = QStringLiteral("ارزیابی");
inline const QString kStatusCancelled = QStringLiteral("لغو شده");
// Ends in a colon and a space so that a status label can follow: "وضعیت نوبت: لغو شده".
inline const QString kStatusPillPrefix = QStringLiteral("وضعیت نوبت: ");

// The month view.
inline const QString kPreviousMonth = QStringLiteral("ماه قبل");
inline const QString kNextMonth = QStringLiteral("ماه بعد");
// Follows a count, as in "۲ روز تعطیل", while kHolidayBadge marks a single day.
inline const QString kClosedDaysSuffix = QStringLiteral(" روز تعطیل");
inline const QString kHolidayBadge = QStringLiteral("تعطیل");
// A short label without a full stop, where the week view's kNoAppointmentsToday is a sentence with
// one.
inline const QString kNoAppointmentsCell = QStringLiteral("بدون نوبت");

}  // namespace navira::front_desk_texts
