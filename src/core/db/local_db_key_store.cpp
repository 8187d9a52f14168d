#include "core/db/local_db_key_store.h"

#include "core/db/local_database_security_exception.h"
#include "core/db/utc_iso_text.h"
#include "core/platform/private_files.h"
#include "foundation/crypto/base64.h"
#include "foundation/crypto/chacha20_poly1305.h"
#include "foundation/crypto/constant_time.h"
#include "foundation/crypto/secure_random.h"
#include "foundation/crypto/sha256.h"
#include "foundation/json/json.h"
#include "foundation/platform/platform_error.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace navira::db {

// Named rather than anonymous: GCC refuses coroutine frames whose members have types of an
// anonymous namespace.
namespace key_store_work {

// What a worker hands back: its value, or the exception it threw, rethrown to the caller.
template<typename T>
struct KeyStoreWork
{
    std::optional<T> value;
    std::exception_ptr failure;
};

// Not a coroutine: GCC refuses coroutine frames that hold a lambda's type.
template<typename T>
QFuture<KeyStoreWork<T>> keyStoreInBackground(QThreadPool &pool, std::function<T()> work)
{
    return QtConcurrent::run(&pool, [work = std::move(work)] {
        const crypto::ThreadCryptoStateRelease release;  // a pooled thread
        KeyStoreWork<T> done;
        try {
            done.value.emplace(work());
        } catch (...) {
            done.failure = std::current_exception();
        }
        return done;
    });
}

// The crypto library's first use (its set-up and random generator) and the durable writes take
// milliseconds; they run on a worker so the window stays responsive meanwhile.
template<typename T>
QCoro::Task<T> onKeyStoreWorker(QThreadPool &pool, std::function<T()> work)
{
    KeyStoreWork<T> done = co_await keyStoreInBackground(pool, std::move(work));
    if (done.failure)
        std::rethrow_exception(done.failure);
    co_return std::move(*done.value);
}

}  // namespace key_store_work

