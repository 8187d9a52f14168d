/*
 * Describes the primary screen to the application: it copies Qt's values for the screen into a
 * platform::Display and replies with that as JSON.
 */
#include "foundation/platform/channel_names.h"
#include "foundation/platform/screen_retriever.h"
#include "plugins/linux/channel_plugin.h"
#include "plugins/linux/linux_plugins.h"

#include <QGuiApplication>
#include <QScreen>

namespace navira::plugins {

namespace {

class ScreenRetrieverPlugin : public ChannelPlugin
{
public:
    explicit ScreenRetrieverPlugin(NaviraPluginRegistrarRef registrar)
        : ChannelPlugin(registrar, platform::kScreenRetrieverChannel)
    {}

protected:
    QCoro::Task<Json> handle(std::string method, Json) override
    {
        if (method != "getPrimaryDisplay") {
            notImplemented(method);
        }
        const QScreen *screen = QGuiApplication::primaryScreen();
        // Qt gives null while there is no screen, which ends in an error reply.
        if (!screen) {
            throw platform::PlatformError("no_display", "there is no screen");
        }
        platform::Display display;
        display.id = screen->name();
        // An empty model falls back to the screen's name: model "" with name "HDMI-1" gives
        // "HDMI-1".
        display.name = screen->model().isEmpty() ? screen->name() : screen->model();
        display.geometry = screen->geometry();
        // The geometry less what the window manager reserves, such as a panel.
        display.workArea = screen->availableGeometry();
        display.scaleFactor = screen->devicePixelRatio();
        co_return platform::displayToJson(display);
    }
};

}  // namespace

void registerScreenRetrieverPlugin(NaviraPluginRegistrarRef registrar)
{
    ChannelPlugin::install(new ScreenRetrieverPlugin(registrar));
}

}  // namespace navira::plugins
