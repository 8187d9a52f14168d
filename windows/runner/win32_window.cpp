/*
 * Runs a native top-level window and leaves its content to derived classes. OpenMainWindow
 * registers the window class if needed, creates the window and then calls the OnWindowCreated
 * hook. During creation WindowProcedure stores the object's pointer in the window, and later
 * messages go through it to the virtual HandleMessage. DestroyMainWindow and WM_DESTROY lead into
 * each other, so m_window is cleared before either goes on, which stops a second DestroyWindow. A
 * shared count of live objects decides when the window class is unregistered.
 */
#include "runner/win32_window.h"

#include "engine/navira_engine.h"

#include <dwmapi.h>

namespace navira::host {

namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers do not name it.
constexpr DWORD kDarkModeAttribute = 20;
constexpr const wchar_t *kThemeKey
    = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t *kLightThemeValue = L"AppsUseLightTheme";

// Live Win32Window objects; the class is unregistered when the last one goes.
int g_liveWindows = 0;

// Keeps track of whether the window class is registered, so that a window opened after an
// unregistration registers it again.
class WindowClassRegistrar
{
public:
    static WindowClassRegistrar &instance()
    {
        static WindowClassRegistrar registrar;
        return registrar;
    }

    const wchar_t *windowClass()
    {
        if (!m_registered) {
            WNDCLASSW windowClass{};
            windowClass.style = CS_HREDRAW | CS_VREDRAW;
            windowClass.lpfnWndProc = Win32Window::WindowProcedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.hIcon
                = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(Win32Window::kIconResourceId));
            windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            windowClass.lpszClassName = Win32Window::kWindowClassName;
            RegisterClassW(&windowClass);
            m_registered = true;
        }
        return Win32Window::kWindowClassName;
    }

    void unregisterWindowClass()
    {
        UnregisterClassW(Win32Window::kWindowClassName, GetModuleHandleW(nullptr));
        m_registered = false;
    }

private:
    bool m_registered = false;
};

// Scales the non-client area on systems that have the call; without it creation goes on.
void enableNonClientDpiScaling(HWND window)
{
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32) {
        return;
    }
    using EnableNonClientDpiScalingFunction = BOOL(WINAPI *)(HWND);
    auto enable = reinterpret_cast<EnableNonClientDpiScalingFunction>(
        reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable) {
        enable(window);
    }
    FreeLibrary(user32);
}

// Drops the fraction: 101 at scale 1.25 is 126.25 and gives 126.
int scaledCoordinate(int value, double scale)
{
    return static_cast<int>(value * scale);
}

}  // namespace

Win32Window::Win32Window()
{
    ++g_liveWindows;
}

Win32Window::~Win32Window()
{
    // Counted down first, so that for the last object DestroyMainWindow finds zero and unregisters
    // the class.
    --g_liveWindows;
    DestroyMainWindow();
}

bool Win32Window::OpenMainWindow(const wchar_t *title, Point origin, Size size)
{
    // A repeated call replaces the window: the old content and handle go first.
    DestroyMainWindow();
    const wchar_t *windowClass = WindowClassRegistrar::instance().windowClass();

    const POINT target{origin.x, origin.y};
    HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    // A monitor at 144 DPI gives 1.5, so a width of 800 becomes 1200.
    const double scale = navira_get_dpi_for_monitor(monitor) / 96.0;

    // The last argument, this object, comes back in WM_NCCREATE, so m_window is already set when
    // later messages arrive during the call.
    HWND window = CreateWindowExW(0,
                                  windowClass,
                                  title,
                                  WS_OVERLAPPEDWINDOW,
                                  scaledCoordinate(origin.x, scale),
                                  scaledCoordinate(origin.y, scale),
                                  scaledCoordinate(size.width, scale),
                                  scaledCoordinate(size.height, scale),
                                  nullptr,
                                  nullptr,
                                  GetModuleHandleW(nullptr),
                                  this);
    if (!window) {
        return false;
    }
    ApplyTitleBarTheme(window);
    return OnWindowCreated();
}

bool Win32Window::ShowMainWindow()
{
    return ShowWindow(m_window, SW_SHOWNORMAL) != FALSE;
}

