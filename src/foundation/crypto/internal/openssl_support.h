#pragma once

#include <QByteArrayView>

#include <openssl/evp.h>

#include <memory>

// Shared by the module's sources only; no public header includes it, so OpenSSL types stay out
// of every caller's build.
namespace navira::crypto::detail {

struct CipherCtxFree
{
    void operator()(EVP_CIPHER_CTX *ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
struct MdCtxFree
{
    void operator()(EVP_MD_CTX *ctx) const noexcept { EVP_MD_CTX_free(ctx); }
};
struct PkeyFree
{
    void operator()(EVP_PKEY *key) const noexcept { EVP_PKEY_free(key); }
};

using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Some OpenSSL calls treat a null pointer as "no input" or "keep the previous key" even with a
// zero length, so empty views are passed as a pointer to a real (unused) byte.
const unsigned char *bytesOf(QByteArrayView bytes) noexcept;
unsigned char *writableBytesOf(QByteArray &bytes);

// Throws CryptoError naming the failed operation and OpenSSL's first queued reason, and
// empties the error queue so the next caller starts clean.
[[noreturn]] void throwLibraryFailure(const char *operation);

// Several OpenSSL entry points take int lengths; larger inputs are refused rather than cut.
int intLength(qsizetype length, const char *what);

}  // namespace navira::crypto::detail
