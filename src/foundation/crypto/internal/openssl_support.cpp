/*
 * Adapts Qt byte arrays and lengths to what OpenSSL's C calls expect, and turns their failures
 * into exceptions.
 */
#include "foundation/crypto/internal/openssl_support.h"

#include "foundation/crypto/crypto_error.h"

#include <QByteArray>

#include <openssl/err.h>

#include <climits>
#include <stdexcept>
#include <string>

namespace navira::crypto::detail {

const unsigned char *bytesOf(QByteArrayView bytes) noexcept
{
    static const unsigned char kNoBytes = 0;
    return bytes.isEmpty() ? &kNoBytes : reinterpret_cast<const unsigned char *>(bytes.data());
}

unsigned char *writableBytesOf(QByteArray &bytes)
{
    // Shared by all callers, so it may only be passed along with a zero length and never written
    // to.
    static unsigned char kNoBytesOut = 0;
    return bytes.isEmpty() ? &kNoBytesOut : reinterpret_cast<unsigned char *>(bytes.data());
}

void throwLibraryFailure(const char *operation)
{
    std::string message = std::string(operation) + " failed";
    // Takes the oldest queued error; with an empty queue the message simply ends in "failed".
    if (const unsigned long code = ERR_get_error(); code != 0) {
        char reason[256] = {};
        ERR_error_string_n(code, reason, sizeof reason);
        message += ": ";
        message += reason;
    }
    ERR_clear_error();
    throw CryptoError(message);
}

int intLength(qsizetype length, const char *what)
{
    // Checked before the cast, which could not represent a length above INT_MAX.
    if (length < 0 || length > INT_MAX)
        throw std::invalid_argument(std::string(what) + " is too long");
    return static_cast<int>(length);
}

}  // namespace navira::crypto::detail
