#include "foundation/platform/channel_names.h"
#include "plugins/plugin_entry_points.h"
#include "plugins/support/channel_plugin.h"

namespace navira::plugins {

namespace {

// Windows Hello cannot be built here (its runtime interfaces are not part of the cross
// compiler's headers), so the check reports itself unavailable, as on Linux.
class LocalAuthenticationPlugin : public ChannelPlugin
{
public:
    explicit LocalAuthenticationPlugin(NaviraPluginRegistrarRef registrar)
        : ChannelPlugin(registrar, platform::kLocalAuthenticationChannel)
    {}

protected:
    Json Handle(const std::string &method, const Json &) override
    {
        if (method == "isDeviceSupported" || method == "canCheckBiometrics") {
            return false;
        }
        if (method == "authenticate") {
            throw PluginError("not_available", "there is no biometric check on this workstation");
        }
        NotImplemented(method);
    }
};

}  // namespace

}  // namespace navira::plugins

void NaviraLocalAuthenticationPluginRegister(NaviraPluginRegistrarRef registrar)
{
    using navira::plugins::ChannelPlugin;
    ChannelPlugin::Install(new navira::plugins::LocalAuthenticationPlugin(registrar));
}
