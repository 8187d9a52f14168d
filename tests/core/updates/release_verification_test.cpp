/*
 * Checks the two decisions an update rests on: whether a release is newer than the running
 * version, and whether downloaded bytes belong to a signed release. The first is a table of
 * versions and builds. The second starts from signedRelease(), which is signed with the test key,
 * alters a field or the trust, and expects verifies() to turn it down. Bad input is expected to
 * give false, not an exception.
 */
#include "core/updates/release_verification.h"
#include "foundation/crypto/base64.h"
#include "support/fake_clinic_server/release_signer.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

// The offered release has its version and build apart, while current is one text with an optional
// +build. Without that part the build counts as 0: over "2.0.0", build 0 is not newer and build 1
// is.
struct NewerCase
{
    const char *version;
    qint64 build;
    const char *current;
    bool newer;
};

class IsNewerDeskReleaseTest : public ::testing::TestWithParam<NewerCase>
{};

TEST_P(IsNewerDeskReleaseTest, ComparesVersionThenBuild)
{
    const NewerCase &c = GetParam();
    EXPECT_EQ(
        isNewerDeskRelease(QString::fromUtf8(c.version), c.build, QString::fromUtf8(c.current)),
        c.newer)
        << c.version << " build " << c.build << " over " << c.current;
}

// The parts are compared as numbers, so 10.0.0 beats 9.9.9 and 2.0.10 beats 2.0.9, which a text
// comparison would reverse. The build decides only between equal versions. A malformed text on
// either side or a negative build gives false. The rows ending in a line break matter because a
// regular expression's $ can match before a final newline, and the Arabic-Indic digits because \d
// can accept more than ASCII.
INSTANTIATE_TEST_SUITE_P(Cases,
                         IsNewerDeskReleaseTest,
                         ::testing::Values(NewerCase{"2.0.0", 9, "2.0.0+8", true},
                                           NewerCase{"2.0.0", 8, "2.0.0+8", false},
                                           NewerCase{"2.0.1", 1, "2.0.0+8", true},
                                           NewerCase{"1.9.9", 100, "2.0.0+8", false},
                                           NewerCase{"2.0.0", 0, "2.0.0", false},
                                           NewerCase{"2.0.0", 1, "2.0.0", true},
                                           NewerCase{"2.1", 5, "2.0.0", false},
                                           NewerCase{"v2.1.0", 5, "2.0.0", false},
                                           NewerCase{"2.1.0", 5, "dev", false},
                                           NewerCase{"2.1.0", -1, "2.0.0", false},
                                           NewerCase{"10.0.0", 0, "9.9.9+99", true},
                                           NewerCase{"2.0.10", 0, "2.0.9+1", true},
                                           NewerCase{"2.1.0", 1, "2.0.0+x", false},
                                           NewerCase{"2.1.0 ", 1, "2.0.0", false},
                                           NewerCase{"٢.١.٠", 1, "2.0.0", false},
                                           // Three numbers and nothing else, in either text.
                                           NewerCase{"2.1.0\n", 1, "2.0.0", false},
                                           NewerCase{"2.1.0\r\n", 1, "2.0.0", false},
                                           NewerCase{" 2.1.0", 1, "2.0.0", false},
                                           NewerCase{"2.1.0.4", 1, "2.0.0", false},
                                           NewerCase{"2.1.0", 1, "2.0.0\n", false},
                                           NewerCase{"2.1.0", 1, "2.0.0+8\n", false},
                                           NewerCase{"2.1.0", 1, "2.0.0 ", false},
                                           NewerCase{"2.1.0", 1, "2.0.0.1", false}));

// Pairs the test public key with the product's own signing label, so signatures from ReleaseSigner
// are checked under the real label.
ReleaseTrust testTrust()
{
    return {crypto::fromBase64(QByteArray::fromStdString(test::ReleaseSigner::publicKeyBase64()))
                .value(),
            QByteArray(ReleaseTrust::kSigningLabel)};
}

// One release as plain values, so a test can alter a single field. The digest and signature stay
// empty until signedRelease() fills them.
struct Release
{
    QByteArray bytes = QByteArrayLiteral("package bytes of 2.1.0");
    QString version = QStringLiteral("2.1.0");
    qint64 build = 12;
    QString url = QStringLiteral("https://downloads.example/navira-2.1.0.msix");
    QString sha256;
    QString signature;
};

