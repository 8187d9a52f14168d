/*
 * Puts the engine inside the main window and ties its life to that window's. OnWindowCreated
 * starts the engine, registers the plug-ins and attaches the view before asking for a frame, and
 * the first-frame callback then shows the window. From then on HandleMessage offers window
 * messages to the engine before the base class sees them. Destruction and re-creation both go
 * through releaseViewController, the one place where the controller is destroyed.
 */
#include "runner/app_host_window.h"

#include "plugins/plugin_entry_points.h"

#include <utility>

namespace navira::host {

namespace {

using RegistrarEntryPoint = void (*)(NaviraPluginRegistrarRef);

struct HostPlugin
{
    const char *name;
    RegistrarEntryPoint registerWithRegistrar;
};

// The order matters to the application: connectivity first, the window manager last.
const HostPlugin kHostPlugins[] = {
    {"connectivity", &NaviraConnectivityPluginRegister},
    {"file_selector", &NaviraFileSelectorPluginRegister},
    {"secure_storage", &NaviraSecureStoragePluginRegister},
    {"local_authentication", &NaviraLocalAuthenticationPluginRegister},
    {"screen_retriever", &NaviraScreenRetrieverPluginRegister},
    {"url_launcher", &NaviraUrlLauncherPluginRegister},
    {"window_manager", &NaviraWindowManagerPluginRegister},
};

void showAtFirstFrame(void *window)
{
    static_cast<AppHostWindow *>(window)->ShowMainWindow();
}

}  // namespace

AppHostWindow::AppHostWindow(EngineProject project) : m_project(std::move(project)) {}

// The base destructor can no longer reach this class's OnWindowDestroyed, so the controller has to
// be released here.
AppHostWindow::~AppHostWindow()
{
    releaseViewController();
}

NaviraEngineRef AppHostWindow::Engine() const
{
    return navira_view_controller_get_engine(m_viewController);
}

void AppHostWindow::RegisterPlatformPlugins(NaviraEngineRef engine)
{
    for (const HostPlugin &plugin : kHostPlugins) {
        plugin.registerWithRegistrar(navira_engine_get_plugin_registrar(engine, plugin.name));
    }
}

bool AppHostWindow::OnWindowCreated()
{
    if (!Win32Window::OnWindowCreated()) {
        return false;
    }
    const RECT frame = ClientRect();
    releaseViewController();
    // Must live until the create call returns, as the engine is handed pointers into it.
    const EngineProjectView project(m_project);
    m_viewController = navira_view_controller_create(
        frame.right - frame.left, frame.bottom - frame.top, project.c());
    NaviraEngineRef engine = navira_view_controller_get_engine(m_viewController);
    NaviraViewRef view = navira_view_controller_get_view(m_viewController);
    if (!engine || !view) {
        return false;
    }
    RegisterPlatformPlugins(engine);
    AttachEngineView(static_cast<HWND>(navira_view_get_native_window(view)));
    // Set before the redraw below, so that the first frame cannot pass unnoticed and leave the
    // window hidden.
    navira_engine_set_next_frame_callback(engine, &showAtFirstFrame, this);
    // The first frame is drawn at once, hidden or not.
    if (HWND child = static_cast<HWND>(navira_view_get_native_window(view))) {
        RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    return true;
}

LRESULT AppHostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Null while CreateWindowExW is still sending its first messages and again after release;
    // those messages go straight to the base class.
    if (m_viewController) {
        NaviraWin32Message offered{window, message, wparam, lparam};
        intptr_t result = 0;
        if (navira_view_controller_handle_top_level_message(m_viewController, &offered, &result)) {
            return result;
        }
    }
    if (message == WM_FONTCHANGE && m_viewController) {
        navira_engine_reload_system_fonts(navira_view_controller_get_engine(m_viewController));
    }
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

void AppHostWindow::OnWindowDestroyed()
{
    releaseViewController();
    Win32Window::OnWindowDestroyed();
}

void AppHostWindow::releaseViewController()
{
    // The member is cleared before the destroy call, so messages sent during it no longer reach
    // the controller and a repeated release does nothing.
    if (NaviraViewControllerRef controller = std::exchange(m_viewController, nullptr)) {
        navira_view_controller_destroy(controller);
    }
}

}  // namespace navira::host
