#pragma once

// Builds sealed-key material the way a workstation stores it, straight from the primitives, so
// the tests check the stored format rather than the key store's own round trip.

#include "core/db/local_db_key_store.h"
#include "foundation/crypto/base64.h"
#include "foundation/crypto/chacha20_poly1305.h"
#include "foundation/crypto/secure_random.h"
#include "foundation/crypto/sha256.h"

#include "foundation/json/json.h"

#include <QByteArray>
#include <QString>

#include <string>

namespace navira::db::keytest {

inline std::string base64UrlText(const QByteArray &bytes)
{
    return crypto::toBase64Url(bytes, crypto::Base64Padding::Keep).toStdString();
}

// The Base64url text of `size` random bytes: a passphrase or a sealing secret when size is 32.
inline std::string randomKeyText(qsizetype size = 32)
{
    return base64UrlText(crypto::secureRandomBytes(size));
}

inline Json envelopeJson(const std::string &plaintext,
                         const std::string &sealSecret,
                         const QByteArray &label = QByteArray(LocalDbKeyStore::kSealLabel))
{
    const QByteArray key = *crypto::fromBase64Url(QByteArray::fromStdString(sealSecret));
    const QByteArray nonce = crypto::secureRandomBytes(12);
    const crypto::SealedBytes sealed
        = crypto::chacha20Poly1305Seal(key, nonce, QByteArray::fromStdString(plaintext), label);
    Json envelope = Json::object();
    envelope["v"] = 2;
    envelope["nonce"] = base64UrlText(nonce);
    envelope["ciphertext"] = base64UrlText(sealed.ciphertext);
    envelope["mac"] = base64UrlText(sealed.tag);
    return envelope;
}

// Opens an envelope with the primitives; empty when it does not verify.
inline std::string openEnvelopeJson(const Json &envelope, const std::string &sealSecret)
{
    auto decode = [](const Json &member) {
        return *crypto::fromBase64Url(QByteArray::fromStdString(member.get<std::string>()));
    };
    try {
        return crypto::chacha20Poly1305Open(
                   *crypto::fromBase64Url(QByteArray::fromStdString(sealSecret)),
                   decode(envelope.at("nonce")),
                   decode(envelope.at("ciphertext")),
                   decode(envelope.at("mac")),
                   QByteArray(LocalDbKeyStore::kSealLabel))
            .toStdString();
    } catch (...) {
        return {};
    }
}

// The older storage's checksum: Base64url of the SHA-256 of the passphrase's UTF-8 bytes.
inline std::string legacyChecksumOf(const std::string &passphrase)
{
    return base64UrlText(crypto::sha256(QByteArray::fromStdString(passphrase)));
}

}  // namespace navira::db::keytest
