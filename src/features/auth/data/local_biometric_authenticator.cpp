/*
 * Turns the platform's availability check and biometric prompt into plain yes-or-no answers, so a
 * caller that awaits either one needs no error handling around it.
 */
#include "features/auth/data/local_biometric_authenticator.h"

#include "features/auth/auth_texts.h"

namespace navira {

LocalBiometricAuthenticator::LocalBiometricAuthenticator(platform::PlatformChannels &channels)
    : m_platform(channels)
{}

QCoro::Task<bool> LocalBiometricAuthenticator::isAvailable()
{
    try {
        const bool available = co_await m_platform.isAvailable();
        co_return available;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> LocalBiometricAuthenticator::authenticate()
{
    platform::AuthenticationOptions options;
    options.biometricOnly = true;
    options.useErrorDialogs = false;
    options.stickyAuth = true;
    options.sensitiveTransaction = true;
    try {
        // The call is awaited inside the try, so an exception raised while the prompt is open ends
        // as false too.
        const bool accepted = co_await m_platform.authenticate(
            QString::fromUtf8(auth_texts::kBiometricReason), options);
        co_return accepted;
    } catch (...) {
        co_return false;
    }
}

}  // namespace navira
