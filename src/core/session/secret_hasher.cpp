/*
 * Derives salted keys from secrets on a pool thread and checks a secret by deriving again with the
 * stored salt. Both paths go through the same background helper, and the awaiting coroutine
 * continues with the finished key.
 */
#include "core/session/secret_hasher.h"

#include "foundation/crypto/base64.h"
#include "foundation/crypto/constant_time.h"
#include "foundation/crypto/pbkdf2.h"
#include "foundation/crypto/secure_random.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace navira {

namespace {

constexpr QChar kHashSeparator = QLatin1Char('.');

// Not a coroutine: GCC refuses coroutine frames that hold a lambda's type.
QFuture<QByteArray> deriveInBackground(SecretDerivation derive, QByteArray secret, QByteArray salt)
{
    // The lambda owns its copies of the function, secret and salt, so the work does not depend on
    // the caller's variables. The release object is declared before the derivation and therefore
    // destroyed after it.
    return QtConcurrent::run(
        [derive = std::move(derive), secret = std::move(secret), salt = std::move(salt)]() {
            const crypto::ThreadCryptoStateRelease release;  // a pooled thread
            return derive(secret, salt);
        });
}

}  // namespace

QByteArray deriveSecretKey(const QByteArray &secret, const QByteArray &salt)
{
    return crypto::pbkdf2HmacSha256(secret, salt, kSecretHashIterations, kSecretKeyBytes);
}

std::optional<StoredSecretHash> StoredSecretHash::parse(const QString &stored)
{
    const QStringList parts = stored.split(kHashSeparator);
    // The Base64url alphabet has no dot, so a well-formed hash splits into exactly two parts.
    if (parts.size() != 2)
        return std::nullopt;
    auto salt = crypto::fromBase64Url(QStringView(parts[0]));
    auto key = crypto::fromBase64Url(QStringView(parts[1]));
    if (!salt || !key)
        return std::nullopt;
    return StoredSecretHash{std::move(*salt), std::move(*key)};
}

SecretHasher::SecretHasher(SaltSource salts, SecretDerivation derive)
    : m_salts(salts ? std::move(salts) : SaltSource(crypto::secureRandomBytes))
    , m_derive(std::move(derive))
{}

QCoro::Task<QString> SecretHasher::hash(QString secret) const
{
    const QByteArray salt = m_salts(kSecretSaltBytes);
    QByteArray secretBytes = secret.toUtf8();
    const QByteArray key = co_await deriveInBackground(m_derive, std::move(secretBytes), salt);
    // Padded Base64url turns 16 salt bytes into 24 characters and 32 key bytes into 44, which with
    // the dot makes 69.
    co_return crypto::toBase64Url(salt, crypto::Base64Padding::Keep) + kHashSeparator
        + crypto::toBase64Url(key, crypto::Base64Padding::Keep);
}

QCoro::Task<bool> SecretHasher::verify(QString secret, QString storedHash) const
{
    const auto stored = StoredSecretHash::parse(storedHash);
    if (!stored)
        co_return false;
    QByteArray secretBytes = secret.toUtf8();
    const QByteArray key
        = co_await deriveInBackground(m_derive, std::move(secretBytes), stored->salt);
    co_return crypto::constantTimeEquals(key, stored->key);
}

}  // namespace navira
