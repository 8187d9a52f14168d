#pragma once

#include "foundation/platform/secure_storage.h"
#include "foundation/time/clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QThreadPool>

#include <optional>
#include <string>

namespace navira::db {

// Keeps the database passphrase in two halves: the passphrase sealed with ChaCha20-Poly1305 in an
// envelope file beside the database, and the 32-byte sealing secret in the platform's secure
// storage. Neither half alone reveals the passphrase. The names of the file and of the entries
// are what workstations already hold; they must not change.
//
// Errors name codes only (LocalDatabaseSecurityException); no key, secret or passphrase ever
// appears in an error or a log. Failures of the secure storage (PlatformError) and of writing the
// envelope pass through unchanged.
class LocalDbKeyStore
{
public:
    static constexpr const char *kEnvelopeFileName = "navira_local_db_key_v2.sealed";
    static constexpr const char *kSealSecretEntry = "local_db_key_seal_secret_v2";
    static constexpr const char *kCreatedAtEntry = "local_db_key_created_at_v1";
    // Older storage: the passphrase itself and the Base64url SHA-256 of it, read only to migrate.
    static constexpr const char *kLegacyKeyEntry = "local_db_key_v1";
    static constexpr const char *kLegacyChecksumEntry = "local_db_key_checksum_v1";
    // Associated data of every sealing; an envelope sealed under another label does not open.
    static constexpr const char *kSealLabel = "navira-local-db-key-v2";

    // The storage and the clock must outlive the store and its calls.
    LocalDbKeyStore(platform::SecureStorage &storage, QString supportFolder, const Clock &clock);
    ~LocalDbKeyStore();
    LocalDbKeyStore(const LocalDbKeyStore &) = delete;
    LocalDbKeyStore &operator=(const LocalDbKeyStore &) = delete;

    // The passphrase: opened from the two halves, migrated from the older storage, or made new
    // (and sealed) on a workstation that has no key material at all. Throws
    // LocalDatabaseSecurityException "sealed_db_key_envelope_incomplete" when one half is
    // missing, and "sealed_db_key_tampered" when the material is present but does not verify.
    QCoro::Task<QString> getOrCreateSealedKey();

    // Removes every trace of the key: the four entries, then the envelope file. Each removal is
    // tried on its own and its failure ignored; never throws.
    QCoro::Task<> deleteSealedKey();

    QString envelopePath() const;

private:
    QCoro::Task<QString> migrate(std::optional<std::string> checksum,
                                 std::optional<std::string> legacyKey);
    QCoro::Task<> seal(const QString &passphrase, const QString &sealSecret);
    QCoro::Task<> forgetLegacyCopy(const QString &passphrase);
    std::optional<QByteArray> readEnvelope() const;

    platform::SecureStorage &m_storage;
    QString m_folder;
    const Clock &m_clock;
    // The crypto library's first use and the durable writes run here, one at a time, and the
    // thread ends with the store, well before the program's: a thread of Qt's shared pool lives
    // on idle until the application goes and ends only then, when its last clean-up can come
    // after the leak check at exit.
    QThreadPool m_worker;
};

}  // namespace navira::db
