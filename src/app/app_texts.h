#pragma once

namespace navira::app {

// The product name: the main window's title.
inline constexpr const char *kProductName = "ناویرا";
// The application title.
inline constexpr const char *kApplicationTitle = "ناویرا دسکتاپ";

// A second start of the same user.
inline constexpr const char *kAlreadyRunning
    = "ناویرا از قبل باز است. از پنجرهٔ بازشده استفاده کنید.";
inline constexpr const char *kAlreadyRunningClose = "بستن";

// The first clinic download after an unlock.
inline constexpr const char *kSyncGateTitle = "دریافت اطلاعات کلینیک";
inline constexpr const char *kSyncGateDetail = "چند لحظه صبر کنید.";

// Context texts of failures that start-up reports and survives.
inline constexpr const char *kDesktopServicesContext = "initializing desktop services";
inline constexpr const char *kSupportMigrationContext = "migrating the Linux app support directory";

}  // namespace navira::app
