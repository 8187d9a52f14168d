#pragma once

namespace navira::app {

// The product name: the main window's title.
inline constexpr const char *kProductName = "ناویرا";
// The application title.
inline constexpr const char *kApplicationTitle = "ناویرا دسکتاپ";

}  // namespace navira::app
