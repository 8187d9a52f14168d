/*
 * Holds the shell's fixed texts as inline constants, so all source files that include the header
 * share one object for each. Sentences that carry a count, a name or an amount are cut into
 * prefixes and suffixes with their own spaces and punctuation, so the pieces can be concatenated
 * with nothing added between them. Some texts repeat the same words under several names, and
 * changing one leaves the others as they are.
 */
#pragma once

#include "core/l10n/l10n_texts.h"

#include <QString>

#include <array>

// Every Persian text of the shell's clock, shortcuts help and command palette, in one place.
namespace navira::shell_texts {

// Clinic clock.
inline const QString kClockChipLabel = QStringLiteral("تقویم و ساعت کلینیک");
inline const QString kPreviousMonth = QStringLiteral("ماه قبل");
inline const QString kNextMonth = QStringLiteral("ماه بعد");
// Refers to the shared join mark instead of repeating it, so a change in l10n_texts reaches the
// clock too.
inline const QString kClockSeparator = l10n_texts::kJoinMark;
// Monday first.
inline const std::array<QString, 7> kEnglishWeekdayNames = {QStringLiteral("Monday"),
                                                            QStringLiteral("Tuesday"),
                                                            QStringLiteral("Wednesday"),
                                                            QStringLiteral("Thursday"),
                                                            QStringLiteral("Friday"),
                                                            QStringLiteral("Saturday"),
                                                            QStringLiteral("Sunday")};

// Shortcuts help.
inline const QString kShortcutsTitle = QStringLiteral("میانبرهای صفحه\u200Cکلید");
// The help dialog uses it twice for its close button, as the tooltip and as the accessible name.
inline const QString kClose = QStringLiteral("بستن");
// The escape is a zero-width non-joiner. It stops the letters on either side from connecting
// without showing a space, and it is written as an escape because the character itself would be
// invisible in the source.
inline const QString kSearchSection = QStringLiteral("جست\u200Cوجو");
inline const QString kOpenSearch = QStringLiteral("باز کردن جست\u200Cوجو");
// More than a word to show: the help dialog compares each entry of a key list with it and draws a
// match as plain text between caps. The lists must therefore use this constant and not a copy of
// the word.
inline const QString kOr = QStringLiteral("یا");
inline const QString kQuickCreateSection = QStringLiteral("ایجاد سریع");
inline const QString kDaySection = QStringLiteral("برنامهٔ روز");
inline const QString kPreviousDay = QStringLiteral("روز قبل");
inline const QString kNextDay = QStringLiteral("روز بعد");
inline const QString kBackToToday = QStringLiteral("بازگشت به امروز");

// Command palette.
inline const QString kPagesGroup = QStringLiteral("صفحات");
inline const QString kPatientsGroup = QStringLiteral("مراجعان");
inline const QString kAppointmentsGroup = QStringLiteral("نوبت\u200Cها");
inline const QString kPaymentsGroup = QStringLiteral("پرداخت\u200Cها");
inline const QString kGoToPage = QStringLiteral("رفتن به صفحه");
inline const QString kFrontDeskPage = QStringLiteral("میز پذیرش");
// The same word as the palette's patients group and the sidebar entry, but a separate constant, so
// a page can be renamed without renaming the result group.
inline const QString kPatientsPage = QStringLiteral("مراجعان");
inline const QString kPaymentsPage = QStringLiteral("مالی");
inline const QString kOutboxPage = QStringLiteral("صندوق ارسال");
inline const QString kShiftCloseoutPage = QStringLiteral("بستن شیفت");
inline const QString kSettingsPage = QStringLiteral("تنظیمات");
inline const QString kAppointmentFallbackTitle = QStringLiteral("نوبت");
// The leading space belongs to the text, so 250,000 followed by this suffix already reads as an
// amount with its currency.
inline const QString kTomanSuffix = QStringLiteral(" تومان");
inline const QString kSearching = QStringLiteral("در حال جست\u200Cوجو…");
inline const QString kNoResults = QStringLiteral("نتیجه\u200Cای پیدا نشد");
inline const QString kNoResultsHint = QStringLiteral("املا یا عبارت جست\u200Cوجو را بررسی کنید.");
// The minimum of two letters is written into the sentence as a Persian digit, so it does not
// follow a change of the limit made in code.
inline const QString kTypeTwoLetters
    = QStringLiteral("برای جست\u200Cوجوی مراجعان دست\u200Cکم ۲ حرف بنویسید.");
inline const QString kRecents = QStringLiteral("اخیراً");
inline const QString kSearchHint
    = QStringLiteral("جست\u200Cوجوی مراجع، شماره، فایل، نوبت، فاکتور…");
inline const QString kHintMove = QStringLiteral("↑↓ حرکت");
inline const QString kHintChoose = QStringLiteral("↵ انتخاب");
inline const QString kHintClose = QStringLiteral("Esc بستن");
// Taken from kJoin, whereas the clock's separator is taken from kJoinMark. They are two shared
// constants, so one should not be swapped for the other.
inline const QString kSubtitleSeparator = l10n_texts::kJoin;

// Shell frame and top bar.
inline const QString kTopSearchPlaceholder
    = QStringLiteral("جست\u200Cوجوی مراجع، شماره، فایل، نوبت…");
inline const QString kCtrlKCap = QStringLiteral("Ctrl+K");
// Repeats the help dialog's title and adds the key in brackets, so a new title has to be entered
// here as well.
inline const QString kShortcutsTooltip = QStringLiteral("میانبرهای صفحه\u200Cکلید (؟)");
inline const QString kShiftCloseout = QStringLiteral("بستن شیفت");

// Sidebar and user menu.
inline const QString kNavFrontDesk = QStringLiteral("میز پذیرش");
inline const QString kNavPatients = QStringLiteral("مراجعان");
inline const QString kNavWaitlist = QStringLiteral("لیست انتظار");
inline const QString kNavFinance = QStringLiteral("مالی");
inline const QString kNavOutbox = QStringLiteral("صندوق ارسال");
inline const QString kNavSettings = QStringLiteral("تنظیمات");
inline const QString kUnsetClinic = QStringLiteral("کلینیک تنظیم نشده");
inline const QString kUnsetLocation = QStringLiteral("شعبه تنظیم نشده");
inline const QString kNoInitials = QStringLiteral("؟");
inline const QString kUserMenu = QStringLiteral("منوی کاربر");
inline const QString kLightMode = QStringLiteral("حالت روشن");
inline const QString kDarkMode = QStringLiteral("حالت تاریک");
inline const QString kLock = QStringLiteral("قفل");

// Sync strip, banners and the attention button.
inline const QString kSyncSynced = QStringLiteral("آنلاین — همگام");
// Ends in a space, and the suffix below starts with one. With 3 between them the strip reads
// "Online — 3 pending".
inline const QString kSyncOnlinePrefix = QStringLiteral("آنلاین — ");
inline const QString kSyncPendingSuffix = QStringLiteral(" در انتظار");
// Complete without a count, so it has no dash. The prefix below has the dash and needs a number
// and a suffix after it.
inline const QString kSyncOffline = QStringLiteral("آفلاین");
inline const QString kSyncOfflinePrefix = QStringLiteral("آفلاین — ");
inline const QString kSyncLocalChangesSuffix = QStringLiteral(" تغییر محلی");
inline const QString kNeedsReviewSuffix = QStringLiteral(" مورد نیازمند بررسی");
inline const QString kSyncFailed = QStringLiteral("آنلاین — همگام\u200Cسازی نشد");
// Ends in a comma and a space because a count is meant to follow: with 3 and the pending suffix it
// reads "sync failed, 3 pending". The text above is the form that stands alone.
inline const QString kSyncFailedWithPending = QStringLiteral("آنلاین — همگام\u200Cسازی نشد، ");
inline const QString kSyncStale = QStringLiteral("آنلاین — داده ممکن است قدیمی باشد");
inline const QString kSyncStaleWithPending = QStringLiteral("آنلاین — داده ممکن است قدیمی باشد، ");
inline const QString kSyncNow = QStringLiteral("همگام\u200Cسازی");
inline const QString kOfflineBannerEmpty
    = QStringLiteral("آفلاین — تغییرات روی دستگاه ذخیره و پس از اتصال همگام می\u200Cشوند.");
// Only the rest of a sentence, so it needs a number in front: with 4 it says that 4 changes were
// saved on the device and will sync after reconnecting.
inline const QString kOfflineBannerCountSuffix
    = QStringLiteral(" تغییر روی دستگاه ذخیره شد و پس از اتصال همگام می\u200Cشود.");
inline const QString kRebuiltBannerPrefix
    = QStringLiteral("دادهٔ این دستگاه باز نشد و از نو دریافت شد. ");
// Continues the prefix above, which is a full sentence ending in a full stop and a space. A count
// of 2 between them says that 2 unsent changes were lost and must be entered again.
inline const QString kRebuiltBannerSuffix
    = QStringLiteral(" تغییر ارسال\u200Cنشده از دست رفت و باید دوباره ثبت شود.");
inline const QString kAcknowledge = QStringLiteral("متوجه شدم");
// After a wipe nobody pressed: each payment the server never had, by patient and amount.
inline const QString kWipedBannerTitle
    = QStringLiteral("اطلاعات این دستگاه پاک شد و این موارد هنوز به سرور نرسیده بود:");
// Opens a line built as prefix, patient, join, amount. The spaces around the patient's name come
// from this text and from the join.
inline const QString kWipedPaymentPrefix = QStringLiteral("پرداخت ");
inline const QString kWipedPaymentJoin = QStringLiteral(" به مبلغ ");
// Worded as a noun phrase so that it can take the place of a name between the prefix and the join.
inline const QString kWipedUnnamedPatient = QStringLiteral("مراجعی که نامش در دستگاه نماند");
inline const QString kWipedPaymentsAdvice
    = QStringLiteral("وجه این پرداخت\u200Cها در صندوق است: به مراجع برگردانید یا دوباره ثبت کنید.");
// Says "other" actions, as the payments are listed one by one above it. It needs a count in front.
inline const QString kWipedActionsSuffix
    = QStringLiteral(" اقدام دیگر ارسال\u200Cنشده، ردشده یا دارای تداخل نیز پاک شد.");
// Kept apart from the unsent actions because the outcome of these requests is unknown, so the text
// must not say that they never reached the server.
inline const QString kWipedMoneyRequestsSuffix
    = QStringLiteral(" درخواست مالی با نتیجهٔ نامعلوم نیز پاک شد.");

// Quick create.
inline const QString kQuickCreateButton = QStringLiteral("جدید");
inline const QString kNewAppointment = QStringLiteral("نوبت جدید");
inline const QString kNewAppointmentHint = QStringLiteral("زمان\u200Cبندی برای مراجع موجود");
// Tells of a new patient, and its hint covers registering the patient along with a first
// appointment. The entry above is for a patient who already exists.
inline const QString kNewWalkIn = QStringLiteral("مراجع جدید");
inline const QString kNewWalkInHint = QStringLiteral("ثبت مراجع و اولین نوبت");
inline const QString kBlockTime = QStringLiteral("بلاک کردن زمان");
inline const QString kBlockTimeHint = QStringLiteral("مرخصی، جلسه داخلی، بازدید");
inline const QString kDayNote = QStringLiteral("یادداشت روز");
inline const QString kDayNoteHint = QStringLiteral("برای امروز یا روزهای بعد");
// The key of an entry the person may not start: the entry's label stands between the two.
inline const QString kQuickCreateRefusedPrefix = QStringLiteral("دسترسی «");
// Closes the quotation mark that the prefix opens, so neither part can be used alone.
inline const QString kQuickCreateRefusedSuffix = QStringLiteral("» را ندارید.");

}  // namespace navira::shell_texts
