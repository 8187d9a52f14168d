/*
 * Opens the host's window inside the test process, on the stub engine, and checks its child view,
 * focus, DPI changes, reopening and window class. The fixture configures the stub and then opens a
 * window for each test. The MainWindowClass tests make their own windows, because they depend on
 * when window objects end or on an opening that fails.
 */
#include "runner/app_host_window.h"
#include "stub_engine/stub_engine_controls.h"

#include <gtest/gtest.h>

namespace navira::host {
namespace {

// GetClassInfoExW gives zero when this module has no class of that name, and it needs cbSize
// filled in first.
bool windowClassRegistered()
{
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    return GetClassInfoExW(GetModuleHandleW(nullptr), Win32Window::kWindowClassName, &info)
           != FALSE;
}

class MainWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        navira_stub_configure("");
        ASSERT_TRUE(m_window.OpenMainWindow(L"window test", {10, 10}, {640, 480}));
    }

    // Looked up at each call, since opening again replaces the window and its view.
    HWND View() const
    {
        return FindWindowExW(m_window.WindowHandle(), nullptr, NAVIRA_STUB_VIEW_CLASS, nullptr);
    }

    AppHostWindow m_window{BuildEngineProject(L"data")};
};

TEST_F(MainWindowTest, TheViewIsTheOnlyChildAndFillsTheClientArea)
{
    HWND view = View();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(GetParent(view), m_window.WindowHandle());
    RECT client{};
    RECT viewRect{};
    GetClientRect(m_window.WindowHandle(), &client);
    GetClientRect(view, &viewRect);
    // Client rectangles start at 0, 0, so equal right and bottom edges mean equal sizes.
    EXPECT_EQ(viewRect.right, client.right);
    EXPECT_EQ(viewRect.bottom, client.bottom);
}

TEST_F(MainWindowTest, ActivationFocusesTheView)
{
    // Focus is taken away first, so the check cannot pass on focus left from opening.
    SetFocus(nullptr);
    SendMessageW(m_window.WindowHandle(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), View());
}

TEST_F(MainWindowTest, TakesTheRectangleSuggestedForANewDpi)
{
    RECT suggested{30, 40, 30 + 700, 40 + 500};
    // The rectangle is to be used as it is: 700 stays 700 and is not scaled by 120 / 96 to 875.
    SendMessageW(m_window.WindowHandle(),
                 WM_DPICHANGED,
                 MAKEWPARAM(120, 120),
                 reinterpret_cast<LPARAM>(&suggested));
    RECT frame{};
    GetWindowRect(m_window.WindowHandle(), &frame);
    EXPECT_EQ(frame.left, 30);
    EXPECT_EQ(frame.top, 40);
    EXPECT_EQ(frame.right - frame.left, 700);
    EXPECT_EQ(frame.bottom - frame.top, 500);
}

TEST_F(MainWindowTest, OpeningAgainReplacesTheEarlierWindow)
{
    HWND first = m_window.WindowHandle();
    ASSERT_TRUE(m_window.OpenMainWindow(L"window test", {20, 20}, {320, 240}));
    EXPECT_FALSE(IsWindow(first));
    EXPECT_TRUE(IsWindow(m_window.WindowHandle()));
    EXPECT_NE(m_window.Engine(), nullptr);
}

TEST(MainWindowClass, IsUnregisteredWithTheLastWindowObject)
{
    navira_stub_configure("");
    {
        AppHostWindow first(BuildEngineProject(L"data"));
        ASSERT_TRUE(first.OpenMainWindow(L"window test", {0, 0}, {200, 200}));
        {
            // The inner scope ends one window object while the other lives. The class must outlast
            // it and go with the outer one.
            Win32Window second;
            ASSERT_TRUE(second.OpenMainWindow(L"second", {0, 0}, {200, 200}));
        }
        EXPECT_TRUE(windowClassRegistered()) << "a window object is still alive";
    }
    EXPECT_FALSE(windowClassRegistered());
}

TEST(MainWindowClass, AViewlessEngineFailsTheWindow)
{
    navira_stub_configure("no_view");
    AppHostWindow window(BuildEngineProject(L"data"));
    EXPECT_FALSE(window.OpenMainWindow(L"window test", {0, 0}, {200, 200}));
    // Configured again so that "no_view" does not carry over to later tests in this process.
    navira_stub_configure("");
}

}  // namespace
}  // namespace navira::host
