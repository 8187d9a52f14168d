#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace navira {

// Who signs the desk's releases: the Ed25519 public key (standard Base64, 44 characters) and
// the label that opens every signed text. The release signer owns both values; a build carries
// them and tests put their own fixture key in their place.
struct ReleaseTrust
{
    static constexpr const char *kPublicKeyBase64 = "VzUdmDXS46jnq5QqAVb29doorzchUln+/nMqsVC4JEs=";
    static constexpr const char *kSigningLabel = "navira-release";

    QByteArray publicKey;
    QByteArray signingLabel;

    static ReleaseTrust builtIn();
};

// Whether a release (three-number version and a build number) is newer than the running
// version ("2.0.0" or "2.0.0+8"). Any text outside those forms (such as "dev") answers false.
bool isNewerDeskRelease(const QString &version, qint64 build, const QString &current);

// The text a release signature covers: label, version, build, digest as the manifest writes it
// and address, one per line, without a final line feed.
QByteArray releaseSignedText(const ReleaseTrust &trust,
                             const QString &version,
                             qint64 build,
                             const QString &sha256,
                             const QString &url);

// The same check for a package hashed as it was downloaded: `digest` is its 32-byte SHA-256.
bool verifyUpdateDigest(const ReleaseTrust &trust,
                        qint64 build,
                        const QByteArray &digest,
                        const QString &sha256,
                        const QString &signature,
                        const QString &url,
                        const QString &version) noexcept;

// True only when the package's SHA-256 equals the manifest's digest (either letter case) and
// the Base64 signature verifies over the signed text. Never throws.
bool verifyUpdatePayload(const ReleaseTrust &trust,
                         qint64 build,
                         QByteArrayView bytes,
                         const QString &sha256,
                         const QString &signature,
                         const QString &url,
                         const QString &version) noexcept;

}  // namespace navira
