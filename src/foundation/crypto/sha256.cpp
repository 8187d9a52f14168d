/*
 * Computes SHA-256 digests and HMACs through OpenSSL, each returned as 32 raw bytes. The one-shot
 * functions keep nothing between calls, while the hasher owns one EVP context from construction to
 * destruction: pieces go in through add() in order, then finish() closes the digest. An OpenSSL
 * failure or a result of another length goes to detail::throwLibraryFailure.
 */
#include "foundation/crypto/sha256.h"

#include "foundation/crypto/internal/openssl_support.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace navira::crypto {

QByteArray sha256(QByteArrayView data)
{
    // Left uninitialized because OpenSSL overwrites all 32 bytes; the length check guards that
    // before the buffer is returned.
    QByteArray digest(kSha256Size, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(detail::bytesOf(data),
                   size_t(data.size()),
                   detail::writableBytesOf(digest),
                   &length,
                   EVP_sha256(),
                   nullptr)
            != 1
        || length != kSha256Size)
        detail::throwLibraryFailure("SHA-256");
    return digest;
}

Sha256::Sha256() : m_context(EVP_MD_CTX_new())
{
    if (!m_context
        || EVP_DigestInit_ex(static_cast<EVP_MD_CTX *>(m_context), EVP_sha256(), nullptr) != 1) {
        // The destructor does not run when a constructor throws, so the context is freed here;
        // EVP_MD_CTX_free accepts the null of a failed allocation.
        EVP_MD_CTX_free(static_cast<EVP_MD_CTX *>(m_context));
        detail::throwLibraryFailure("SHA-256");
    }
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX *>(m_context));
}

void Sha256::add(QByteArrayView data)
{
    if (EVP_DigestUpdate(
            static_cast<EVP_MD_CTX *>(m_context), detail::bytesOf(data), size_t(data.size()))
        != 1)
        detail::throwLibraryFailure("SHA-256");
}

QByteArray Sha256::finish()
{
    QByteArray digest(kSha256Size, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(
            static_cast<EVP_MD_CTX *>(m_context), detail::writableBytesOf(digest), &length)
            != 1
        || length != kSha256Size)
        detail::throwLibraryFailure("SHA-256");
    return digest;
}

QByteArray hmacSha256(QByteArrayView key, QByteArrayView message)
{
    QByteArray mac(kSha256Size, Qt::Uninitialized);
    unsigned int length = 0;
    // HMAC takes the key length as an int but the message length as a size_t, so only the key's
    // size needs narrowing.
    if (!HMAC(EVP_sha256(),
              detail::bytesOf(key),
              detail::intLength(key.size(), "HMAC key"),
              detail::bytesOf(message),
              size_t(message.size()),
              detail::writableBytesOf(mac),
              &length)
        || length != kSha256Size)
        detail::throwLibraryFailure("HMAC-SHA256");
    return mac;
}

}  // namespace navira::crypto
