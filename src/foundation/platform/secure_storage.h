#pragma once

#include "foundation/platform/platform_channels.h"

#include <optional>
#include <string>

namespace navira::platform {

// Text values by key in the platform's secret store. Every operation is one asynchronous call;
// failures of the store reach the caller as PlatformError. The object must outlive its calls.
class SecureStorage
{
public:
    explicit SecureStorage(PlatformChannels &channels) : m_channels(channels) {}

    // The value, or nothing when the key is absent.
    QCoro::Task<std::optional<std::string>> read(std::string key);
    // Replaces any earlier value.
    QCoro::Task<> write(std::string key, std::string value);
    // No error when the key is absent.
    QCoro::Task<> remove(std::string key);
    QCoro::Task<bool> containsKey(std::string key);

private:
    PlatformChannels &m_channels;
};

}  // namespace navira::platform
