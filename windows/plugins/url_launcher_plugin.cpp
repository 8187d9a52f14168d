/*
 * Serves the one method "launch", which opens an address or a print page with the program Windows
 * associates with it. Handle first picks a target, either the given URL or a local launcher file,
 * and throws before anything is opened when neither check accepts it. The registration function at
 * the end installs the plug-in on its channel.
 */
#include "common/text_conversion.h"
#include "foundation/platform/channel_names.h"
#include "plugins/plugin_entry_points.h"
#include "plugins/support/channel_plugin.h"
#include "plugins/support/dialog_inputs.h"
#include "plugins/support/support_folder.h"

#include <shellapi.h>

namespace navira::plugins {

namespace {

class UrlLauncherPlugin : public ChannelPlugin
{
public:
    explicit UrlLauncherPlugin(NaviraPluginRegistrarRef registrar)
        : ChannelPlugin(registrar, platform::kUrlLauncherChannel)
    {}

protected:
    Json Handle(const std::string &method, const Json &arguments) override
    {
        if (method != "launch") {
            NotImplemented(method);
        }
        const std::string url = StringArgument(arguments, "url");
        std::wstring target;
        if (IsLaunchableUrl(url)) {
            target = host::Utf8ToUtf16(url);
        } else if (const auto launcher = PrintLauncherPath(url, ApplicationSupportFolder())) {
            // The print service hands the browser a launcher page of its own jobs folder: the
            // file checked is the one opened.
            target = *launcher;
        } else {
            throw PluginError(kErrorInvalidArgument,
                              "only http and https addresses and print pages are opened");
        }
        // The shell chooses the program. A failure, such as no associated program, comes back as a
        // value of 32 or less, so 31 gives false and 42 gives true.
        const auto result = reinterpret_cast<INT_PTR>(
            ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        // ShellExecuteW reports success with a value above 32.
        return result > 32;
    }
};

}  // namespace

}  // namespace navira::plugins

void NaviraUrlLauncherPluginRegister(NaviraPluginRegistrarRef registrar)
{
    using navira::plugins::ChannelPlugin;
    ChannelPlugin::Install(new navira::plugins::UrlLauncherPlugin(registrar));
}