void Win32Window::DestroyMainWindow()
{
    // The content goes while the window still exists. The hook must bear repeated calls: it also
    // runs before a first window is created and again when DestroyWindow sends WM_DESTROY.
    OnWindowDestroyed();
    if (m_window) {
        HWND window = m_window;
        m_window = nullptr;
        DestroyWindow(window);
    }
    // Comes after DestroyWindow because a class cannot be unregistered while one of its windows
    // exists.
    if (g_liveWindows == 0) {
        WindowClassRegistrar::instance().unregisterWindowClass();
    }
}

void Win32Window::AttachEngineView(HWND child)
{
    m_child = child;
    // The parent comes first, since MoveWindow then takes the child's position relative to the
    // client area.
    SetParent(child, m_window);
    fitChildToClientArea();
    SetFocus(child);
}

void Win32Window::fitChildToClientArea()
{
    const RECT client = ClientRect();
    MoveWindow(m_child,
               client.left,
               client.top,
               client.right - client.left,
               client.bottom - client.top,
               TRUE);
}

void Win32Window::SetQuitWhenDestroyed(bool quitWhenDestroyed)
{
    m_quitWhenDestroyed = quitWhenDestroyed;
}

RECT Win32Window::ClientRect() const
{
    RECT client{};
    GetClientRect(m_window, &client);
    return client;
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window,
                                              UINT message,
                                              WPARAM wparam,
                                              LPARAM lparam)
{
    // The first point at which the object is tied to the handle. Messages sent before it, such as
    // WM_GETMINMAXINFO, find no owner and get the default handling.
    if (message == WM_NCCREATE) {
        const auto *creation = reinterpret_cast<const CREATESTRUCTW *>(lparam);
        SetWindowLongPtrW(
            window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
        enableNonClientDpiScaling(window);
        static_cast<Win32Window *>(creation->lpCreateParams)->m_window = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (auto *owner = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return owner->HandleMessage(window, message, wparam, lparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
        case WM_DESTROY:
            m_window = nullptr;
            // With m_window cleared this only runs the hook and, once no object is left,
            // unregisters the class; the system is already destroying the window.
            DestroyMainWindow();
            if (m_quitWhenDestroyed) {
                // Makes GetMessageW return 0, which ends the loop in RunHost.
                PostQuitMessage(0);
            }
            return 0;
        // The system suggests a frame that keeps the window's apparent size at the new DPI.
        case WM_DPICHANGED: {
            const auto *suggested = reinterpret_cast<const RECT *>(lparam);
            SetWindowPos(window,
                         nullptr,
                         suggested->left,
                         suggested->top,
                         suggested->right - suggested->left,
                         suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SIZE:
            if (m_child) {
                fitChildToClientArea();
            }
            return 0;
        // The engine's view, not this frame, takes keyboard input, so the focus is handed on.
        case WM_ACTIVATE:
            if (m_child) {
                SetFocus(m_child);
            }
            return 0;
        case WM_CLOSE: {
            // Hidden and off the taskbar; the engine and the loop go on.
            const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
            SetWindowLongPtrW(
                window, GWL_EXSTYLE, (style & ~LONG_PTR(WS_EX_APPWINDOW)) | WS_EX_TOOLWINDOW);
            ShowWindow(window, SW_HIDE);
            return 0;
        }
        case WM_DWMCOLORIZATIONCOLORCHANGED:
            ApplyTitleBarTheme(window);
            return 0;
        default:
            // After WM_DESTROY the stored handle is gone; the last messages still need the
            // default handling.
            return DefWindowProcW(m_window ? m_window : window, message, wparam, lparam);
    }
}

bool Win32Window::OnWindowCreated()
{
    return true;
}

void Win32Window::OnWindowDestroyed() {}

std::optional<bool> Win32Window::ReadAppsUseDarkTheme()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status = RegGetValueW(
        HKEY_CURRENT_USER, kThemeKey, kLightThemeValue, RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The stored value names the light theme, so 0 means dark and 1 means light.
    return value == 0;
}

void Win32Window::ApplyTitleBarTheme(HWND window)
{
    const std::optional<bool> dark = ReadAppsUseDarkTheme();
    // An unreadable setting leaves the title bar as it is.
    if (!dark) {
        return;
    }
    // The attribute is read as a four-byte BOOL, so a C++ bool would have the wrong size.
    const BOOL useDarkMode = *dark ? TRUE : FALSE;
    DwmSetWindowAttribute(window, kDarkModeAttribute, &useDarkMode, sizeof(useDarkMode));
}

}  // namespace navira::host
