/*
 * Holds the Persian interface texts as inline constants, so the files that include the header
 * share one object per text. The constants are plain strings without placeholders; those named as
 * prefixes end in a space and expect a value after them.
 */
#pragma once

// The Persian texts of the shared components, kept together.

#include <QString>

namespace navira::WidgetTexts {

// Toasts
inline const QString kCloseToast = QStringLiteral("بستن پیام");
inline const QString kTrackingIdPrefix = QStringLiteral("شناسه پیگیری: ");
inline const QString kCopy = QStringLiteral("کپی");
// PhoneText shows this as its tooltip while the copied mark is up.
inline const QString kCopied = QStringLiteral("کپی شد");
inline const QString kNotSaved = QStringLiteral("ذخیره نشد");

// Confirmation
inline const QString kCancel = QStringLiteral("انصراف");
inline const QString kReadBeforeConfirm = QStringLiteral("پیش از تأیید بخوانید");
inline const QString kBullet = QStringLiteral("•");

// Dialogs and side panels
inline const QString kClose = QStringLiteral("بستن");
inline const QString kCloseOpenPanelFirst = QStringLiteral("اول پنل باز را ببندید");
// Same wording as kClose, but a constant of its own, so either can change alone.
inline const QString kDismissBarrier = QStringLiteral("بستن");

// Table and page header
inline const QString kNothingFound = QStringLiteral("موردی پیدا نشد");
// Persian keeps the noun singular after a number, so one form serves all counts.
inline const QString kCountUnit = QStringLiteral("مورد");
inline const QString kSyncStatePrefix = QStringLiteral("وضعیت همگام\u200Cسازی: ");
inline const QString kSyncClean = QStringLiteral("همگام");
inline const QString kSyncLocal = QStringLiteral("محلی");
inline const QString kSyncReview = QStringLiteral("نیاز به بررسی");

// Empty and error states
inline const QString kNoResultsTitle = QStringLiteral("نتیجه\u200Cای پیدا نشد");
inline const QString kNoResultsMessage = QStringLiteral("املا یا فیلترها را بررسی کنید.");
inline const QString kNoResultsCaption = QStringLiteral("جست\u200Cوجو");
inline const QString kNoResultsFootnote = QStringLiteral("بدون نتیجه");
inline const QString kClearFilters = QStringLiteral("پاک کردن فیلترها");
// The wording says the connection is up, so it fits only failures where that holds;
// kLoadFailedTitle makes no such claim.
inline const QString kFetchMessage = QStringLiteral("اتصال برقرار است اما داده نرسید.");
inline const QString kFetchCaption = QStringLiteral("بارگذاری داده");
inline const QString kFetchFootnote = QStringLiteral("دریافت نشد");
inline const QString kFetchAction = QStringLiteral("بارگذاری دوباره");
inline const QString kLoadFailedTitle = QStringLiteral("بارگذاری نشد");
inline const QString kTryAgain = QStringLiteral("تلاش دوباره");

// Phone text
inline const QString kNoPhone = QStringLiteral("—");
// PhoneText's tooltip for a number at rest, restored when the copied mark clears. An empty phone
// does not get it.
inline const QString kClickToCopy = QStringLiteral("برای کپی کلیک کنید");

// Date picker and calendar toggle
inline const QString kPrevMonth = QStringLiteral("ماه قبل");
inline const QString kNextMonth = QStringLiteral("ماه بعد");
inline const QString kToday = QStringLiteral("امروز");
inline const QString kConfirm = QStringLiteral("تأیید");
inline const QString kJalali = QStringLiteral("شمسی");
inline const QString kGregorian = QStringLiteral("میلادی");
inline const QString kCalendarPrefix = QStringLiteral("تقویم ");

}  // namespace navira::WidgetTexts
