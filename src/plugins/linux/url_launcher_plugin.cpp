#include "foundation/platform/channel_names.h"
#include "plugins/linux/channel_plugin.h"
#include "plugins/linux/linux_plugins.h"

#include <QDesktopServices>
#include <QUrl>

namespace navira::plugins {

namespace {

// Only web addresses go to the system: a file, script or custom-scheme address would run
// whatever handler the system has for it.
class UrlLauncherPlugin : public ChannelPlugin
{
public:
    explicit UrlLauncherPlugin(NaviraPluginRegistrarRef registrar)
        : ChannelPlugin(registrar, platform::kUrlLauncherChannel)
    {}

protected:
    QCoro::Task<json> handle(std::string method, json arguments) override
    {
        if (method != "launch") {
            notImplemented(method);
        }
        const QUrl url(QString::fromStdString(stringArgument(arguments, "url")), QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty()
            || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
            throw platform::PlatformError(platform::kErrorInvalidArgument,
                                          "only http and https addresses are opened");
        }
        co_return json(QDesktopServices::openUrl(url));
    }
};

}  // namespace

void registerUrlLauncherPlugin(NaviraPluginRegistrarRef registrar)
{
    ChannelPlugin::install(new UrlLauncherPlugin(registrar));
}

}  // namespace navira::plugins
