/*
 * Derives key bytes from a password and salt with a single OpenSSL call, after checking the
 * numbers that the call depends on.
 */
#include "foundation/crypto/pbkdf2.h"

#include "foundation/crypto/internal/openssl_support.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace navira::crypto {

QByteArray pbkdf2HmacSha256(QByteArrayView password,
                            QByteArrayView salt,
                            int iterations,
                            qsizetype outputLength)
{
    if (iterations < 1)
        throw std::invalid_argument("PBKDF2 needs at least one iteration");
    if (outputLength < 1)
        throw std::invalid_argument("PBKDF2 output length must be at least one byte");

    // Left uninitialised because the bytes are returned only after OpenSSL has filled them; a
    // failure throws first. Password, salt and output lengths beyond INT_MAX end in
    // std::invalid_argument from intLength, while an empty password or salt is passed as a valid
    // pointer with length 0.
    QByteArray derived(outputLength, Qt::Uninitialized);
    // A password length of -1 would make OpenSSL measure a C string; lengths are always given.
    if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char *>(detail::bytesOf(password)),
                          detail::intLength(password.size(), "PBKDF2 password"),
                          detail::bytesOf(salt),
                          detail::intLength(salt.size(), "PBKDF2 salt"),
                          iterations,
                          EVP_sha256(),
                          detail::intLength(outputLength, "PBKDF2 output"),
                          detail::writableBytesOf(derived))
        != 1)
        detail::throwLibraryFailure("PBKDF2-HMAC-SHA256");
    return derived;
}

}  // namespace navira::crypto
