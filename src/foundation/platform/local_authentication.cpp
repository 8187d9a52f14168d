/*
 * Forwards biometric questions to the local authentication channel and accepts only a JSON boolean
 * as the answer. A false result is thus the plug-in's own answer, while an absent plug-in or a
 * reply of another kind arrives as a PlatformError, which callers must handle separately.
 */
#include "foundation/platform/local_authentication.h"

#include "foundation/platform/channel_names.h"
#include "foundation/platform/reply_checks.h"

namespace navira::platform {

QCoro::Task<bool> LocalAuthentication::isDeviceSupported()
{
    const Json reply = co_await m_channels.invoke(kLocalAuthenticationChannel, "isDeviceSupported");
    co_return replies::toBool(reply, "local authentication isDeviceSupported");
}

QCoro::Task<bool> LocalAuthentication::canCheckBiometrics()
{
    const Json reply
        = co_await m_channels.invoke(kLocalAuthenticationChannel, "canCheckBiometrics");
    co_return replies::toBool(reply, "local authentication canCheckBiometrics");
}

QCoro::Task<bool> LocalAuthentication::isAvailable()
{
    // Awaited into named values: g++ 12 leaks the frame of a task awaited inside a condition.
    const bool supported = co_await isDeviceSupported();
    // An unsupported device settles the answer, so canCheckBiometrics is not called and cannot
    // turn the result into an error.
    if (!supported) {
        co_return false;
    }
    const bool canCheck = co_await canCheckBiometrics();
    co_return canCheck;
}

QCoro::Task<bool> LocalAuthentication::authenticate(QString reason, AuthenticationOptions options)
{
    // Built before the await: g++ 12 miscompiles braced JSON lists inside co_await operands.
    Json arguments = Json::object();
    // All four options are sent, defaults included, so the request does not lean on any defaults
    // of the plug-in.
    arguments["localizedReason"] = reason.toStdString();
    arguments["biometricOnly"] = options.biometricOnly;
    arguments["useErrorDialogs"] = options.useErrorDialogs;
    arguments["stickyAuth"] = options.stickyAuth;
    arguments["sensitiveTransaction"] = options.sensitiveTransaction;
    const Json reply = co_await m_channels.invoke(
        kLocalAuthenticationChannel, "authenticate", std::move(arguments));
    co_return replies::toBool(reply, "local authentication authenticate");
}

}  // namespace navira::platform
