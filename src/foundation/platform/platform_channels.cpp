/*
 * Routes calls from the application to the one handler of a channel, and events from plug-ins to
 * the listeners of a channel. Calls complete asynchronously, while events run their listeners
 * before sendEvent returns. Handlers and listeners may change the two maps while they run, so
 * neither path holds on to a map entry during a call.
 */
#include "foundation/platform/platform_channels.h"

#include <vector>

namespace navira::platform {

void PlatformChannels::setMethodHandler(const std::string &channel, MethodHandler handler)
{
    m_handlers[channel] = std::move(handler);
}

void PlatformChannels::removeMethodHandler(const std::string &channel)
{
    m_handlers.erase(channel);
}

bool PlatformChannels::hasMethodHandler(const std::string &channel) const
{
    return m_handlers.contains(channel);
}

QCoro::Task<Json> PlatformChannels::invoke(std::string channel, std::string method, Json arguments)
{
    const auto found = m_handlers.find(channel);
    if (found == m_handlers.end()) {
        throw PlatformError(kErrorUnavailable, "no plug-in answers on channel " + channel);
    }
    // A copy: the plug-in may be removed while its answer is pending.
    const MethodHandler handler = found->second;
    // The copy stays in this coroutine's frame until the answer arrives; a handler that is a
    // coroutine lambda reads its captures from that function object even after it has suspended.
    co_return co_await handler(std::move(method), std::move(arguments));
}

void PlatformChannels::sendEvent(const std::string &channel,
                                 const std::string &event,
                                 const Json &payload)
{
    // Listeners may add or remove listeners while they run: deliver to a snapshot, skipping
    // any that were removed meanwhile.
    std::vector<ListenerId> ids;
    for (const auto &[id, listener] : m_listeners) {
        if (listener.channel == channel) {
            ids.push_back(id);
        }
    }
    // Ids rise with registration, so listeners run in the order they were added; one added during
    // the loop misses this event.
    for (const ListenerId id : ids) {
        const auto found = m_listeners.find(id);
        if (found != m_listeners.end()) {
            // Copied because a listener that removes itself would otherwise destroy the function
            // it is running in.
            const EventListener callback = found->second.callback;
            callback(event, payload);
        }
    }
}

PlatformChannels::ListenerId PlatformChannels::addEventListener(const std::string &channel,
                                                                EventListener listener)
{
    // Ids start at 1 and are not reused, so 0 matches no listener and a stale id cannot remove a
    // newer one.
    const ListenerId id = m_nextListenerId++;
    m_listeners.emplace(id, Listener{channel, std::move(listener)});
    return id;
}

void PlatformChannels::removeEventListener(ListenerId id)
{
    m_listeners.erase(id);
}

void throwNotImplemented(const std::string &channel, const std::string &method)
{
    throw PlatformError(kErrorNotImplemented, channel + " has no method " + method);
}

}  // namespace navira::platform
