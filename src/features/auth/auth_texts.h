#pragma once

// The Persian texts of sign-in, kept together.

namespace navira::auth_texts {

inline constexpr const char *kInvalidIdentifier = "شماره موبایل یا ایمیل معتبر نیست";
// The count of six digits is part of the wording, so it has to change together with the code's
// length.
inline constexpr const char *kIncompleteOtpCode = "کد ۶ رقمی را کامل وارد کنید";
// The minimum of eight characters is written into the text, whereas the text for the upper limit
// names no number.
inline constexpr const char *kPasswordTooShort = "رمز عبور باید حداقل ۸ کاراکتر باشد";
inline constexpr const char *kPasswordTooLong = "رمز عبور طولانی\u200Cتر از حد مجاز است";

// Workstation set-up.
inline constexpr const char *kSetupNotAllowed
    = "این دستگاه هنوز راه\u200Cاندازی نشده است. از مالک یا مدیر کلینیک بخواهید ناویرا دسکتاپ را "
      "روی آن "
      "راه\u200Cاندازی کند.";
// Covers both an absent session and one with an empty access token.
inline constexpr const char *kSessionMissing = "نشست ورود پیدا نشد. دوباره وارد شوید.";
inline constexpr const char *kNoActiveLocation = "این کلینیک شعبهٔ فعالی ندارد.";
inline constexpr const char *kLocationsNotLoaded = "شعبه\u200Cها بارگذاری نشد.";
// Shown when the clinic, the location or the owner's user id is missing at completion.
inline constexpr const char *kSetupIncomplete
    = "اطلاعات راه\u200Cاندازی کامل نیست. دوباره تلاش کنید.";
// A fallback: a message from the server, or the one for an unreachable server, takes its place.
inline constexpr const char *kClinicNotActivated = "کلینیک فعال نشد.";
// Serves the failures on both sides of the activation: reading the session before it, and hashing
// or writing after it.
inline constexpr const char *kSetupNotSaved = "راه\u200Cاندازی ذخیره نشد. دوباره تلاش کنید.";

// The lock controller.
inline constexpr const char *kSecretStoreUnavailable
    = "حافظهٔ امن این دستگاه باز نشد. اطلاعات ورود پاک نشده است؛ کلیددان (keyring) دستگاه را باز "
      "کنید و دوباره تلاش کنید.";
inline constexpr const char *kLocalWipeFailed = "اطلاعات محلی پاک نشد. دوباره تلاش کنید.";
inline constexpr const char *kSetupRestartFailed
    = "راه\u200Cاندازی دوباره انجام نشد. دوباره تلاش کنید.";
inline constexpr const char *kBiometricUnavailable
    = "احراز هویت بیومتریک روی این دستگاه فعال نیست.";
inline constexpr const char *kBiometricRefused
    = "اثر انگشت یا چهره تأیید نشد. رمز ۶ رقمی را وارد کنید.";
inline constexpr const char *kBiometricReason = "برای ورود به ناویرا دسکتاپ احراز هویت انجام دهید.";

// Online sign-in.
inline constexpr const char *kLoginFailed = "ورود انجام نشد. اطلاعات را بررسی کنید.";
inline constexpr const char *kSendOtpFailed = "ارسال کد انجام نشد.";
inline constexpr const char *kOtpLoginFailed = "ورود OTP انجام نشد.";
inline constexpr const char *kOtpSessionInvalid = "نشست OTP معتبر نیست. دوباره آنلاین وارد شوید.";
inline constexpr const char *kOfflineSaveFailed = "ثبت ورود آفلاین انجام نشد.";
// The server's answer when the user is no longer a member of the set-up's clinic.
inline constexpr const char *kMembershipNotFound = "عضویت در این کلینیک یافت نشد";

}  // namespace navira::auth_texts
