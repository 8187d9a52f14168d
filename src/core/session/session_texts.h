#pragma once

// The Persian texts of the device PIN, its lockout and the offline accounts, kept together.

namespace navira::session_texts {

inline constexpr const char *kSignInRequired = "نشست پایان یافته است. دوباره آنلاین وارد شوید.";
inline constexpr const char *kOnlineResetRequired
    = "برای ادامه باید آنلاین وارد شوید و رمز ۶ رقمی تازه بسازید.";
inline constexpr const char *kCooldownWithoutTime
    = "تلاش\u200Cهای نادرست زیاد بود. کمی بعد دوباره تلاش کنید.";
// The cooldown's remaining seconds, in Persian digits, go between these two.
inline constexpr const char *kCooldownBefore = "تلاش\u200Cهای نادرست زیاد بود. ";
inline constexpr const char *kCooldownAfter = " ثانیهٔ دیگر دوباره تلاش کنید.";
inline constexpr const char *kWrongPin = "رمز ۶ رقمی نادرست است.";
inline constexpr const char *kTooManyWrongPins
    = "رمز ۶ رقمی بیش از حد اشتباه وارد شد. ورود آنلاین و ساختن رمز تازه لازم است.";
inline constexpr const char *kPinNotSixDigits = "رمز باید دقیقاً ۶ رقم باشد.";
inline constexpr const char *kNewPinNotSixDigits = "رمز جدید باید دقیقاً ۶ رقم باشد.";
inline constexpr const char *kNoSetup = "این دستگاه هنوز راه\u200Cاندازی نشده است.";

inline constexpr const char *kNoSavedAccount = "ورود آفلاین پس از یک بار ورود آنلاین ممکن است.";
inline constexpr const char *kWrongAccountPassword = "رمز عبور حساب نادرست است.";
inline constexpr const char *kTooManyWrongAccountPasswords
    = "رمز عبور این حساب بیش از حد اشتباه وارد شد. برای ورود با این حساب یک بار آنلاین وارد شوید.";
inline constexpr const char *kOfflineAccessInvalid
    = "دسترسی آفلاین این حساب معتبر نیست. آنلاین وارد شوید.";
// The person at the desk when nothing names them.
inline constexpr const char *kDefaultUserName = "کاربر";
inline constexpr const char *kActorNotRecorded = "کاربر فعال ثبت نشد. دوباره تلاش کنید.";

}  // namespace navira::session_texts
