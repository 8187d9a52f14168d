#pragma once

#include <QString>

#include <array>

// Every Persian text of the shell's clock, shortcuts help and command palette, in one place.
namespace navira::shell_texts {

// Clinic clock.
inline const QString kClockChipLabel = QStringLiteral("تقویم و ساعت کلینیک");
inline const QString kPreviousMonth = QStringLiteral("ماه قبل");
inline const QString kNextMonth = QStringLiteral("ماه بعد");
inline const QString kClockSeparator = QStringLiteral("⸱");
// Saturday first, written with a plain space.
inline const std::array<QString, 7> kWeekdayNames = {QStringLiteral("شنبه"),
                                                     QStringLiteral("یک شنبه"),
                                                     QStringLiteral("دو شنبه"),
                                                     QStringLiteral("سه شنبه"),
                                                     QStringLiteral("چهار شنبه"),
                                                     QStringLiteral("پنج شنبه"),
                                                     QStringLiteral("جمعه")};
// Monday first.
inline const std::array<QString, 7> kEnglishWeekdayNames = {QStringLiteral("Monday"),
                                                            QStringLiteral("Tuesday"),
                                                            QStringLiteral("Wednesday"),
                                                            QStringLiteral("Thursday"),
                                                            QStringLiteral("Friday"),
                                                            QStringLiteral("Saturday"),
                                                            QStringLiteral("Sunday")};

// Shortcuts help.
inline const QString kShortcutsTitle = QStringLiteral("میانبرهای صفحهکلید");
inline const QString kClose = QStringLiteral("بستن");
inline const QString kSearchSection = QStringLiteral("جستوجو");
inline const QString kOpenSearch = QStringLiteral("باز کردن جستوجو");
inline const QString kOr = QStringLiteral("یا");
inline const QString kQuickCreateSection = QStringLiteral("ایجاد سریع");
inline const QString kDaySection = QStringLiteral("برنامهٔ روز");
inline const QString kPreviousDay = QStringLiteral("روز قبل");
inline const QString kNextDay = QStringLiteral("روز بعد");
inline const QString kBackToToday = QStringLiteral("بازگشت به امروز");

// Command palette.
inline const QString kPagesGroup = QStringLiteral("صفحات");
inline const QString kPatientsGroup = QStringLiteral("مراجعان");
inline const QString kAppointmentsGroup = QStringLiteral("نوبتها");
inline const QString kPaymentsGroup = QStringLiteral("پرداختها");
inline const QString kGoToPage = QStringLiteral("رفتن به صفحه");
inline const QString kFrontDeskPage = QStringLiteral("میز پذیرش");
inline const QString kPatientsPage = QStringLiteral("مراجعان");
inline const QString kPaymentsPage = QStringLiteral("مالی");
inline const QString kOutboxPage = QStringLiteral("صندوق ارسال");
inline const QString kShiftCloseoutPage = QStringLiteral("بستن شیفت");
inline const QString kSettingsPage = QStringLiteral("تنظیمات");
inline const QString kAppointmentFallbackTitle = QStringLiteral("نوبت");
inline const QString kTomanSuffix = QStringLiteral(" تومان");
inline const QString kSearching = QStringLiteral("در حال جستوجو…");
inline const QString kNoResults = QStringLiteral("نتیجهای پیدا نشد");
inline const QString kNoResultsHint = QStringLiteral("املا یا عبارت جستوجو را بررسی کنید.");
inline const QString kTypeTwoLetters = QStringLiteral("برای جستوجوی مراجعان دستکم ۲ حرف بنویسید.");
inline const QString kRecents = QStringLiteral("اخیراً");
inline const QString kSearchHint = QStringLiteral("جستوجوی مراجع، شماره، فایل، نوبت، فاکتور…");
inline const QString kHintMove = QStringLiteral("↑↓ حرکت");
inline const QString kHintChoose = QStringLiteral("↵ انتخاب");
inline const QString kHintClose = QStringLiteral("Esc بستن");
inline const QString kSubtitleSeparator = QStringLiteral(" ⸱ ");

}  // namespace navira::shell_texts
