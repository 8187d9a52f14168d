/*
 * Answers the application's window requests by calling Win32 on the top-level window, and can turn
 * a close of the window into an event. Handle deals first with the close-prevention flag, which
 * needs no window, then looks the window up afresh for each other call and passes it to Apply.
 * OnTopLevelMessage reads the same flag before the window's own handling runs, so one
 * setPreventClose call changes what later WM_CLOSE messages do.
 */
#include "common/text_conversion.h"
#include "foundation/platform/channel_names.h"
#include "plugins/plugin_entry_points.h"
#include "plugins/support/channel_plugin.h"

namespace navira::plugins {

namespace {

// The main window is the top-level window holding the engine's view. While close prevention
// is on, the plug-in takes the window's WM_CLOSE and tells the application instead.
class WindowManagerPlugin : public ChannelPlugin
{
public:
    explicit WindowManagerPlugin(NaviraPluginRegistrarRef registrar)
        : ChannelPlugin(registrar, platform::kWindowManagerChannel)
    {
        // The callback gets this object as a bare pointer, so the destructor has to remove it;
        // otherwise a later window message would reach a dead object.
        m_delegate = navira_plugin_registrar_add_top_level_message_delegate(
            registrar, &WindowManagerPlugin::OnTopLevelMessage, this);
    }

    ~WindowManagerPlugin() override
    {
        navira_plugin_registrar_remove_top_level_message_delegate(Registrar(), m_delegate);
    }

protected:
    Json Handle(const std::string &method, const Json &arguments) override
    {
        // Answered without a window, so that an unknown method is "not implemented" even then.
        if (method == "setPreventClose") {
            m_preventClose = BoolArgument(arguments, "isPreventClose");
            return nullptr;
        }
        if (method == "isPreventClose") {
            return m_preventClose;
        }
        const HWND window = TopLevelWindow();
        if (!window) {
            // Has no work to do here, so a missing window is no error for it.
            if (method == "waitUntilReadyToShow") {
                return nullptr;
            }
            throw PluginError("no_window", "the main window no longer exists");
        }
        return Apply(window, method, arguments);
    }

private:
    Json Apply(HWND window, const std::string &method, const Json &arguments)
    {
        if (method == "waitUntilReadyToShow") {
            return nullptr;
        }
        if (method == "setTitle") {
            SetWindowTextW(window, host::Utf8ToUtf16(StringArgument(arguments, "title")).c_str());
            return nullptr;
        }
        if (method == "getTitle") {
            // Holds at most 511 characters and the closing null; a longer title comes back cut.
            wchar_t title[512] = {};
            GetWindowTextW(window, title, 512);
            return host::Utf16ToUtf8(title);
        }
        if (method == "setSize") {
            SetWindowPos(window,
                         nullptr,
                         0,
                         0,
                         IntArgument(arguments, "width"),
                         IntArgument(arguments, "height"),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            return nullptr;
        }
        // The outer frame with title bar and borders, the same measure setSize takes: edges at 100
        // and 900 give a width of 800.
        if (method == "getSize") {
            RECT frame{};
            GetWindowRect(window, &frame);
            return Json{{"width", frame.right - frame.left}, {"height", frame.bottom - frame.top}};
        }
        if (method == "maximize") {
            ShowWindow(window, SW_MAXIMIZE);
            return nullptr;
        }
        if (method == "isMaximized") {
            return IsZoomed(window) != FALSE;
        }
        if (method == "show") {
            // SW_SHOW would leave a minimized window minimized, so that case needs SW_RESTORE.
            ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
            SetForegroundWindow(window);
            return nullptr;
        }
        if (method == "hide") {
            ShowWindow(window, SW_HIDE);
            return nullptr;
        }
        if (method == "focus") {
            SetForegroundWindow(window);
            return nullptr;
        }
        if (method == "isVisible") {
            return IsWindowVisible(window) != FALSE;
        }
        if (method == "setSkipTaskbar") {
            SetSkipTaskbar(window, BoolArgument(arguments, "isSkipTaskbar"));
            return nullptr;
        }
        if (method == "close") {
            // As the close button: this plug-in's delegate and the host decide.
            PostMessageW(window, WM_CLOSE, 0, 0);
            return nullptr;
        }
        // DestroyWindow sends no WM_CLOSE, so neither close prevention nor the host's hiding on
        // close applies: the window really goes, and the host's message loop ends with it.
        if (method == "destroy") {
            m_preventClose = false;
            DestroyWindow(window);
            return nullptr;
        }
        NotImplemented(method);
    }

    // A tool window has no taskbar button; an app window always has one. The window is hidden
    // while its style changes so that the shell takes the new style.
    static void SetSkipTaskbar(HWND window, bool skip)
    {
        const bool visible = IsWindowVisible(window) != FALSE;
        if (visible) {
            ShowWindow(window, SW_HIDE);
        }
        LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
        // Each branch clears one flag and sets the other, leaving the remaining bits alone: with
        // skip, 0x40100 becomes 0x180, and without it 0x180 becomes 0x40100 again. The second case
        // also undoes the tool-window style the host sets on WM_CLOSE.
        style = skip ? (style & ~LONG_PTR(WS_EX_APPWINDOW)) | WS_EX_TOOLWINDOW
                     : (style & ~LONG_PTR(WS_EX_TOOLWINDOW)) | WS_EX_APPWINDOW;
        SetWindowLongPtrW(window, GWL_EXSTYLE, style);
        if (visible) {
            ShowWindow(window, SW_SHOW);
        }
    }

    static bool OnTopLevelMessage(void *message, intptr_t *result, void *userData)
    {
        auto *plugin = static_cast<WindowManagerPlugin *>(userData);
        const auto *windowsMessage = static_cast<const NaviraWin32Message *>(message);
        // False passes the message on, so without close prevention the host's own handling hides
        // the window.
        if (windowsMessage->message != WM_CLOSE || !plugin->m_preventClose) {
            return false;
        }
        plugin->SendEvent(platform::kWindowCloseEvent, Json::object());
        *result = 0;
        // True ends the handling here: the window stays as it is and the application decides, for
        // instance by calling destroy.
        return true;
    }

    int m_delegate = 0;
    bool m_preventClose = false;
};

}  // namespace

}  // namespace navira::plugins

void NaviraWindowManagerPluginRegister(NaviraPluginRegistrarRef registrar)
{
    using navira::plugins::ChannelPlugin;
    ChannelPlugin::Install(new navira::plugins::WindowManagerPlugin(registrar));
}
