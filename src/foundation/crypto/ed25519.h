#pragma once

#include <QByteArrayView>
#include <QtGlobal>

namespace navira::crypto {

inline constexpr qsizetype kEd25519PublicKeySize = 32;
inline constexpr qsizetype kEd25519SignatureSize = 64;

// Verifies a pure Ed25519 signature (RFC 8032) over message. Never throws: a public key or
// signature of the wrong size, a key that is not a curve point, or any library failure all
// answer false, so a caller deciding whether to trust something can only fail closed.
bool ed25519Verify(QByteArrayView publicKey,
                   QByteArrayView message,
                   QByteArrayView signature) noexcept;

}  // namespace navira::crypto
