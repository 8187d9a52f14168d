#pragma once

#include "foundation/platform/local_authentication.h"

#include <QCoroTask>

namespace navira {

// The platform's biometric check (Windows Hello) as the lock needs it: biometrics only, no
// platform error dialogs, pending while the application is in the background, marked a
// sensitive transaction. Every failure of the plug-in is a plain "no".
class LocalBiometricAuthenticator
{
public:
    explicit LocalBiometricAuthenticator(platform::PlatformChannels &channels);
    virtual ~LocalBiometricAuthenticator() = default;

    // The device supports the check and biometrics can be checked now.
    QCoro::Task<bool> isAvailable();
    // Shows the prompt; true only when the platform accepted the user.
    QCoro::Task<bool> authenticate();

private:
    platform::LocalAuthentication m_platform;
};

}  // namespace navira
