/*
 * Answers the local-authentication channel with fixed results, without asking the system anything
 * or keeping state.
 */
#include "foundation/platform/channel_names.h"
#include "plugins/linux/channel_plugin.h"
#include "plugins/linux/linux_plugins.h"

namespace navira::plugins {

namespace {

// Linux offers no biometric check to the desk: it reports the check as unavailable.
class LocalAuthenticationPlugin : public ChannelPlugin
{
public:
    explicit LocalAuthenticationPlugin(NaviraPluginRegistrarRef registrar)
        : ChannelPlugin(registrar, platform::kLocalAuthenticationChannel)
    {}

protected:
    QCoro::Task<Json> handle(std::string method, Json) override
    {
        // Plain false is a normal answer, so a caller that asks first sees no error.
        if (method == "isDeviceSupported" || method == "canCheckBiometrics") {
            co_return Json(false);
        }
        // Thrown rather than returned as false, so a missing check differs from a failed one; the
        // base passes the code and message on in its error reply.
        if (method == "authenticate") {
            throw platform::PlatformError("not_available",
                                          "there is no biometric check on this platform");
        }
        notImplemented(method);
    }
};

}  // namespace

void registerLocalAuthenticationPlugin(NaviraPluginRegistrarRef registrar)
{
    ChannelPlugin::install(new LocalAuthenticationPlugin(registrar));
}

}  // namespace navira::plugins