namespace {

constexpr qsizetype kKeyStoreKeyBytes = 32;
static_assert(std::string_view(LocalDbKeyStore::kSealLabel).size() == 22,
              "the sealing label is 22 ASCII characters");

[[noreturn]] void throwKeyStoreCode(const char *code)
{
    throw LocalDatabaseSecurityException(QString::fromLatin1(code));
}

// 32 bytes from the secure generator as 44 characters of padded Base64url.
QString newKeyStoreSecretText()
{
    return crypto::toBase64Url(crypto::secureRandomBytes(kKeyStoreKeyBytes),
                               crypto::Base64Padding::Keep);
}

QByteArrayView keyStoreLabel()
{
    return QByteArrayView(LocalDbKeyStore::kSealLabel);
}

// Decodes an envelope member that must be a non-empty Base64url string.
QByteArray keyStoreEnvelopeBytes(const Json &envelope, const char *member)
{
    const auto found = envelope.find(member);
    if (found == envelope.end() || !found->is_string())
        throwKeyStoreCode(LocalDatabaseSecurityException::kTampered);
    const std::string &text = found->get_ref<const std::string &>();
    if (text.empty())
        throwKeyStoreCode(LocalDatabaseSecurityException::kTampered);
    const auto bytes = crypto::fromBase64Url(QByteArrayView(text.data(), qsizetype(text.size())));
    if (!bytes)
        throwKeyStoreCode(LocalDatabaseSecurityException::kTampered);
    return *bytes;
}

// Opens an envelope; every defect of it, of the secret or of the plaintext is "tampered".
QString openKeyStoreEnvelope(const QByteArray &text, const std::string &sealSecret)
{
    try {
        const Json envelope = json::parse(text);
        if (!envelope.is_object())
            throwKeyStoreCode(LocalDatabaseSecurityException::kTampered);
        const auto version = envelope.find("v");
        if (version == envelope.end() || !version->is_number() || *version != 2)
            throwKeyStoreCode(LocalDatabaseSecurityException::kTampered);
        const QByteArray nonce = keyStoreEnvelopeBytes(envelope, "nonce");
        const QByteArray ciphertext = keyStoreEnvelopeBytes(envelope, "ciphertext");
        const QByteArray mac = keyStoreEnvelopeBytes(envelope, "mac");
        const auto secret = crypto::fromBase64Url(
            QByteArrayView(sealSecret.data(), qsizetype(sealSecret.size())));
        if (!secret)
            throwKeyStoreCode(LocalDatabaseSecurityException::kTampered);
        // Wrong key or nonce sizes are refused by the cipher (invalid_argument) and a bad tag
        // fails authentication; both land in the catch-all below.
        const QByteArray plaintext
            = crypto::chacha20Poly1305Open(*secret, nonce, ciphertext, mac, keyStoreLabel());
        // A passphrase is Base64url text of exactly 32 bytes; anything else (including bytes
        // that are not UTF-8) cannot be one.
        const auto keyBytes = crypto::fromBase64Url(QByteArrayView(plaintext));
        if (!keyBytes || keyBytes->size() != kKeyStoreKeyBytes)
            throwKeyStoreCode(LocalDatabaseSecurityException::kTampered);
        return QString::fromLatin1(plaintext);
    } catch (const LocalDatabaseSecurityException &) {
        throw;
    } catch (const std::exception &) {
        // JSON, Base64 and cipher failures, and sizes the cipher refuses (invalid_argument).
        throwKeyStoreCode(LocalDatabaseSecurityException::kTampered);
    }
}

// The envelope text of a passphrase sealed under a 32-byte secret (Base64url).
QByteArray sealKeyStoreEnvelope(const QString &passphrase, const QString &sealSecret)
{
    const auto secret = crypto::fromBase64Url(QStringView(sealSecret));
    if (!secret || secret->size() != crypto::kChaCha20Poly1305KeySize)
        throwKeyStoreCode(LocalDatabaseSecurityException::kEnvelopeIncomplete);
    const QByteArray nonce = crypto::secureRandomBytes(crypto::kChaCha20Poly1305NonceSize);
    const crypto::SealedBytes sealed
        = crypto::chacha20Poly1305Seal(*secret, nonce, passphrase.toUtf8(), keyStoreLabel());

    Json envelope = Json::object();
    envelope["v"] = 2;
    envelope["nonce"] = crypto::toBase64Url(nonce, crypto::Base64Padding::Keep).toStdString();
    envelope["ciphertext"]
        = crypto::toBase64Url(sealed.ciphertext, crypto::Base64Padding::Keep).toStdString();
    envelope["mac"] = crypto::toBase64Url(sealed.tag, crypto::Base64Padding::Keep).toStdString();
    return QByteArray::fromStdString(envelope.dump());
}

// Written whole and synced to the disk before it replaces an older envelope.
void writeKeyStoreEnvelope(const QString &folder, const QString &path, const QByteArray &content)
{
    if (!platform::makePrivateFolder(folder))
        throw std::runtime_error("cannot create the folder of the sealed database key file");
    QSaveFile file(path);
    const bool opened = file.open(QIODevice::WriteOnly);
    if (opened)
        platform::keepFilePrivate(file);
    if (!opened || file.write(content) != content.size() || !file.commit()) {
        throw std::runtime_error("cannot write the sealed database key file: "
                                 + file.errorString().toStdString());
    }
}

// The worker jobs, made outside the coroutines (see keyStoreInBackground).
std::function<QString()> keyStoreOpening(QByteArray envelope, std::string sealSecret)
{
    return [envelope = std::move(envelope), sealSecret = std::move(sealSecret)] {
        return openKeyStoreEnvelope(envelope, sealSecret);
    };
}

// A new passphrase and a new sealing secret.
std::function<std::pair<QString, QString>()> keyStoreNewSecrets()
{
    return [] {
        QString passphrase = newKeyStoreSecretText();
        return std::pair(std::move(passphrase), newKeyStoreSecretText());
    };
}

std::function<QByteArray()> keyStoreSealing(QString passphrase, QString sealSecret)
{
    return [passphrase = std::move(passphrase), sealSecret = std::move(sealSecret)] {
        return sealKeyStoreEnvelope(passphrase, sealSecret);
    };
}

std::function<bool()> keyStoreEnvelopeWrite(QString folder, QString path, QByteArray content)
{
    return [folder = std::move(folder), path = std::move(path), content = std::move(content)] {
        writeKeyStoreEnvelope(folder, path, content);
        return true;
    };
}

bool keyStoreChecksumMatches(const std::string &legacyKey, const std::string &checksum)
{
    const auto expected
        = crypto::fromBase64Url(QByteArrayView(checksum.data(), qsizetype(checksum.size())));
    if (!expected)
        return false;
    const QByteArray actual
        = crypto::sha256(QByteArrayView(legacyKey.data(), qsizetype(legacyKey.size())));
    return crypto::constantTimeEquals(actual, *expected);
}

}  // namespace

LocalDbKeyStore::LocalDbKeyStore(platform::SecureStorage &storage,
                                 QString supportFolder,
                                 const Clock &clock)
    : m_storage(storage), m_folder(std::move(supportFolder)), m_clock(clock)
{
    m_worker.setMaxThreadCount(1);
}

LocalDbKeyStore::~LocalDbKeyStore()
{
    // Joins the worker thread (QThreadPool::waitForDone ends the idle ones too): nothing it
    // started outlives the store.
    m_worker.waitForDone();
}

QString LocalDbKeyStore::envelopePath() const
{
    return QDir(m_folder).filePath(QString::fromLatin1(kEnvelopeFileName));
}

