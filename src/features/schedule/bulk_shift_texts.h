#pragma once

// What the bulk shift says: its conflict labels and its dialog's texts.

#include <QString>

namespace navira::bulk_shift_texts {

// The label for the absence of a conflict stands with the conflict labels, so a row has a text in
// either case.
inline const QString kNoConflict = QStringLiteral("بدون تداخل");
inline const QString kNotFound = QStringLiteral("نوبت پیدا نشد");
inline const QString kNotReschedulable
    = QStringLiteral("وضعیت نوبت اجازهٔ جابه\u200Cجایی نمی\u200Cدهد");
inline const QString kDoubleBooked = QStringLiteral("درمانگر در زمان جدید نوبت دیگری دارد");
inline const QString kUnavailable = QStringLiteral("درمانگر در زمان جدید در دسترس نیست");

inline const QString kSetupTitle = QStringLiteral("جابه\u200Cجایی گروهی");
inline const QString kSetupSubtitle = QStringLiteral("چند نوبت یک روز با هم");
inline const QString kPreviewTitle = QStringLiteral("پیش\u200Cنمایش جابه\u200Cجایی");
inline const QString kPreviewSubtitle = QStringLiteral("پیش از ثبت بررسی کنید");
inline const QString kDoneTitle = QStringLiteral("جابه\u200Cجایی ثبت شد");

inline const QString kTherapist = QStringLiteral("درمانگر");
inline const QString kAllTherapists = QStringLiteral("همه\u200Cی درمانگران");
inline const QString kShiftAmount = QStringLiteral("مقدار جابه\u200Cجایی");
// The leading space is part of the text: a number 30 followed by this suffix reads "30 دقیقه".
inline const QString kMinutesSuffix = QStringLiteral(" دقیقه");
inline const QString kCustom = QStringLiteral("دلخواه");
// The sign gives the direction: with -15 an appointment at 10:00 moves to 09:45, with 15 to 10:15.
inline const QString kCustomHint
    = QStringLiteral("دقیقه؛ عدد منفی نوبت\u200Cها را جلو می\u200Cآورد");
inline const QString kFromTime = QStringLiteral("از این ساعت به بعد");
inline const QString kWholeDay = QStringLiteral("همه\u200Cی نوبت\u200Cهای روز");
// The trailing space separates the word from the time that follows it.
inline const QString kFromPrefix = QStringLiteral("از ");
inline const QString kPickTime = QStringLiteral("انتخاب ساعت");
inline const QString kClearTime = QStringLiteral("حذف");
inline const QString kExcludeCheckedIn
    = QStringLiteral("نوبت\u200Cهای پذیرش\u200Cشده جابه\u200Cجا نشوند");
inline const QString kExcludeCheckedInLine
    = QStringLiteral("مراجعی که در اتاق انتظار نشسته جابه\u200Cجا نمی\u200Cشود.");
inline const QString kReason = QStringLiteral("دلیل جابه\u200Cجایی");
inline const QString kReasonHint = QStringLiteral("مثلاً: تأخیر درمانگر");
inline const QString kNotifyPatients = QStringLiteral("پیامک به مراجعان");
inline const QString kNotifyPatientsLine
    = QStringLiteral("پیامک پس از ثبت نهایی ارسال می\u200Cشود.");
inline const QString kNotifyTherapists = QStringLiteral("اطلاع به درمانگران");
inline const QString kNoCandidates = QStringLiteral("نوبتی برای جابه\u200Cجایی پیدا نشد.");
inline const QString kCandidates = QStringLiteral("نوبت\u200Cهای قابل انتخاب");
inline const QString kSelectAll = QStringLiteral("انتخاب همه");
// Begins with a space and ends the sentence with its full stop, so only the count goes before it
// and nothing after.
inline const QString kSelectedSuffix = QStringLiteral(" نوبت انتخاب شده است.");
inline const QString kCancel = QStringLiteral("انصراف");
inline const QString kPreview = QStringLiteral("پیش\u200Cنمایش");

inline const QString kLocalPreview = QStringLiteral("پیش\u200Cنمایش محلی");
inline const QString kLocalPreviewLine = QStringLiteral(
    "آفلاین هستید؛ این بررسی از دادهٔ همین دستگاه است و هنگام ارسال دوباره بررسی می\u200Cشود.");
// The hard texts say that the group cannot be committed until the conflicting appointments leave
// the selection; the soft texts below allow a commit despite the conflict, given the permission.
// Keep the two sets distinct when rewording.
inline const QString kHardTitle = QStringLiteral("تداخل سخت وجود دارد");
inline const QString kHardLine = QStringLiteral(
    "تا این تداخل\u200Cها برطرف نشوند، ثبت گروهی ممکن نیست. نوبت\u200Cهای مشکل\u200Cدار را از "
    "انتخاب خارج کنید.");
inline const QString kSoftTitle = QStringLiteral("بعضی ردیف\u200Cها تداخل دارند");
inline const QString kSoftLine = QStringLiteral(
    "می\u200Cتوانید با وجود تداخل ثبت کنید؛ ستون وضعیت آن\u200Cها را نشان می\u200Cدهد.");
inline const QString kSoftNoPermission = QStringLiteral("دسترسی ثبت با وجود تداخل را ندارید.");
inline const QString kPlannedSuffix = QStringLiteral(" پیامک برنامه\u200Cریزی شده.");
inline const QString kPlanAfterConnect
    = QStringLiteral("برنامهٔ پیامک پس از اتصال مشخص می\u200Cشود.");
inline const QString kBack = QStringLiteral("بازگشت");
inline const QString kCommitOverride = QStringLiteral("ثبت با وجود تداخل");
inline const QString kCommit = QStringLiteral("ثبت");
inline const QString kShiftedSuffix = QStringLiteral(" نوبت جابه\u200Cجا شد");
// Promises one queued action whose appointments are applied together; the wording has to change if
// a shift is ever split into several actions.
inline const QString kDoneLine = QStringLiteral(
    "این جابه\u200Cجایی یک اقدام در صف ارسال است و همه\u200Cی نوبت\u200Cها با هم اعمال "
    "می\u200Cشوند.");
inline const QString kClose = QStringLiteral("بستن");

}  // namespace navira::bulk_shift_texts
