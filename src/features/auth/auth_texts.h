#pragma once

// The Persian texts of sign-in, kept together.

namespace navira::auth_texts {

inline constexpr const char *kInvalidIdentifier = "شماره موبایل یا ایمیل معتبر نیست";
inline constexpr const char *kIncompleteOtpCode = "کد ۶ رقمی را کامل وارد کنید";
inline constexpr const char *kPasswordTooShort = "رمز عبور باید حداقل ۸ کاراکتر باشد";
inline constexpr const char *kPasswordTooLong = "رمز عبور طولانیتر از حد مجاز است";

}  // namespace navira::auth_texts
