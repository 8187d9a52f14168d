#pragma once

#include "foundation/platform/platform_channels.h"

#include <QString>

namespace navira::platform {

struct AuthenticationOptions
{
    bool biometricOnly = true;
    bool useErrorDialogs = false;
    // Keep the prompt pending while the application is in the background.
    bool stickyAuth = true;
    bool sensitiveTransaction = true;
};

// The platform's biometric check.
class LocalAuthentication
{
public:
    explicit LocalAuthentication(PlatformChannels &channels) : m_channels(channels) {}

    QCoro::Task<bool> isDeviceSupported();
    QCoro::Task<bool> canCheckBiometrics();
    // Both of the above.
    QCoro::Task<bool> isAvailable();
    // Shows the platform prompt with the reason text; the platform's answer.
    QCoro::Task<bool> authenticate(QString reason, AuthenticationOptions options = {});

private:
    PlatformChannels &m_channels;
};

}  // namespace navira::platform
