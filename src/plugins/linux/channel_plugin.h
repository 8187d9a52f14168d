#pragma once

#include "engine/navira_engine.h"
#include "foundation/platform/platform_channels.h"

#include <QCoro/QCoroTask>

#include <string>

class QWidget;

namespace navira::plugins {

// Base of a plug-in that answers one channel through the engine's C interface. A subclass
// answers in `handle` (a coroutine) and fails with platform::PlatformError; the base turns
// the outcome into the C reply. Installed plug-ins belong to their registrar and are deleted
// when the engine is released.
class ChannelPlugin
{
public:
    ChannelPlugin(NaviraPluginRegistrarRef registrar, const char *channel);
    virtual ~ChannelPlugin();
    ChannelPlugin(const ChannelPlugin &) = delete;
    ChannelPlugin &operator=(const ChannelPlugin &) = delete;

    // Hands the plug-in to its registrar, which deletes it with the engine.
    static void install(ChannelPlugin *plugin);

protected:
    virtual QCoro::Task<Json> handle(std::string method, Json arguments) = 0;

    void sendEvent(const char *event, const Json &payload);
    // The top-level window of the engine's view; null once it was destroyed.
    QWidget *window() const;
    NaviraPluginRegistrarRef registrar() const { return m_registrar; }
    [[noreturn]] void notImplemented(const std::string &method) const;

private:
    static void onCall(NaviraMethodCallRef call, void *userData);
    QCoro::Task<> answer(NaviraMethodCallRef call);

    NaviraPluginRegistrarRef m_registrar;
    std::string m_channel;
};

// Argument readers: a missing or mistyped argument is platform::kErrorInvalidArgument.
std::string stringArgument(const Json &arguments, const char *key);
bool boolArgument(const Json &arguments, const char *key);
int intArgument(const Json &arguments, const char *key);

}  // namespace navira::plugins
