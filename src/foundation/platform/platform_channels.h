#pragma once

#include "foundation/json/json.h"
#include "foundation/platform/platform_error.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace navira::platform {

// The messenger between the application and the plug-ins: a call names a channel and a method,
// carries JSON arguments and completes later with a JSON reply or a PlatformError. Plug-ins
// also send events (connectivity changes, close requests) that listeners of a channel receive.
// Everything runs on the UI thread.
class PlatformChannels
{
public:
    // A plug-in's answer to one call. Arguments come by value: the handler is a coroutine and
    // must not hold references into the caller's frame.
    using MethodHandler = std::function<QCoro::Task<Json>(std::string method, Json arguments)>;
    using EventListener = std::function<void(const std::string &event, const Json &payload)>;
    using ListenerId = std::uint64_t;

    PlatformChannels() = default;
    PlatformChannels(const PlatformChannels &) = delete;
    PlatformChannels &operator=(const PlatformChannels &) = delete;

    // Replaces any earlier handler of the channel.
    void setMethodHandler(const std::string &channel, MethodHandler handler);
    void removeMethodHandler(const std::string &channel);
    bool hasMethodHandler(const std::string &channel) const;

    // Fails with kErrorUnavailable when no plug-in answers on the channel, and with whatever
    // error the plug-in gives (kErrorNotImplemented for a method it does not know).
    QCoro::Task<Json> invoke(std::string channel,
                             std::string method,
                             Json arguments = Json::object());

    void sendEvent(const std::string &channel, const std::string &event, const Json &payload);
    ListenerId addEventListener(const std::string &channel, EventListener listener);
    void removeEventListener(ListenerId id);

private:
    struct Listener
    {
        std::string channel;
        EventListener callback;
    };

    std::map<std::string, MethodHandler> m_handlers;
    std::map<ListenerId, Listener> m_listeners;
    ListenerId m_nextListenerId = 1;
};

// For plug-in handlers: the answer to a method the channel does not have.
[[noreturn]] void throwNotImplemented(const std::string &channel, const std::string &method);

}  // namespace navira::platform
