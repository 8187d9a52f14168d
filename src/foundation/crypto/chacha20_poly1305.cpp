/*
 * Seals and opens byte arrays with ChaCha20-Poly1305 through OpenSSL's EVP cipher interface. Both
 * directions follow one sequence: check the sizes, set up a context, feed the associated data, run
 * the text through, finalise. Sealing reads the tag out after finalising, while opening hands the
 * expected tag in beforehand so that finalising can compare it. Each call makes its own context,
 * whose smart pointer frees it on return and on a throw, so no state passes from one call to the
 * next.
 */
#include "foundation/crypto/chacha20_poly1305.h"

#include "foundation/crypto/crypto_error.h"
#include "foundation/crypto/internal/openssl_support.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

namespace navira::crypto {

namespace {

// Large documents go through OpenSSL's int-sized update calls in pieces.
constexpr qsizetype kAeadChunk = qsizetype(1) << 30;

// The EVP set-up takes bare pointers without lengths, so a short key or nonce would be read past
// its end. This has to run before startAead.
void requireAeadKeyAndNonce(QByteArrayView key, QByteArrayView nonce)
{
    if (key.size() != kChaCha20Poly1305KeySize)
        throw std::invalid_argument("ChaCha20-Poly1305 key must be 32 bytes");
    if (nonce.size() != kChaCha20Poly1305NonceSize)
        throw std::invalid_argument("ChaCha20-Poly1305 nonce must be 12 bytes");
}

// Set-up takes two init calls: the first fixes cipher and direction, so that the nonce length can
// be set before the second brings in the nonce itself.
detail::CipherCtxPtr startAead(QByteArrayView key, QByteArrayView nonce, bool encrypt)
{
    detail::CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        detail::throwLibraryFailure("EVP_CIPHER_CTX_new");
    const int enc = encrypt ? 1 : 0;
    if (EVP_CipherInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, nullptr, nullptr, enc) != 1)
        detail::throwLibraryFailure("ChaCha20-Poly1305 initialisation");
    // Twelve bytes is the library's default today; saying so keeps a changed default harmless.
    const int nonceSize = int(kChaCha20Poly1305NonceSize);
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_IVLEN, nonceSize, nullptr) != 1)
        detail::throwLibraryFailure("ChaCha20-Poly1305 nonce size");
    const unsigned char *keyBytes = detail::bytesOf(key);
    const unsigned char *nonceBytes = detail::bytesOf(nonce);
    // The null cipher argument keeps the one chosen above.
    if (EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, keyBytes, nonceBytes, enc) != 1)
        detail::throwLibraryFailure("ChaCha20-Poly1305 key set-up");
    return ctx;
}

// Must run before runCipher, as the associated data comes ahead of the text in the tag
// computation. Empty data makes no update call.
void feedAssociatedData(EVP_CIPHER_CTX *ctx, QByteArrayView associatedData)
{
    for (qsizetype at = 0; at < associatedData.size(); at += kAeadChunk) {
        // With 2^30 + 5 bytes the pieces are 2^30 bytes at offset 0 and 5 bytes at offset 2^30.
        // The split does not affect the tag.
        const QByteArrayView piece
            = associatedData.sliced(at, std::min(kAeadChunk, associatedData.size() - at));
        int written = 0;
        // The null output pointer is what marks these bytes as associated data, which is
        // authenticated but not encrypted.
        if (EVP_CipherUpdate(ctx, nullptr, &written, detail::bytesOf(piece), int(piece.size()))
            != 1)
            detail::throwLibraryFailure("ChaCha20-Poly1305 associated data");
    }
}

// ChaCha20 is a stream cipher: every input byte yields one output byte in the same call.
void runCipher(EVP_CIPHER_CTX *ctx, QByteArrayView input, QByteArray &output)
{
    // Sized before the pointer is taken, since resizing may move the buffer.
    output.resize(input.size());
    unsigned char *out = detail::writableBytesOf(output);
    for (qsizetype at = 0; at < input.size(); at += kAeadChunk) {
        const QByteArrayView piece = input.sliced(at, std::min(kAeadChunk, input.size() - at));
        int written = 0;
        // A short write would leave a gap, because the next piece is placed at the input's offset.
        if (EVP_CipherUpdate(ctx, out + at, &written, detail::bytesOf(piece), int(piece.size()))
                != 1
            || written != piece.size())
            detail::throwLibraryFailure("ChaCha20-Poly1305 update");
    }
}

}  // namespace

