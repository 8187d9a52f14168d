/*
 * Lets the application steer its main window over a channel and hold back its closing. Calls enter
 * through handle(), which answers the flag methods itself and passes the rest to apply() with a
 * living window. Window events come the other way, through onTopLevelMessage(). The two sides
 * share m_preventClose: setPreventClose sets it, destroy clears it, and the delegate reads it at
 * each close event.
 */
#include "foundation/platform/channel_names.h"
#include "plugins/linux/channel_plugin.h"
#include "plugins/linux/linux_plugins.h"

#include <QEvent>
#include <QWidget>

namespace navira::plugins {

namespace {

// The main window is the engine view's top-level QWidget. While close prevention is on, the
// plug-in takes the window's close events and tells the application instead.
class WindowManagerPlugin : public ChannelPlugin
{
public:
    explicit WindowManagerPlugin(NaviraPluginRegistrarRef registrar)
        : ChannelPlugin(registrar, platform::kWindowManagerChannel)
    {
        // The delegate holds this as a bare pointer, so the destructor has to remove it: a later
        // event would otherwise reach a freed object.
        m_delegate = navira_plugin_registrar_add_top_level_message_delegate(
            registrar, &WindowManagerPlugin::onTopLevelMessage, this);
    }

    ~WindowManagerPlugin() override
    {
        navira_plugin_registrar_remove_top_level_message_delegate(registrar(), m_delegate);
    }

protected:
    QCoro::Task<Json> handle(std::string method, Json arguments) override
    {
        // Asked before the window is needed, so that an unknown method is "not implemented"
        // even without a window.
        if (method == "setPreventClose") {
            m_preventClose = boolArgument(arguments, "isPreventClose");
            co_return Json();
        }
        if (method == "isPreventClose") {
            co_return Json(m_preventClose);
        }
        if (method == "setSkipTaskbar") {
            // Qt has no portable taskbar hint on Linux; the flag is kept for the answer only.
            m_skipTaskbar = boolArgument(arguments, "isSkipTaskbar");
            co_return Json();
        }
        // Looked up anew for each call, as the window can be deleted while the plug-in lives.
        // apply() does not await, so no turn of the event loop comes between this check and its
        // use of the window.
        QWidget *const target = window();
        if (!target) {
            throw platform::PlatformError("no_window", "the main window no longer exists");
        }
        co_return apply(*target, method, arguments);
    }

private:
    Json apply(QWidget &target, const std::string &method, const Json &arguments)
    {
        if (method == "waitUntilReadyToShow") {
            return nullptr;
        }
        if (method == "setTitle") {
            target.setWindowTitle(QString::fromStdString(stringArgument(arguments, "title")));
            return nullptr;
        }
        if (method == "getTitle") {
            return target.windowTitle().toStdString();
        }
        if (method == "setSize") {
            target.resize(intArgument(arguments, "width"), intArgument(arguments, "height"));
            return nullptr;
        }
        if (method == "getSize") {
            return Json{{"width", target.width()}, {"height", target.height()}};
        }
        if (method == "maximize") {
            // Or-ing keeps the other state bits: a full-screen window (4) becomes 4 | 2 = 6, still
            // full screen and maximized once it leaves that.
            target.setWindowState(target.windowState() | Qt::WindowMaximized);
            return nullptr;
        }
        if (method == "isMaximized") {
            return target.isMaximized();
        }
        if (method == "show") {
            // activateWindow() has no effect on a hidden window, so show() comes first.
            target.show();
            target.raise();
            target.activateWindow();
            return nullptr;
        }
        if (method == "hide") {
            target.hide();
            return nullptr;
        }
        if (method == "focus") {
            target.raise();
            target.activateWindow();
            return nullptr;
        }
        if (method == "isVisible") {
            return target.isVisible();
        }
        if (method == "close") {
            // As the close button: the host and this plug-in's delegate decide.
            target.close();
            return nullptr;
        }
        if (method == "destroy") {
            // Cleared first, so that a close event still to come is no longer held back.
            // deleteLater() keeps the window alive until control is back in the event loop, so
            // this call can finish and answer.
            m_preventClose = false;
            target.hide();
            target.deleteLater();
            return nullptr;
        }
        notImplemented(method);
    }

    static bool onTopLevelMessage(void *message, intptr_t *result, void *userData)
    {
        auto *plugin = static_cast<WindowManagerPlugin *>(userData);
        if (static_cast<QEvent *>(message)->type() != QEvent::Close || !plugin->m_preventClose) {
            return false;
        }
        // The application is told instead of the window closing; true with a zero result reports
        // the event as handled.
        plugin->sendEvent(platform::kWindowCloseEvent, Json::object());
        *result = 0;
        return true;
    }

    int m_delegate = 0;
    bool m_preventClose = false;
    bool m_skipTaskbar = false;
};

}  // namespace

void registerWindowManagerPlugin(NaviraPluginRegistrarRef registrar)
{
    ChannelPlugin::install(new WindowManagerPlugin(registrar));
}

}  // namespace navira::plugins
