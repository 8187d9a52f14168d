/*
 * Serves the secure storage channel: handle() picks the branch by method name, takes the key from
 * the arguments and leaves the work to one SecureStorageFile held for the plug-in's lifetime. No
 * branch awaits, so a call is done with the file before it answers.
 */
#include "foundation/platform/channel_names.h"
#include "plugins/linux/channel_plugin.h"
#include "plugins/linux/linux_plugins.h"
#include "plugins/linux/secure_storage_file.h"

#include <QStandardPaths>

namespace navira::plugins {

namespace {

class SecureStoragePlugin : public ChannelPlugin
{
public:
    SecureStoragePlugin(NaviraPluginRegistrarRef registrar, QString folder)
        : ChannelPlugin(registrar, platform::kSecureStorageChannel), m_file(std::move(folder))
    {}

protected:
    QCoro::Task<Json> handle(std::string method, Json arguments) override
    {
        if (method == "read") {
            const auto value = m_file.read(stringArgument(arguments, "key"));
            // A key without a value answers null, not an error.
            co_return value ? Json(*value) : Json(nullptr);
        }
        if (method == "write") {
            m_file.write(stringArgument(arguments, "key"), stringArgument(arguments, "value"));
            co_return Json();
        }
        if (method == "delete") {
            m_file.remove(stringArgument(arguments, "key"));
            co_return Json();
        }
        if (method == "containsKey") {
            co_return Json(m_file.containsKey(stringArgument(arguments, "key")));
        }
        notImplemented(method);
    }

private:
    SecureStorageFile m_file;
};

}  // namespace

void registerSecureStoragePlugin(NaviraPluginRegistrarRef registrar)
{
    // AppDataLocation is built from the organisation and application names, so both must be set
    // before this runs.
    ChannelPlugin::install(new SecureStoragePlugin(
        registrar, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
}

}  // namespace navira::plugins