SealedBytes chacha20Poly1305Seal(QByteArrayView key,
                                 QByteArrayView nonce,
                                 QByteArrayView plaintext,
                                 QByteArrayView associatedData)
{
    requireAeadKeyAndNonce(key, nonce);
    detail::CipherCtxPtr ctx = startAead(key, nonce, true);
    feedAssociatedData(ctx.get(), associatedData);

    SealedBytes sealed;
    runCipher(ctx.get(), plaintext, sealed.ciphertext);

    unsigned char tail[EVP_MAX_BLOCK_LENGTH];
    int tailLength = 0;
    // No output is held back by a stream cipher, so a non-empty tail would mean ciphertext missing
    // from the result and counts as a failure.
    if (EVP_CipherFinal_ex(ctx.get(), tail, &tailLength) != 1 || tailLength != 0)
        detail::throwLibraryFailure("ChaCha20-Poly1305 finalisation");

    sealed.tag.resize(kChaCha20Poly1305TagSize);
    // The tag exists only once finalising has succeeded, so this cannot move up.
    if (EVP_CIPHER_CTX_ctrl(
            ctx.get(), EVP_CTRL_AEAD_GET_TAG, int(kChaCha20Poly1305TagSize), sealed.tag.data())
        != 1)
        detail::throwLibraryFailure("ChaCha20-Poly1305 tag");
    return sealed;
}

QByteArray chacha20Poly1305Open(QByteArrayView key,
                                QByteArrayView nonce,
                                QByteArrayView ciphertext,
                                QByteArrayView tag,
                                QByteArrayView associatedData)
{
    requireAeadKeyAndNonce(key, nonce);
    // Unlike a wrong key or nonce size, this is reported as failed authentication, since the tag
    // is part of the received data. The check also guarantees the 16 bytes that the control call
    // below reads.
    if (tag.size() != kChaCha20Poly1305TagSize)
        throw AuthenticationFailed();

    detail::CipherCtxPtr ctx = startAead(key, nonce, false);
    // The control call takes a non-const pointer but only copies the tag in.
    QByteArray expectedTag = tag.toByteArray();
    if (EVP_CIPHER_CTX_ctrl(
            ctx.get(), EVP_CTRL_AEAD_SET_TAG, int(kChaCha20Poly1305TagSize), expectedTag.data())
        != 1)
        detail::throwLibraryFailure("ChaCha20-Poly1305 tag");
    feedAssociatedData(ctx.get(), associatedData);

    QByteArray plaintext;
    runCipher(ctx.get(), ciphertext, plaintext);

    unsigned char tail[EVP_MAX_BLOCK_LENGTH];
    int tailLength = 0;
    // Finalising compares the computed tag with the one set earlier; until it succeeds, plaintext
    // is unverified and must not leave this function.
    if (EVP_CipherFinal_ex(ctx.get(), tail, &tailLength) != 1) {
        // The decrypted bytes exist in memory before the tag is checked; leave nothing of
        // them behind.
        OPENSSL_cleanse(plaintext.data(), size_t(plaintext.size()));
        // Drops whatever the failed check queued, so that a later throwLibraryFailure on this
        // thread does not report it as its own reason.
        ERR_clear_error();
        throw AuthenticationFailed();
    }
    return plaintext;
}

QByteArray chacha20Poly1305OpenCombined(QByteArrayView key,
                                        QByteArrayView nonce,
                                        QByteArrayView sealed,
                                        QByteArrayView associatedData)
{
    // Repeated in chacha20Poly1305Open, but needed first here so that a wrong key size is reported
    // as such even when the sealed input is too short.
    requireAeadKeyAndNonce(key, nonce);
    if (sealed.size() < kChaCha20Poly1305TagSize)
        throw AuthenticationFailed();
    // 40 sealed bytes split into 24 of ciphertext and a 16-byte tag. Exactly 16 bytes mean an
    // empty ciphertext, whose tag is still checked.
    const qsizetype split = sealed.size() - kChaCha20Poly1305TagSize;
    return chacha20Poly1305Open(
        key, nonce, sealed.first(split), sealed.sliced(split), associatedData);
}

}  // namespace navira::crypto