QCoro::Task<QString> LocalDbKeyStore::getOrCreateSealedKey()
{
    const std::optional<QByteArray> envelope = readEnvelope();
    const std::optional<std::string> sealSecret = co_await m_storage.read(kSealSecretEntry);

    if (envelope && sealSecret) {
        const QString passphrase = co_await key_store_work::onKeyStoreWorker(
            m_worker, keyStoreOpening(*envelope, *sealSecret));
        co_await forgetLegacyCopy(passphrase);
        co_return passphrase;
    }

    const std::optional<std::string> legacyKey = co_await m_storage.read(kLegacyKeyEntry);
    const std::optional<std::string> legacyChecksum = co_await m_storage.read(kLegacyChecksumEntry);

    if (envelope || sealSecret) {
        // A migration writes the new secret, then the envelope, and only then deletes the older
        // entries. Cut short after the first write, it leaves one half beside an older key that
        // still opens the database: finish the migration rather than let the caller rebuild the
        // mirror (which would delete the database and its unsent changes).
        if (legacyKey && legacyChecksum && keyStoreChecksumMatches(*legacyKey, *legacyChecksum))
            co_return co_await migrate(legacyChecksum, legacyKey);
        throwKeyStoreCode(LocalDatabaseSecurityException::kEnvelopeIncomplete);
    }

    if (legacyKey || legacyChecksum)
        co_return co_await migrate(legacyChecksum, legacyKey);

    const std::pair<QString, QString> fresh
        = co_await key_store_work::onKeyStoreWorker(m_worker, keyStoreNewSecrets());
    const QString &passphrase = fresh.first;
    co_await seal(passphrase, fresh.second);
    co_await m_storage.write(kCreatedAtEntry, utcIsoText(m_clock.now()).toStdString());
    co_return passphrase;
}

QCoro::Task<QString> LocalDbKeyStore::migrate(std::optional<std::string> checksum,
                                              std::optional<std::string> legacyKey)
{
    if (!checksum || !legacyKey)
        throwKeyStoreCode(LocalDatabaseSecurityException::kEnvelopeIncomplete);
    if (!crypto::fromBase64Url(QByteArrayView(checksum->data(), qsizetype(checksum->size()))))
        throwKeyStoreCode(LocalDatabaseSecurityException::kTampered);
    if (!keyStoreChecksumMatches(*legacyKey, *checksum))
        throwKeyStoreCode(LocalDatabaseSecurityException::kTampered);

    // The database stays keyed with the older passphrase: only its storage changes.
    const QString passphrase = QString::fromStdString(*legacyKey);
    const QString sealSecret = co_await key_store_work::onKeyStoreWorker(
        m_worker, std::function<QString()>(newKeyStoreSecretText));
    co_await seal(passphrase, sealSecret);
    co_await m_storage.remove(kLegacyKeyEntry);
    co_await m_storage.remove(kLegacyChecksumEntry);
    co_return passphrase;
}

QCoro::Task<> LocalDbKeyStore::seal(const QString &passphrase, const QString &sealSecret)
{
    const QByteArray content = co_await key_store_work::onKeyStoreWorker(
        m_worker, keyStoreSealing(passphrase, sealSecret));

    // The secret goes first: an interruption before the envelope is written leaves a secret
    // without envelope, which the next opening recognises as incomplete.
    co_await m_storage.write(kSealSecretEntry, sealSecret.toStdString());
    co_await key_store_work::onKeyStoreWorker(
        m_worker, keyStoreEnvelopeWrite(m_folder, envelopePath(), content));
}

QCoro::Task<> LocalDbKeyStore::forgetLegacyCopy(const QString &passphrase)
{
    // A migration cut short after the envelope was written leaves the older entries behind. When
    // they hold the very passphrase now sealed, they are only a second, unsealed copy of it.
    try {
        const std::optional<std::string> legacyKey = co_await m_storage.read(kLegacyKeyEntry);
        if (!legacyKey
            || !crypto::constantTimeEquals(
                QByteArrayView(legacyKey->data(), qsizetype(legacyKey->size())),
                passphrase.toUtf8())) {
            co_return;
        }
        co_await m_storage.remove(kLegacyKeyEntry);
        co_await m_storage.remove(kLegacyChecksumEntry);
    } catch (const FoundationError &) {
        // The passphrase is already in hand; whatever stopped the clean-up, it is tried again at
        // the next opening rather than failing this one.
    }
}

QCoro::Task<> LocalDbKeyStore::deleteSealedKey()
{
    static constexpr const char *kEntries[]
        = {kLegacyKeyEntry, kLegacyChecksumEntry, kSealSecretEntry, kCreatedAtEntry};
    for (const char *entry : kEntries) {
        try {
            co_await m_storage.remove(entry);
        } catch (const FoundationError &) {
            // Each entry gets its own attempt; what stays behind is found incomplete next time.
        }
    }
    QFile::remove(envelopePath());
}

std::optional<QByteArray> LocalDbKeyStore::readEnvelope() const
{
    QFile file(envelopePath());
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the sealed database key file: "
                                 + file.errorString().toStdString());
    return file.readAll();
}

}  // namespace navira::db
