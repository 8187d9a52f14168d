/*
 * Carries calls from a channel to the in-memory plug-ins: a registered handler records the call,
 * may yield to the event loop, then throws an injected failure or hands over to the subclass's
 * answer. The constructor registers the handler and the destructor removes it; in between,
 * setAvailable can take it away and put it back.
 */
#include "support/platform/fake_plugin.h"

#include <QCoro/QCoroTimer>

#include <chrono>

namespace navira::platform::testing {

FakePlugin::FakePlugin(PlatformChannels &channels, std::string channel)
    : m_channels(channels), m_channel(std::move(channel))
{
    registerHandler();
}

FakePlugin::~FakePlugin()
{
    // The handler holds a bare this, so it must be gone before the object is; the channels, held
    // by reference, must outlive the plug-in.
    m_channels.removeMethodHandler(m_channel);
}

void FakePlugin::registerHandler()
{
    m_channels.setMethodHandler(m_channel, [this](std::string method, Json arguments) {
        return handle(std::move(method), std::move(arguments));
    });
}

void FakePlugin::failNextCall(std::string code, std::string message)
{
    m_nextFailure = Failure{std::move(code), std::move(message)};
}

void FakePlugin::failAllCalls(std::string code, std::string message)
{
    m_allFailure = Failure{std::move(code), std::move(message)};
}

void FakePlugin::clearFailures()
{
    m_nextFailure.reset();
    m_allFailure.reset();
}

void FakePlugin::setAvailable(bool available)
{
    if (available) {
        registerHandler();
    } else {
        m_channels.removeMethodHandler(m_channel);
    }
}

void FakePlugin::sendEvent(const std::string &event, const Json &payload)
{
    m_channels.sendEvent(m_channel, event, payload);
}

std::string FakePlugin::stringArgument(const Json &arguments, const char *key)
{
    if (!arguments.is_object() || !arguments.contains(key) || !arguments.at(key).is_string()) {
        throw PlatformError(kErrorInvalidArgument, std::string("missing text argument ") + key);
    }
    return arguments.at(key).get<std::string>();
}

QCoro::Task<Json> FakePlugin::handle(std::string method, Json arguments)
{
    // Recorded ahead of the failure checks, so calls() also lists calls that fail.
    m_calls.push_back(RecordedCall{method, arguments});
    if (m_deferred) {
        // Even a zero sleep suspends; a failure injected meanwhile still hits this call.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    if (m_nextFailure) {
        const Failure failure = *m_nextFailure;
        m_nextFailure.reset();
        throw PlatformError(failure.code, failure.message);
    }
    if (m_allFailure) {
        throw PlatformError(m_allFailure->code, m_allFailure->message);
    }
    co_return answer(method, arguments);
}

}  // namespace navira::platform::testing
