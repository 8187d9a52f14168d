// The Linux stand-in of the host program.
//
// For a by-hand check of what the window shows, NAVIRA_RUNNER_SCREENSHOT=<file.png> makes the
// program save its window to that PNG once it has been shown and drawn, then end.

#include "host_window_filter.h"
#include "plugins/linux/linux_plugins.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Without a display Qt ends the process with an abort; say so plainly instead.
bool hasDisplay()
{
    // An unset and an empty variable count alike, so DISPLAY="" is no display. QT_QPA_PLATFORM
    // passes with any value, since a platform such as offscreen needs no display server.
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
           || !qEnvironmentVariableIsEmpty("DISPLAY")
           || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void registerPlugins(NaviraEngineRef engine)
{
    using namespace navira::plugins;
    registerConnectivityPlugin(navira_engine_get_plugin_registrar(engine, "connectivity"));
    registerFileSelectorPlugin(navira_engine_get_plugin_registrar(engine, "file_selector"));
    registerLocalAuthenticationPlugin(
        navira_engine_get_plugin_registrar(engine, "local_authentication"));
    registerScreenRetrieverPlugin(navira_engine_get_plugin_registrar(engine, "screen_retriever"));
    registerSecureStoragePlugin(navira_engine_get_plugin_registrar(engine, "secure_storage"));
    registerUrlLauncherPlugin(navira_engine_get_plugin_registrar(engine, "url_launcher"));
    registerWindowManagerPlugin(navira_engine_get_plugin_registrar(engine, "window_manager"));
}

// Lives on main's stack and reaches both frame callbacks as their untyped userData, so it has to
// outlast the engine's run.
struct FirstFrame
{
    NaviraEngineRef engine;
    QWidget *window;
    QString screenshotPath;
};

void saveScreenshotAndQuit(void *userData)
{
    const auto *frame = static_cast<FirstFrame *>(userData);
    const bool saved = frame->window->grab().save(frame->screenshotPath, "PNG");
    if (!saved) {
        std::fprintf(stderr,
                     "Navira: the screenshot could not be saved to %s\n",
                     qPrintable(frame->screenshotPath));
    }
    // Ends the event loop rather than the process, so main still gets to its teardown.
    QCoreApplication::exit(saved ? 0 : 1);
}

// The window stays hidden until the engine calls this, so it does not appear before there is a
// frame to show.
void showAtFirstFrame(void *userData)
{
    auto *frame = static_cast<FirstFrame *>(userData);
    frame->window->show();
    if (!frame->screenshotPath.isEmpty()) {
        // Registered only after show(), with the same FirstFrame, so the grab waits for a later
        // frame than the one that showed the window.
        navira_engine_set_next_frame_callback(frame->engine, &saveScreenshotAndQuit, frame);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (!hasDisplay()) {
        std::fprintf(stderr,
                     "Navira: no display: neither DISPLAY nor WAYLAND_DISPLAY is set. Start it "
                     "in a desktop session, under xvfb-run, or with QT_QPA_PLATFORM=offscreen.\n");
        return 1;
    }

    // Drops the program name: an argc of 3 gives two entries, and an argc of 0 gives an empty list
    // instead of stepping past the end of argv.
    const std::vector<const char *> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    NaviraEngineProject project{};
    project.struct_size = sizeof(project);
    project.assets_path = "data";
    project.entrypoint_argc = static_cast<int>(arguments.size());
    project.entrypoint_argv = arguments.data();

    // main makes no QApplication of its own, yet the screen, the window and qApp below need one,
    // so they are used only after this call.
    NaviraViewControllerRef controller = navira_view_controller_create(1280, 800, &project);
    NaviraEngineRef engine = navira_view_controller_get_engine(controller);
    NaviraViewRef view = navira_view_controller_get_view(controller);
    if (!engine || !view) {
        std::fprintf(stderr, "Navira: the engine could not be started\n");
        navira_view_controller_destroy(controller);
        return 1;
    }
    registerPlugins(engine);

    auto *window = static_cast<QWidget *>(navira_view_get_native_window(view));
    window->setWindowTitle(QStringLiteral("ناویرا"));
    // Without a primary screen the window keeps the size it has; otherwise it fills the area that
    // panels leave free.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        window->setGeometry(screen->availableGeometry());
    }
    HostWindowFilter filter(controller);
    window->installEventFilter(&filter);
    QObject::connect(window, &QObject::destroyed, qApp, &QCoreApplication::quit);

    FirstFrame frame{engine, window, qEnvironmentVariable("NAVIRA_RUNNER_SCREENSHOT")};
    navira_engine_set_next_frame_callback(engine, &showAtFirstFrame, &frame);

    const int code = navira_engine_run(engine);
    // The window is asked for again because the pointer from before the run dangles if the window
    // was destroyed meanwhile. The filter comes off before the controller goes, so that no event
    // of the teardown is handed to it.
    if (QWidget *alive = static_cast<QWidget *>(navira_view_get_native_window(view))) {
        alive->removeEventFilter(&filter);
    }
    navira_view_controller_destroy(controller);
    // Only a screenshot run passes the loop's code on, so a failed save can end in 1; a plain run
    // returns 0 whatever the engine gave back.
    return frame.screenshotPath.isEmpty() ? 0 : code;
}
