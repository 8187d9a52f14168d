#pragma once

// The Persian texts of the front-desk workspace.

#include <QString>

namespace navira::front_desk_texts {

inline const QString kNoLocation = QStringLiteral("شعبه تنظیم نشده");
inline const QString kTherapist = QStringLiteral("درمانگر");
inline const QString kUnnamedPatient = QStringLiteral("مراجع بدون نام");
inline const QString kNoFileNumber = QStringLiteral("—");
inline const QString kSession = QStringLiteral("جلسه");
inline const QString kNoValue = QStringLiteral("—");

// The printed schedule of a day.
inline const QString kPrintTitle = QStringLiteral("برنامهٔ روز");
inline const QString kPrintAppointments = QStringLiteral("نوبت");
inline const QString kPrintTime = QStringLiteral("زمان");
inline const QString kPrintPatient = QStringLiteral("مراجع");
inline const QString kPrintFile = QStringLiteral("پرونده");
inline const QString kPrintGoal = QStringLiteral("هدف");
inline const QString kPrintStatus = QStringLiteral("وضعیت");
inline const QString kPrintPayment = QStringLiteral("پرداخت");
inline const QString kPrintPaid = QStringLiteral("پرداخت شد");

// The workspace's toolbar.
inline const QString kViewDay = QStringLiteral("روز");
inline const QString kViewWeek = QStringLiteral("هفته");
inline const QString kViewMonth = QStringLiteral("ماه");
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
inline const QString kEmptyDay = QStringLiteral("نوبتی برای این روز ثبت نشده");
inline const QString kViewPending = QStringLiteral("این نما به\u200Cزودی اضافه می\u200Cشود");

// The filters.
inline const QString kFilters = QStringLiteral("فیلترها");
inline const QString kClearAll = QStringLiteral("پاک کردن همه");
inline const QString kFilterTherapist = QStringLiteral("درمانگر");
inline const QString kAllTherapists = QStringLiteral("همه\u200Cی درمانگران");
inline const QString kFilterRoom = QStringLiteral("اتاق");
inline const QString kAllRooms = QStringLiteral("همه\u200Cی اتاق\u200Cها");
inline const QString kFilterStatus = QStringLiteral("وضعیت");
inline const QString kFilterAge = QStringLiteral("سن مراجع");
inline const QString kAgeAll = QStringLiteral("همه");
inline const QString kAgeAdult = QStringLiteral("بزرگسال");
inline const QString kAgeChild = QStringLiteral("کودک");

// The day notes strip.
inline const QString kDayNote = QStringLiteral("یادداشت روز");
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
inline const QString kPulseOverdue = QStringLiteral(" در انتظار تعیین وضعیت");
inline const QString kPulseOverdueWhy
    = QStringLiteral("زمانشان گذشته ولی هنوز تکمیل، عدم حضور یا لغو نشده\u200Cاند.");
inline const QString kPulseUnpaid = QStringLiteral(" انجام\u200Cشدهٔ پرداخت\u200Cنشده");
inline const QString kPulseUnpaidWhy = QStringLiteral("انجام شده\u200Cاند ولی پرداختشان ثبت نشده.");

}  // namespace navira::front_desk_texts
