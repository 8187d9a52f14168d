/*
 * Answers one method, "launch": the address is parsed, checked, swapped for a local print page
 * where it names one, and given to openWebAddress. A refused address ends as an error, while an
 * opener that fails ends as a plain false.
 */
#include "foundation/platform/channel_names.h"
#include "plugins/linux/channel_plugin.h"
#include "plugins/linux/dialog_inputs.h"
#include "plugins/linux/linux_plugins.h"
#include "plugins/linux/web_address_opener.h"

#include <QStandardPaths>
#include <QUrl>

namespace navira::plugins {

namespace {

class UrlLauncherPlugin : public ChannelPlugin
{
public:
    explicit UrlLauncherPlugin(NaviraPluginRegistrarRef registrar)
        : ChannelPlugin(registrar, platform::kUrlLauncherChannel)
    {}

protected:
    QCoro::Task<Json> handle(std::string method, Json arguments) override
    {
        if (method != "launch") {
            notImplemented(method);
        }
        // StrictMode leaves a malformed address invalid instead of repairing it, so the check
        // below judges the text as it was sent.
        QUrl url(QString::fromStdString(stringArgument(arguments, "url")), QUrl::StrictMode);
        if (!isLaunchableUrl(url)) {
            // The print service hands the browser a launcher page of its own jobs folder.
            const std::optional<QString> launcher = printLauncherPath(
                url, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
            if (!launcher) {
                throw platform::PlatformError(
                    platform::kErrorInvalidArgument,
                    "only http and https addresses and print pages are opened");
            }
            // From here on url is a file address built from the path printLauncherPath returned,
            // not the caller's text.
            url = QUrl::fromLocalFile(*launcher);
        }
        const bool opened = co_await openWebAddress(url);
        co_return Json(opened);
    }
};

}  // namespace

void registerUrlLauncherPlugin(NaviraPluginRegistrarRef registrar)
{
    ChannelPlugin::install(new UrlLauncherPlugin(registrar));
}

}  // namespace navira::plugins
