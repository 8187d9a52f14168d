#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

namespace navira::crypto {

inline constexpr qsizetype kSha256Size = 32;

// The 32-byte digest; QByteArray::toHex() gives the lower-case text that stored files use.
QByteArray sha256(QByteArrayView data);

// HMAC-SHA256 (RFC 2104). Any key length is valid, including empty. Compare MACs with
// constantTimeEquals(), never with ==.
QByteArray hmacSha256(QByteArrayView key, QByteArrayView message);

}  // namespace navira::crypto
