#pragma once

// The desktop services' own Persian texts, in one place.
namespace navira::desktop_texts {

inline constexpr const char *kWindowTitle = "ناویرا";
inline constexpr const char *kTrayTooltip = "ناویرا دسکتاپ - آفلاین";
inline constexpr const char *kTrayOpen = "باز کردن ناویرا دسکتاپ";
inline constexpr const char *kTrayLock = "قفل";
inline constexpr const char *kTraySettings = "تنظیمات";
inline constexpr const char *kTrayQuit = "خروج";
// The system refused the launch-at-login entry: the switch goes back off.
inline constexpr const char *kLaunchAtLoginFailed
    = "اجرا با روشن شدن دستگاه ثبت نشد. دوباره تلاش کنید.";

}  // namespace navira::desktop_texts
