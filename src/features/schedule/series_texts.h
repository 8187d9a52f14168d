#pragma once

// The Persian texts of treatment series and family visits: the booking form's two sections, the
// new-appointment flow's series and family branches with the reminder of a stored series, and
// the series and family card of the appointment panel.

#include "core/l10n/l10n_texts.h"

#include <QString>

namespace navira::series_texts {

// Occurrence statuses of a series.
inline const QString kBookable = QStringLiteral("رزرو می\u200Cشود");
inline const QString kHoliday = QStringLiteral("تعطیلی");
inline const QString kClosed = QStringLiteral("خارج از ساعت کاری");
inline const QString kNonexistentTime = QStringLiteral("این ساعت در این تاریخ وجود ندارد");
inline const QString kTherapistUnavailable = QStringLiteral("درمانگر در دسترس نیست");
inline const QString kOverlap = QStringLiteral("تداخل با نوبت دیگر");
inline const QString kSkipped = QStringLiteral("حذف\u200Cشده به خواست شما");
inline const QString kNotBookable = QStringLiteral("رزرو نمی\u200Cشود");
// Soft conflicts.
inline const QString kUnpaidLimit
    = QStringLiteral("مراجع از سقف جلسه\u200Cهای پرداخت\u200Cنشده گذشته است");
inline const QString kNoShowLimit = QStringLiteral("مراجع از سقف عدم\u200Cحضور گذشته است");
// A family member without a name.
inline const QString kFamilyMember = QStringLiteral("عضو خانواده");

// The series section of the booking form.
inline const QString kSessionCount = QStringLiteral("تعداد جلسه");
inline const QString kInterval = QStringLiteral("فاصله");
inline const QString kWeekly = QStringLiteral("هفتگی");
inline const QString kFortnightly = QStringLiteral("دو هفته یک\u200Cبار");
inline const QString kSkipDatesLabel
    = QStringLiteral("تاریخ\u200Cهای حذف\u200Cشده") + l10n_texts::kJoin + QStringLiteral("اختیاری");
inline const QString kAddDate = QStringLiteral("افزودن تاریخ");
inline const QString kSkipHint
    = QStringLiteral("به\u200Cجای هر تاریخ حذف\u200Cشده، دوره یک هفته ادامه پیدا می\u200Cکند.");
inline const QString kPreview = QStringLiteral("پیش\u200Cنمایش دوره");
inline const QString kBookableSuffix = QStringLiteral(" جلسه رزرو می\u200Cشود");
inline const QString kHorizonReached
    = QStringLiteral("برنامه تا این تاریخ باز است؛ تعداد جلسه\u200Cها کمتر از درخواست شد.");
inline const QString kRemoveSkipDate = QStringLiteral("حذف تاریخ");

// The family section of the booking form.
inline const QString kOtherMembers = QStringLiteral("عضوهای دیگر خانواده");
inline const QString kRemoveMember = QStringLiteral("حذف");
inline const QString kFamilyHint
    = QStringLiteral("هر نفر نوبت خودش را دارد؛ پیوند خانوادگی فقط کنار هم نگهشان می\u200Cدارد.");

// The new-appointment flow.
inline const QString kSeriesCreated = QStringLiteral("دورهٔ درمان ثبت شد");
inline const QString kSeriesDraftStored = QStringLiteral("پیش\u200Cنویس دوره ذخیره شد");
inline const QString kSeriesDraftStoredMessage
    = QStringLiteral("با برگشت اتصال، همین\u200Cجا یادآوری می\u200Cشود.");
inline const QString kFamilyBooked = QStringLiteral("ویزیت خانوادگی ثبت شد");
inline const QString kFamilyBookedSuffix = QStringLiteral(" نوبت پیوندخورده");
// When the booked appointments are: "<count>: <day>، ساعت ۱۰:۰۰ و ۱۰:۴۵".
inline const QString kBookedOn = QStringLiteral(": ");
inline const QString kBookedFrom = QStringLiteral("، از ");
inline const QString kBookedAt = QStringLiteral("، ساعت ");
inline const QString kBookedTimesJoin = QStringLiteral(" و ");
inline const QString kFamilyPartBefore = QStringLiteral("نوبت ");
inline const QString kFamilyPartBooked = QStringLiteral(" ثبت شد؛ نوبت ");
inline const QString kFamilyPartFailed = QStringLiteral(" ثبت نشد؛ دستی رزرو کنید.");
inline const QString kFamilyNoneBooked = QStringLiteral("هیچ نوبتی ثبت نشد: ");
inline const QString kNameSeparator = QStringLiteral("، ");
// The reminder of a stored series.
inline const QString kLater = QStringLiteral("بعداً");
inline const QString kDiscard = QStringLiteral("دور انداختن");
inline const QString kCommit = QStringLiteral("ثبت دوره");

// The series and family card of the appointment panel.
inline const QString kFamilyVisit = QStringLiteral("ویزیت خانوادگی");
inline const QString kCourse = QStringLiteral("دورهٔ درمان");
inline const QString kCourseSession = l10n_texts::kJoin + QStringLiteral("جلسهٔ ");
inline const QString kCourseOf = QStringLiteral(" از ");
inline const QString kCancelFromHere = QStringLiteral("لغو از این جلسه");
inline const QString kCancelWhole = QStringLiteral("لغو کل دوره");
inline const QString kCourseHint
    = QStringLiteral("برای تغییر کل دوره، باقی\u200Cمانده را لغو و دورهٔ تازه\u200Cای ثبت کنید.");
inline const QString kCancelFromHereTitle = QStringLiteral("لغو از این جلسه؟");
inline const QString kCancelWholeTitle = QStringLiteral("لغو کل دوره؟");
inline const QString kCancelText
    = QStringLiteral("جلسه\u200Cهای انجام\u200Cشده و نهایی دست\u200Cنخورده می\u200Cمانند.");
inline const QString kCancelConfirm = QStringLiteral("لغو");
inline const QString kRestCancelled = QStringLiteral("ادامهٔ دوره لغو شد");
inline const QString kCourseCancelled = QStringLiteral("دوره لغو شد");
inline const QString kCancelFailed = QStringLiteral("لغو دوره انجام نشد");
inline const QString kNeedsInternet = QStringLiteral("این کار اتصال اینترنت می\u200Cخواهد.");

}  // namespace navira::series_texts