Release signedRelease(bool upperCaseDigest = false)
{
    Release r;
    std::string digest = test::ReleaseSigner::sha256Hex(r.bytes.toStdString());
    // The case is settled before signing, because the signature is made over r.sha256 as it
    // stands.
    if (upperCaseDigest)
        r.sha256 = QString::fromStdString(digest).toUpper();
    else
        r.sha256 = QString::fromStdString(digest);
    // Covers version, build, digest and address. Changing one of them afterwards leaves a
    // signature that no longer matches.
    r.signature = QString::fromStdString(test::ReleaseSigner().signRelease(
        r.version.toStdString(), r.build, r.sha256.toStdString(), r.url.toStdString()));
    return r;
}

bool verifies(const Release &r, const ReleaseTrust &trust = testTrust())
{
    // Digest, signature, address and version are four QString values in a row, so the compiler
    // would not notice two of them swapped.
    return verifyUpdatePayload(trust, r.build, r.bytes, r.sha256, r.signature, r.url, r.version);
}

TEST(VerifyUpdatePayloadTest, GoodReleaseVerifies)
{
    EXPECT_TRUE(verifies(signedRelease()));
}

TEST(VerifyUpdatePayloadTest, UpperCaseDigestVerifiesWhenSignedAsWritten)
{
    const Release r = signedRelease(true);
    EXPECT_TRUE(verifies(r));
    // The signature covers the digest exactly as the manifest writes it.
    Release lowered = r;
    // In lower case the digest still names the same bytes, so the refusal must come from the
    // signature and not from the hash comparison.
    lowered.sha256 = r.sha256.toLower();
    EXPECT_FALSE(verifies(lowered));
}

TEST(VerifyUpdatePayloadTest, EveryAlterationFails)
{
    const std::vector<std::pair<const char *, std::function<void(Release &)>>> alterations = {
        {"flipped package byte",
         [](Release &r) {
             // Flips the lowest bit of the fourth byte, turning 'k' into 'j'. The length stays the
             // same, so the digest has to catch it.
             r.bytes[3] = char(r.bytes[3] ^ 0x01);
         }},
        {"another address",
         [](Release &r) {
             r.url += QStringLiteral("?x=1");
         }},
        {"another build",
         [](Release &r) {
             r.build += 1;
         }},
        {"another version",
         [](Release &r) {
             r.version = QStringLiteral("2.1.1");
         }},
        {"signature not Base64",
         [](Release &r) {
             r.signature = QStringLiteral("%%not base64%%");
         }},
        {"signature too short",
         [](Release &r) {
             // Eight characters are two whole Base64 groups, so the rest can still decode and what
             // is wrong is the number of signature bytes.
             r.signature.chop(8);
         }},
        {"empty signature",
         [](Release &r) {
             r.signature.clear();
         }},
        {"digest of other bytes",
         [](Release &r) {
             // A well-formed digest that matches neither the package bytes nor the signed text.
             r.sha256 = QString::fromStdString(test::ReleaseSigner::sha256Hex("x"));
         }},
    };
    for (const auto &[name, alter] : alterations) {
        // A fresh release in each round keeps the alterations from adding up, so a failure belongs
        // to the named one.
        Release r = signedRelease();
        alter(r);
        EXPECT_FALSE(verifies(r)) << name;
    }
}

TEST(VerifyUpdatePayloadTest, OtherKeyOrLabelFails)
{
    ReleaseTrust otherLabel = testTrust();
    // This label has 14 characters, as many as the built-in one, so its length cannot be what
    // gives it away.
    otherLabel.signingLabel = "another-label!";
    EXPECT_FALSE(verifies(signedRelease(), otherLabel));
    // The release is signed with the test key, which the product's own trust must not accept.
    EXPECT_FALSE(verifies(signedRelease(), ReleaseTrust::builtIn()));
    EXPECT_FALSE(verifies(signedRelease(), ReleaseTrust{}));
}

TEST(ReleaseTrustTest, BuiltInKeyAndLabelHaveTheirForm)
{
    const ReleaseTrust trust = ReleaseTrust::builtIn();
    EXPECT_EQ(trust.publicKey.size(), 32);
    // Base64 writes 3 bytes as 4 characters and pads the last group, so 32 bytes take 11 groups,
    // or 44 characters.
    EXPECT_EQ(QByteArrayView(ReleaseTrust::kPublicKeyBase64).size(), 44);
    EXPECT_EQ(trust.signingLabel.size(), 14);
}

}  // namespace
}  // namespace navira
