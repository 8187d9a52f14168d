/*
 * Checks how the AppsUseLightTheme registry value of the current user is read, and that a title
 * bar can be themed in each state. Every case first puts the value into its own state, then reads
 * it back through Win32Window. The value is shared by the whole user account, so these cases must
 * not run side by side.
 */
#include "runner/win32_window.h"
#include "tests/support/windows_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace navira::host {
namespace {

constexpr const wchar_t *kThemeKey
    = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// The store function runs inside the test body, not when the cases are registered. An empty dark
// means that no usable number was found, which differs from a light theme.
struct ThemeCase
{
    const char *name;
    std::function<void()> store;
    std::optional<bool> dark;
};

class AppThemeTest : public testing::TestWithParam<ThemeCase>
{
protected:
    void TearDown() override { wintest::DeleteUserValue(kThemeKey, L"AppsUseLightTheme"); }
};

TEST_P(AppThemeTest, ReadsTheAppThemeValue)
{
    GetParam().store();
    EXPECT_EQ(Win32Window::ReadAppsUseDarkTheme(), GetParam().dark);
    // Applying it to a window never fails, whatever the value.
    HWND window = CreateWindowExW(
        0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    // STATIC is a class the system registers itself, and without WS_VISIBLE the window stays
    // hidden.
    ASSERT_NE(window, nullptr);
    Win32Window::ApplyTitleBarTheme(window);
    DestroyWindow(window);
}

// Among the numbers tried only 0 means dark; 7 counts as light just like 1. The text "0" yields no
// answer, because the value's type matters and not just its content.
INSTANTIATE_TEST_SUITE_P(
    Values,
    AppThemeTest,
    testing::Values(
        ThemeCase{"dark", [] { wintest::SetUserDword(kThemeKey, L"AppsUseLightTheme", 0); }, true},
        ThemeCase{
            "light", [] { wintest::SetUserDword(kThemeKey, L"AppsUseLightTheme", 1); }, false},
        ThemeCase{"other_number",
                  [] { wintest::SetUserDword(kThemeKey, L"AppsUseLightTheme", 7); },
                  false},
        ThemeCase{"missing",
                  [] { wintest::DeleteUserValue(kThemeKey, L"AppsUseLightTheme"); },
                  std::nullopt},
        ThemeCase{"text",
                  [] { wintest::SetUserText(kThemeKey, L"AppsUseLightTheme", L"0"); },
                  std::nullopt}),
    [](const testing::TestParamInfo<ThemeCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace navira::host
