#pragma once

// The Persian texts of patient documents: the categories, staging refusals, upload failures, the
// add-document dialog and the documents section of the patient panel.

#include "core/l10n/l10n_texts.h"

#include <QString>

namespace navira::documents_texts {

// Categories the desk offers, in the order of the dialog's chips.
inline const QString kCategoryIdentity = QStringLiteral("کارت شناسایی");
inline const QString kCategoryInsurance = QStringLiteral("بیمه");
inline const QString kCategoryReferralLetter = QStringLiteral("معرفی\u200Cنامه");
inline const QString kCategoryConsentForm = QStringLiteral("رضایت\u200Cنامه");
inline const QString kCategoryIntakeForm = QStringLiteral("فرم پذیرش");
inline const QString kCategoryPrescription = QStringLiteral("نسخه");
inline const QString kCategoryExternalRecord = QStringLiteral("سابقهٔ بیرونی");
inline const QString kCategoryOther = QStringLiteral("سایر");
// Further categories the server uses.
inline const QString kCategorySessionNote = QStringLiteral("یادداشت جلسه");
inline const QString kCategoryProgressNote = QStringLiteral("گزارش پیشرفت");
inline const QString kCategoryReport = QStringLiteral("گزارش");
inline const QString kCategoryTestResult = QStringLiteral("نتیجهٔ آزمون");
inline const QString kCategoryLabResult = QStringLiteral("نتیجهٔ آزمایش");
inline const QString kCategoryImaging = QStringLiteral("تصویربرداری");
inline const QString kCategoryDevelopmentalForm = QStringLiteral("فرم رشدی");
inline const QString kCategoryDischargeSummary = QStringLiteral("خلاصهٔ ترخیص");
inline const QString kCategoryCourtOrder = QStringLiteral("حکم قضایی");
inline const QString kCategoryAudio = QStringLiteral("صوت");
inline const QString kCategoryVideo = QStringLiteral("ویدیو");
// An unknown category, and a document without a file name.
inline const QString kDocument = QStringLiteral("سند");

// Staging refusals.
inline const QString kFileGone = QStringLiteral("این فایل دیگر در مسیر انتخاب\u200Cشده نیست.");
inline const QString kTypeRefused = QStringLiteral(
    "این نوع فایل پذیرفته نمی\u200Cشود. تصویر (JPG، PNG، WebP، HEIC) یا PDF بفرستید.");
inline const QString kFileEmpty = QStringLiteral("این فایل خالی است.");
inline const QString kFileTooLarge
    = QStringLiteral("فایل از ۲۵ مگابایت بزرگ\u200Cتر است. با کیفیت کمتری اسکن کنید.");
inline const QString kInQueue
    = QStringLiteral("این سند در صف ارسال است و از اینجا حذف نمی\u200Cشود.");

// Failures recorded on a document by the upload pass.
inline const QString kNoPatient = QStringLiteral("این سند به هیچ مراجعی وصل نیست.");
inline const QString kCopyMissing = QStringLiteral("فایل ذخیره\u200Cشده روی این رایانه پیدا نشد.");
inline const QString kCopyTruncated = QStringLiteral("فایل ذخیره\u200Cشده ناقص است.");
inline const QString kCopyUnsealable = QStringLiteral("فایل ذخیره\u200Cشده باز نمی\u200Cشود.");
inline const QString kUploadRefused = QStringLiteral("بارگذاری آغاز نشد.");
inline const QString kUploadFailed = QStringLiteral("سند ارسال نشد.");
// The outbox label of a registration, followed by the file name.
inline const QString kRegisterPrefix = QStringLiteral("ثبت سند ");

// The add-document dialog.
inline const QString kAddDocument = QStringLiteral("افزودن سند");
inline const QString kForPrefix = QStringLiteral("برای ");
inline const QString kForSuffix = QStringLiteral("؛ تصویر یا PDF تا ۲۵ مگابایت.");
inline const QString kDocumentType = QStringLiteral("نوع سند");
inline const QString kPickFiles = QStringLiteral("انتخاب فایل");
inline const QString kFromScanner = QStringLiteral("از پوشهٔ اسکنر");
inline const QString kNoScannedFiles = QStringLiteral("در این پوشه فایل تصویری یا PDF پیدا نشد.");
inline const QString kRemoveFromList = QStringLiteral("حذف از فهرست");
inline const QString kOverLimit = QStringLiteral("بیش از حد مجاز");
inline const QString kNote = QStringLiteral("یادداشت");
inline const QString kOptional = QStringLiteral("اختیاری");
inline const QString kCancel = QStringLiteral("انصراف");
inline const QString kAdd = QStringLiteral("افزودن");
inline const QString kClose = QStringLiteral("بستن");
inline const QString kAddedOne = QStringLiteral("سند به پروندهٔ مراجع اضافه شد");
// Follows the count in Persian digits.
inline const QString kAddedManySuffix = QStringLiteral(" سند اضافه شد");
inline const QString kPartlyAdded = QStringLiteral("بخشی از اسناد افزوده نشد");
inline const QString kNotAdded = QStringLiteral("افزوده نشد");
// The file-open dialog's type group.
inline const QString kTypeGroup = QStringLiteral("سند");

// The documents section of the patient panel.
inline const QString kDocuments = QStringLiteral("اسناد");
inline const QString kClinicListFailedBeside
    = QStringLiteral("اسناد کلینیک بارگذاری نشد؛ فقط اسناد همین دستگاه آمده است.");
inline const QString kClinicListFailed = QStringLiteral("اسناد کلینیک بارگذاری نشد.");
inline const QString kReading = QStringLiteral("در حال خواندن…");
inline const QString kNoDocuments = QStringLiteral("سندی ثبت نشده است.");
inline const QString kDiscard = QStringLiteral("حذف از این میزکار");
inline const QString kDiscardFailed = QStringLiteral("حذف نشد");
inline const QString kStatusFailed = QStringLiteral("ارسال نشد");
inline const QString kStatusLocal = QStringLiteral("روی این رایانه");
inline const QString kStatusStaged = QStringLiteral("در حال ارسال");
inline const QString kStatusInfected = QStringLiteral("ناسالم");
inline const QString kStatusScanFailed = QStringLiteral("بررسی نشد");
// A document that waits because three older documents keep failing.
inline const QString kStatusWaiting = QStringLiteral("در انتظار");
inline const QString kBlockedLine = QStringLiteral(
    "ارسال سندهای تازه پشت سه سند ناموفق قبلی مانده است؛ سندهای ناموفق را از این میزکار حذف "
    "کنید.");
// Joins the parts of a row's second line.
inline const QString kJoin = l10n_texts::kJoin;
inline const QString kKilobytes = QStringLiteral(" کیلوبایت");
inline const QString kMegabytes = QStringLiteral(" مگابایت");
// The name the callers pass when they have none to show.
inline const QString kPatientFallback = QStringLiteral("مراجع");

}  // namespace navira::documents_texts
