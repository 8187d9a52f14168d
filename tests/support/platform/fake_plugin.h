#pragma once

#include "foundation/platform/platform_channels.h"

#include <optional>
#include <string>
#include <vector>

namespace navira::platform::testing {

struct RecordedCall
{
    std::string method;
    Json arguments;
};

// Base of the in-memory plug-ins: records every call, and fails calls on request.
class FakePlugin
{
public:
    FakePlugin(PlatformChannels &channels, std::string channel);
    virtual ~FakePlugin();
    FakePlugin(const FakePlugin &) = delete;
    FakePlugin &operator=(const FakePlugin &) = delete;

    // The next call (only) fails with this error.
    void failNextCall(std::string code, std::string message = "injected failure");
    // Every call fails with this error until clearFailures.
    void failAllCalls(std::string code, std::string message = "injected failure");
    void clearFailures();
    // An unavailable plug-in is not registered: calls fail with kErrorUnavailable.
    void setAvailable(bool available);
    // Answers after a turn of the event loop instead of at once.
    void setDeferredReplies(bool deferred) { m_deferred = deferred; }

    const std::vector<RecordedCall> &calls() const { return m_calls; }
    const std::string &channel() const { return m_channel; }

protected:
    // Unknown methods: throwNotImplemented(channel(), method).
    virtual Json answer(const std::string &method, const Json &arguments) = 0;
    void sendEvent(const std::string &event, const Json &payload);
    static std::string stringArgument(const Json &arguments, const char *key);

private:
    struct Failure
    {
        std::string code;
        std::string message;
    };

    QCoro::Task<Json> handle(std::string method, Json arguments);
    void registerHandler();

    PlatformChannels &m_channels;
    std::string m_channel;
    std::vector<RecordedCall> m_calls;
    std::optional<Failure> m_nextFailure;
    std::optional<Failure> m_allFailure;
    bool m_deferred = false;
};

}  // namespace navira::platform::testing
