/*
 * Decides whether an offered release is newer than the running one and whether a package is the
 * one its signer described. Version texts are parsed strictly into numbers and compared part by
 * part, with the build as tie-breaker. Verification compares the digest first, then checks the
 * Ed25519 signature over a text rebuilt from the manifest's values; bytes in memory are hashed and
 * take the same route. Bad input of any kind ends in false, not in an exception.
 */
#include "core/updates/release_verification.h"

#include "foundation/crypto/base64.h"
#include "foundation/crypto/ed25519.h"
#include "foundation/crypto/sha256.h"

#include <QRegularExpression>

#include <array>
#include <optional>

namespace navira {

namespace {

struct ReleaseNumbers
{
    std::array<qulonglong, 3> parts{};
    qulonglong build = 0;
};

std::optional<ReleaseNumbers> readReleaseNumbers(const QString &text, bool allowBuild)
{
    // Anchored at both ends of the whole text: "$" alone would also match before a final line
    // feed, and "2.1.0\n" would read as a version.
    static const QRegularExpression kBare(
        QRegularExpression::anchoredPattern(QStringLiteral("(\\d+)\\.(\\d+)\\.(\\d+)")));
    static const QRegularExpression kWithBuild(QRegularExpression::anchoredPattern(
        QStringLiteral("(\\d+)\\.(\\d+)\\.(\\d+)(?:\\+(\\d+))?")));
    // \d would also take other scripts' digits; the versions are ASCII.
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    // The offered version must be bare, since its build arrives separately: "2.1.0+3" is accepted
    // only for the running version.
    const auto match = (allowBuild ? kWithBuild : kBare).match(text);
    if (!match.hasMatch())
        return std::nullopt;
    ReleaseNumbers numbers;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        numbers.parts[static_cast<std::size_t>(i)] = match.captured(i + 1).toULongLong(&ok);
        // A part too large for 64 bits matches the pattern but fails to convert, so the whole text
        // is refused.
        if (!ok)
            return std::nullopt;
    }
    // Without a "+" part the build stays 0, so "2.0.0" reads the same as "2.0.0+0".
    if (allowBuild && match.hasCaptured(4)) {
        bool ok = false;
        numbers.build = match.captured(4).toULongLong(&ok);
        if (!ok)
            return std::nullopt;
    }
    return numbers;
}

}  // namespace

ReleaseTrust ReleaseTrust::builtIn()
{
    return {crypto::fromBase64(QByteArrayView(kPublicKeyBase64)).value_or(QByteArray()),
            QByteArray(kSigningLabel)};
}

bool isNewerDeskRelease(const QString &version, qint64 build, const QString &current)
{
    const auto offered = readReleaseNumbers(version, false);
    const auto running = readReleaseNumbers(current, true);
    // A negative build must be refused here, because the unsigned cast below would turn -1 into
    // the largest possible number.
    if (!offered || !running || build < 0)
        return false;
    for (std::size_t i = 0; i < 3; ++i) {
        // The first differing part decides, compared as numbers: 2.10.0 is newer than 2.9.0
        // because 10 > 9, whatever the builds are.
        if (offered->parts[i] != running->parts[i])
            return offered->parts[i] > running->parts[i];
    }
    // With equal versions only a higher build wins: against "2.0.0+8", build 9 is newer and build
    // 8 is not.
    return running->build < static_cast<qulonglong>(build);
}

QByteArray releaseSignedText(const ReleaseTrust &trust,
                             const QString &version,
                             qint64 build,
                             const QString &sha256,
                             const QString &url)
{
    // The signature covers these exact bytes, so the order, the separators and the digest's letter
    // case must match what the signer used.
    return trust.signingLabel + '\n' + version.toUtf8() + '\n' + QByteArray::number(build) + '\n'
           + sha256.toUtf8() + '\n' + url.toUtf8();
}

bool verifyUpdatePayload(const ReleaseTrust &trust,
                         qint64 build,
                         QByteArrayView bytes,
                         const QString &sha256,
                         const QString &signature,
                         const QString &url,
                         const QString &version) noexcept
{
    try {
        return verifyUpdateDigest(
            trust, build, crypto::sha256(bytes), sha256, signature, url, version);
    } catch (...) {
        return false;
    }
}

bool verifyUpdateDigest(const ReleaseTrust &trust,
                        qint64 build,
                        const QByteArray &digest,
                        const QString &sha256,
                        const QString &signature,
                        const QString &url,
                        const QString &version) noexcept
{
    // The function is noexcept, so an exception leaving it would end the process; every failure
    // becomes "not verified".
    try {
        // Lower-casing serves this comparison only. The signed text below takes the digest as the
        // manifest wrote it.
        if (QString::fromLatin1(digest.toHex()) != sha256.toLower())
            return false;
        const auto decoded = crypto::fromBase64(QStringView(signature));
        if (!decoded)
            return false;
        return crypto::ed25519Verify(
            trust.publicKey, releaseSignedText(trust, version, build, sha256, url), *decoded);
    } catch (...) {
        return false;
    }
}

}  // namespace navira
