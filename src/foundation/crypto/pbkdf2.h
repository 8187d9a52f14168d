#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

namespace navira::crypto {

// PBKDF2 with HMAC-SHA256 (RFC 8018). Deliberately slow: 120000 iterations take a noticeable
// fraction of a second, so keep it off the UI thread where a screen waits on it.
// iterations and outputLength must be at least 1 (std::invalid_argument otherwise).
QByteArray pbkdf2HmacSha256(QByteArrayView password,
                            QByteArrayView salt,
                            int iterations,
                            qsizetype outputLength);

}  // namespace navira::crypto
