#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace navira {

// How device PINs and saved account passwords are kept: PBKDF2-HMAC-SHA256 over the secret's
// UTF-8 bytes with a fresh 16-byte salt, 120,000 iterations, a 32-byte key, stored as
// Base64url(salt) "." Base64url(key), both with "=" padding (69 characters).
inline constexpr int kSecretHashIterations = 120000;
inline constexpr qsizetype kSecretSaltBytes = 16;
inline constexpr qsizetype kSecretKeyBytes = 32;

// The derivation itself: the key of a secret (UTF-8) and a salt. Runs on a worker thread.
using SecretDerivation
    = std::function<QByteArray(const QByteArray &secret, const QByteArray &salt)>;
// `count` bytes from a cryptographically secure source.
using SaltSource = std::function<QByteArray(qsizetype count)>;

// PBKDF2-HMAC-SHA256 with the stored hashes' parameters.
QByteArray deriveSecretKey(const QByteArray &secret, const QByteArray &salt);

// A stored hash split into its salt and key; none when the text is not two Base64url parts.
struct StoredSecretHash
{
    QByteArray salt;
    QByteArray key;

    static std::optional<StoredSecretHash> parse(const QString &stored);
};

// Hashes and checks secrets. Every derivation runs off the calling (UI) thread; a malformed
// stored hash is refused without deriving anything. Neither the secret nor the hash ever
// reaches a log or an error text.
class SecretHasher
{
public:
    explicit SecretHasher(SaltSource salts = {}, SecretDerivation derive = deriveSecretKey);

    QCoro::Task<QString> hash(QString secret) const;
    // True only when the stored hash is well formed and the secret's key equals its key,
    // compared in constant time.
    QCoro::Task<bool> verify(QString secret, QString storedHash) const;

private:
    SaltSource m_salts;
    SecretDerivation m_derive;
};

}  // namespace navira
