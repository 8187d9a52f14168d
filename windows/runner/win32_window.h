#pragma once

#include <windows.h>

#include <optional>

namespace navira::host {

// A top-level window of the class DESK_HOST_WINDOW, created at the monitor's scale, whose
// title bar follows the system's light or dark app theme and whose close button hides it
// instead of destroying it. The one child (the engine's view) always fills the client area.
class Win32Window
{
public:
    struct Point
    {
        int x;
        int y;
    };
    struct Size
    {
        int width;
        int height;
    };

    static constexpr const wchar_t *kWindowClassName = L"DESK_HOST_WINDOW";
    static constexpr int kIconResourceId = 101;

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Origin and size are at 96 DPI; they are scaled to the DPI of the monitor nearest the
    // origin. The window is created hidden. False when it or its content cannot be created.
    bool OpenMainWindow(const wchar_t *title, Point origin, Size size);
    // Whether the window was visible before.
    bool ShowMainWindow();
    void DestroyMainWindow();
    void AttachEngineView(HWND child);
    // Destroying the window then ends the thread's message loop.
    void SetQuitWhenDestroyed(bool quitWhenDestroyed);
    RECT ClientRect() const;
    HWND WindowHandle() const { return m_window; }

    static LRESULT CALLBACK WindowProcedure(HWND window,
                                            UINT message,
                                            WPARAM wparam,
                                            LPARAM lparam);
    static void ApplyTitleBarTheme(HWND window);
    // The system's app theme: true for dark, false for light, nothing when it cannot be read.
    static std::optional<bool> ReadAppsUseDarkTheme();

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool OnWindowCreated();
    virtual void OnWindowDestroyed();

private:
    // The child takes the whole client area, repainted.
    void fitChildToClientArea();

    bool m_quitWhenDestroyed = false;
    HWND m_window = nullptr;
    HWND m_child = nullptr;
};

}  // namespace navira::host
