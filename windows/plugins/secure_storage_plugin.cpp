/*
 * Answers key-value storage calls by passing their text arguments on to a single store file
 * object. The plug-in holds no values itself, and argument and storage failures leave Handle as
 * PluginError, which the base class turns into error replies.
 */
#include "foundation/platform/channel_names.h"
#include "plugins/plugin_entry_points.h"
#include "plugins/support/channel_plugin.h"
#include "plugins/support/protected_store_file.h"
#include "plugins/support/support_folder.h"

namespace navira::plugins {

namespace {

class SecureStoragePlugin : public ChannelPlugin
{
public:
    SecureStoragePlugin(NaviraPluginRegistrarRef registrar, std::wstring folder)
        : ChannelPlugin(registrar, platform::kSecureStorageChannel), m_file(std::move(folder))
    {}

protected:
    Json Handle(const std::string &method, const Json &arguments) override
    {
        if (method == "read") {
            const auto value = m_file.Read(StringArgument(arguments, "key"));
            // A missing key is answered with JSON null, which keeps it distinct from a stored
            // empty text.
            return value ? Json(*value) : Json(nullptr);
        }
        if (method == "write") {
            m_file.Write(StringArgument(arguments, "key"), StringArgument(arguments, "value"));
            return nullptr;
        }
        if (method == "delete") {
            // Removing a key that is not stored succeeds as well and gets the same null reply.
            m_file.Remove(StringArgument(arguments, "key"));
            return nullptr;
        }
        if (method == "containsKey") {
            return m_file.ContainsKey(StringArgument(arguments, "key"));
        }
        NotImplemented(method);
    }

private:
    ProtectedStoreFile m_file;
};

}  // namespace

}  // namespace navira::plugins

void NaviraSecureStoragePluginRegister(NaviraPluginRegistrarRef registrar)
{
    using navira::plugins::ChannelPlugin;
    // An empty folder path does not stop the registration; the storage calls then fail one by one
    // in RequireFolder.
    ChannelPlugin::Install(new navira::plugins::SecureStoragePlugin(
        registrar, navira::plugins::ApplicationSupportFolder()));
}
