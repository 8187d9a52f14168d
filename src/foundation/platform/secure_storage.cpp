/*
 * Sends each storage operation as one call on the secure storage channel and checks the reply only
 * where there is a result to return. The arguments are built in a named object before each await,
 * because g++ 12 miscompiles braced JSON lists inside co_await operands.
 */
#include "foundation/platform/secure_storage.h"

#include "foundation/platform/channel_names.h"
#include "foundation/platform/reply_checks.h"

namespace navira::platform {

QCoro::Task<std::optional<std::string>> SecureStorage::read(std::string key)
{
    Json arguments = Json{{"key", std::move(key)}};
    const Json reply
        = co_await m_channels.invoke(kSecureStorageChannel, "read", std::move(arguments));
    // A null reply means there is no such key; a stored "" is returned as an empty value.
    co_return replies::toOptionalString(reply, "secure storage read");
}

QCoro::Task<> SecureStorage::write(std::string key, std::string value)
{
    Json arguments = Json{{"key", std::move(key)}, {"value", std::move(value)}};
    // The reply is dropped: completing without an exception is the sign of success.
    co_await m_channels.invoke(kSecureStorageChannel, "write", std::move(arguments));
}

QCoro::Task<> SecureStorage::remove(std::string key)
{
    Json arguments = Json{{"key", std::move(key)}};
    co_await m_channels.invoke(kSecureStorageChannel, "delete", std::move(arguments));
}

QCoro::Task<bool> SecureStorage::containsKey(std::string key)
{
    Json arguments = Json{{"key", std::move(key)}};
    const Json reply
        = co_await m_channels.invoke(kSecureStorageChannel, "containsKey", std::move(arguments));
    co_return replies::toBool(reply, "secure storage containsKey");
}

}  // namespace navira::platform
