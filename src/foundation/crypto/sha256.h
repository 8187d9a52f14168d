#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

namespace navira::crypto {

inline constexpr qsizetype kSha256Size = 32;

// The 32-byte digest; QByteArray::toHex() gives the lower-case text that stored files use.
QByteArray sha256(QByteArrayView data);

// The same digest over data that arrives in pieces (a download written as it comes).
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void add(QByteArrayView data);
    // The digest of everything added; the hasher is spent afterwards.
    QByteArray finish();

private:
    void *m_context;
};

// HMAC-SHA256 (RFC 2104). Any key length is valid, including empty. Compare MACs with
// constantTimeEquals(), never with ==.
QByteArray hmacSha256(QByteArrayView key, QByteArrayView message);

}  // namespace navira::crypto
