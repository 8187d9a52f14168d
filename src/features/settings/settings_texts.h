#pragma once

// The Persian texts of the settings page, the change-PIN dialog and the update control.

namespace navira::settings_texts {

inline constexpr const char *kTitle = "تنظیمات";
// Says in words that something is not set, whereas the dash below stands for a value without
// giving a reason.
inline constexpr const char *kNotSet = "تنظیم نشده";
inline constexpr const char *kNone = "—";

inline constexpr const char *kClinicCard = "کلینیک";
inline constexpr const char *kName = "نام";
inline constexpr const char *kBranch = "شعبه";

inline constexpr const char *kUserCard = "کاربر فعال";
inline constexpr const char *kRole = "نقش";
inline constexpr const char *kStatus = "وضعیت";
// Reads as offline sign-in on this device; the wording itself says nothing of a takeover.
inline constexpr const char *kOfflineTakeover = "ورود آفلاین روی این دستگاه";

inline constexpr const char *kSecurityCard = "امنیت";
inline constexpr const char *kAutoLock = "قفل خودکار";
// Begins with a space, so the number goes directly before it: "۵" gives "۵ دقیقه".
inline constexpr const char *kMinutesSuffix = " دقیقه";
inline constexpr const char *kQuickDeviceSignIn = "ورود سریع دستگاه";
// The PIN length is written into the wording as the digit ۶, here and in the PIN changed message,
// the lock note, the dialog title and its first two field labels. Another length means changing
// all of them.
inline constexpr const char *kChangePinButton = "تغییر رمز ۶ رقمی";
inline constexpr const char *kPinChanged = "رمز ۶ رقمی تغییر کرد";

inline constexpr const char *kPreferencesCard = "ترجیحات";
inline constexpr const char *kStartWithOs = "اجرا با روشن شدن دستگاه";
inline constexpr const char *kLaunchMinimized = "اجرای کوچک\u200Cشده";
inline constexpr const char *kLaunchMinimizedHint = "در نوار وظیفه، بدون باز کردن پنجره.";

inline constexpr const char *kWorkstationCard = "ایستگاه کاری";
inline constexpr const char *kRemoteWipe = "پاک\u200Cسازی از راه دور";
inline constexpr const char *kNoCommandReceived = "دستوری دریافت نشده";
inline constexpr const char *kLastContact = "آخرین ارتباط";

inline constexpr const char *kSyncCard = "همگام\u200Cسازی";
inline constexpr const char *kLastSuccessfulSync = "آخرین همگام\u200Cسازی موفق";
inline constexpr const char *kPendingSend = "در انتظار ارسال";
inline constexpr const char *kConflicts = "تداخل\u200Cها";
inline constexpr const char *kLocalDataSize = "حجم دادهٔ محلی";
inline constexpr const char *kAppVersion = "نسخهٔ برنامه";
// The texts for a working connection start with the word for online and tell the sync result after
// the dash; the offline and conflict texts stand alone.
inline constexpr const char *kSyncSynced = "آنلاین — همگام";
inline constexpr const char *kSyncPending = "آنلاین — در حال ارسال";
inline constexpr const char *kSyncOffline = "آفلاین";
inline constexpr const char *kSyncConflict = "تداخل";
// After the count of refused actions that wait for review.
inline constexpr const char *kSyncRefusedSuffix = " ارسال نشد";
inline constexpr const char *kSyncFailed = "آنلاین — همگام\u200Cسازی نشد";
inline constexpr const char *kSyncStale = "آنلاین — داده ممکن است قدیمی باشد";

inline constexpr const char *kAboutCard = "درباره";
inline constexpr const char *kVersion = "نسخه";
// The units of a size, as the settings show it ("۱۸٫۶ مگابایت").
inline constexpr const char *kBytes = "بایت";
// Unlike the suffixes, the unit names hold no space, so one has to be put between the number and
// the unit.
inline constexpr const char *kKilobytes = "کیلوبایت";
inline constexpr const char *kMegabytes = "مگابایت";
inline constexpr const char *kGigabytes = "گیگابایت";
inline constexpr const char *kDevice = "دستگاه";
// The font notice: the bundled font's licence attribution (its authors and the licence's page are
// this build's settings).
inline constexpr const char *kFontAuthors = "The Vazirmatn Project Authors";
inline constexpr const char *kFontLicenseAddress = "https://openfontlicense.org";
// %1 takes the authors and %2 the licence's page, in the numbered form that QString::arg fills.
// Both markers must survive a rewording, or the attribution loses that part.
inline constexpr const char *kFontNoticeTemplate
    = "فونت «Vazirmatn» ساخت %1 است و با مجوز SIL Open Font License نسخهٔ ۱٫۱ در ناویرا به کار "
      "رفته است؛ پرونده\u200Cهای آن تنها با همان مجوز و همراه متن آن رونوشت یا منتشر می\u200Cشوند. "
      "متن مجوز: "
      "%2";

inline constexpr const char *kSessionCard = "نشست";
inline constexpr const char *kLockDevice = "قفل کردن دستگاه";
// Locking keeps the session and the PIN opens it again, while the sign-out text below announces
// that local data and offline sign-in are erased. The two must not be swapped or merged.
inline constexpr const char *kLockNote
    = "نشست می\u200Cماند و با رمز ۶ رقمی دوباره باز می\u200Cشود.";
inline constexpr const char *kSignOut = "خروج";
inline constexpr const char *kSignOutTitle = "خروج از حساب؟";
inline constexpr const char *kSignOutDescription
    = "اطلاعات محلی و ورود آفلاین پاک می\u200Cشود. ورود بعدی آنلاین است.";
inline constexpr const char *kCancel = "انصراف";
// Follows the count of unsynced actions, hence the leading space. It warns that signing out
// deletes them, unlike the install warning at the end, which says they are sent after the restart.
inline constexpr const char *kSignOutUnsentSuffix
    = " اقدام هنوز همگام نشده است. این اقدام\u200Cها پاک می\u200Cشوند؛ اول همگام\u200Cسازی کنید.";

// Change PIN.
inline constexpr const char *kChangePinTitle = "تغییر رمز ۶ رقمی";
inline constexpr const char *kCurrentPin = "رمز ۶ رقمی فعلی";
inline constexpr const char *kNewPin = "رمز ۶ رقمی جدید";
inline constexpr const char *kRepeatPin = "تکرار رمز جدید";
inline constexpr const char *kSubmit = "ثبت";
inline constexpr const char *kPinMismatch = "رمز جدید و تکرار آن یکسان نیستند.";

// The update control.
inline constexpr const char *kCheckUpdate = "بررسی به\u200Cروزرسانی";
inline constexpr const char *kChecking = "در حال بررسی به\u200Cروزرسانی…";
inline constexpr const char *kUpToDate = "برنامه بهروز است.";
inline constexpr const char *kCheckAgain = "بررسی دوباره";
// The version goes between prefix and suffix, which hold the spaces on both sides: "۲٫۱" gives
// "نسخهٔ ۲٫۱ آماده است."
inline constexpr const char *kReleasePrefix = "نسخهٔ ";
inline constexpr const char *kReleaseSuffix = " آماده است.";
inline constexpr const char *kUpdate = "به\u200Cروزرسانی";
inline constexpr const char *kDownloading = "در حال دریافت به\u200Cروزرسانی…";
// Ends in an ellipsis because the restart is under way; the install question's description has the
// same words with a full stop, as it comes before the consent.
inline constexpr const char *kInstalling = "برنامه بسته و دوباره اجرا می\u200Cشود…";
inline constexpr const char *kUpdateFailed = "به\u200Cروزرسانی انجام نشد.";
inline constexpr const char *kTryAgain = "تلاش دوباره";
inline constexpr const char *kInstallTitle = "نصب به\u200Cروزرسانی؟";
inline constexpr const char *kInstallDescription = "برنامه بسته و دوباره اجرا می\u200Cشود.";
inline constexpr const char *kInstall = "نصب";
inline constexpr const char *kInstallUnsentSuffix
    = " اقدام هنوز همگام نشده است. پس از راه\u200Cاندازی مجدد ارسال می\u200Cشوند؛ اول "
      "همگام\u200Cسازی کنید.";

}  // namespace navira::settings_texts
