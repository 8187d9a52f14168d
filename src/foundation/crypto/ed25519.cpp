/*
 * Checks an Ed25519 signature with OpenSSL in a single call, folding every kind of failure into
 * false.
 */
#include "foundation/crypto/ed25519.h"

#include "foundation/crypto/internal/openssl_support.h"

#include <openssl/err.h>
#include <openssl/evp.h>

namespace navira::crypto {

bool ed25519Verify(QByteArrayView publicKey,
                   QByteArrayView message,
                   QByteArrayView signature) noexcept
{
    if (publicKey.size() != kEd25519PublicKeySize || signature.size() != kEd25519SignatureSize)
        return false;

    // Starts out false and changes only when the verify call returns exactly 1; a mismatch and an
    // internal error both give other values.
    bool verified = false;
    detail::PkeyPtr key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, detail::bytesOf(publicKey), size_t(publicKey.size())));
    detail::MdCtxPtr ctx(EVP_MD_CTX_new());
    // Ed25519 hashes internally, so no digest is named.
    if (key && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1) {
        verified = EVP_DigestVerify(ctx.get(),
                                    detail::bytesOf(signature),
                                    size_t(signature.size()),
                                    detail::bytesOf(message),
                                    size_t(message.size()))
                   == 1;
    }
    // Runs after success and failure alike, so a rejected key or signature leaves no queued error
    // for a later throwLibraryFailure to pick up.
    ERR_clear_error();
    return verified;
}

}  // namespace navira::crypto
