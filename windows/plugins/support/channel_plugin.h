#pragma once

#include "engine/navira_engine.h"

#include <windows.h>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace navira::plugins {

using Json = nlohmann::ordered_json;

// Error codes every channel may answer with, as the application knows them.
inline constexpr const char *kErrorNotImplemented = "not_implemented";
inline constexpr const char *kErrorInvalidArgument = "invalid_argument";

// A failure answered to the application as an error reply with this code.
class PluginError : public std::runtime_error
{
public:
    PluginError(std::string code, const std::string &message)
        : std::runtime_error(message), m_code(std::move(code))
    {}
    const std::string &code() const { return m_code; }

private:
    std::string m_code;
};

// Base of a Windows plug-in that answers one channel through the engine's C interface. A
// subclass answers in Handle and throws PluginError; the base turns the outcome into the C
// reply, so that no exception crosses the interface. Installed plug-ins belong to their
// registrar and are deleted when the engine is released.
class ChannelPlugin
{
public:
    ChannelPlugin(NaviraPluginRegistrarRef registrar, const char *channel);
    virtual ~ChannelPlugin();
    ChannelPlugin(const ChannelPlugin &) = delete;
    ChannelPlugin &operator=(const ChannelPlugin &) = delete;

    // Hands the plug-in to its registrar, which deletes it with the engine.
    static void Install(ChannelPlugin *plugin);

protected:
    virtual Json Handle(const std::string &method, const Json &arguments) = 0;

    void SendEvent(const char *event, const Json &payload);
    // The top-level window that holds the engine's view; null when there is none.
    HWND TopLevelWindow() const;
    NaviraPluginRegistrarRef Registrar() const { return m_registrar; }
    [[noreturn]] void NotImplemented(const std::string &method) const;

private:
    static void OnCall(NaviraMethodCallRef call, void *userData);

    NaviraPluginRegistrarRef m_registrar;
    std::string m_channel;
};

// Argument readers: a missing or mistyped argument is kErrorInvalidArgument.
std::string StringArgument(const Json &arguments, const char *key);
bool BoolArgument(const Json &arguments, const char *key);
int IntArgument(const Json &arguments, const char *key);

}  // namespace navira::plugins
