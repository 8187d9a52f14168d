#pragma once

// The Persian texts of sign-in, kept together.

namespace navira::auth_texts {

inline constexpr const char *kInvalidIdentifier = "شماره موبایل یا ایمیل معتبر نیست";
inline constexpr const char *kIncompleteOtpCode = "کد ۶ رقمی را کامل وارد کنید";
inline constexpr const char *kPasswordTooShort = "رمز عبور باید حداقل ۸ کاراکتر باشد";
inline constexpr const char *kPasswordTooLong = "رمز عبور طولانیتر از حد مجاز است";

// Workstation set-up.
inline constexpr const char *kSetupNotAllowed
    = "این دستگاه هنوز راهاندازی نشده است. از مالک یا مدیر کلینیک بخواهید ناویرا دسکتاپ را روی آن "
      "راهاندازی کند.";
inline constexpr const char *kSessionMissing = "نشست ورود پیدا نشد. دوباره وارد شوید.";
inline constexpr const char *kNoActiveLocation = "این کلینیک شعبهٔ فعالی ندارد.";
inline constexpr const char *kLocationsNotLoaded = "شعبهها بارگذاری نشد.";
inline constexpr const char *kSetupIncomplete = "اطلاعات راهاندازی کامل نیست. دوباره تلاش کنید.";
inline constexpr const char *kClinicNotActivated = "کلینیک فعال نشد.";
inline constexpr const char *kSetupNotSaved = "راهاندازی ذخیره نشد. دوباره تلاش کنید.";

}  // namespace navira::auth_texts
