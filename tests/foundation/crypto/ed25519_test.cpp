/*
 * Verifies Ed25519 signatures against published key, message and signature triples and against
 * altered copies of them. One table holds both outcomes, so a verifier that answers the same for
 * everything fails. Input of the wrong size is expected to give false; an exception would fail the
 * test.
 */
#include "foundation/crypto/ed25519.h"

#include "hex_bytes.h"

#include <gtest/gtest.h>

namespace navira::crypto {
namespace {

using test::hexBytes;

// RFC 8032 section 7.1, TEST 1 to 3.
const QByteArray kKey1
    = hexBytes("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
// An Ed25519 signature is 64 bytes, the 32-byte R followed by the 32-byte S. The message of this
// vector is empty, so it has no constant of its own.
const QByteArray kSig1 = hexBytes(
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9"
    "b46bd25bf5f0595bbe24655141438e7a100b");
const QByteArray kKey2
    = hexBytes("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
const QByteArray kMsg2 = hexBytes("72");
const QByteArray kSig2 = hexBytes(
    "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f1"
    "1d8c387b2eaeb4302aeeb00d291612bb0c00");
const QByteArray kKey3
    = hexBytes("fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025");
const QByteArray kMsg3 = hexBytes("af82");
const QByteArray kSig3 = hexBytes(
    "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984d"
    "c6594a7c15e9716ed28dc027beceea1ec40a");

// Takes its argument by value, so the shared constants stay intact for the other rows. Flipping
// index 1 of kMsg3 turns af82 into af83.
QByteArray withBitFlipped(QByteArray bytes, qsizetype index)
{
    bytes[index] = char(bytes[index] ^ 0x01);
    return bytes;
}

TEST(CryptoEd25519, VerifiesOnlyGenuineSignatures)
{
    struct Case
    {
        const char *name;
        QByteArray publicKey;
        QByteArray message;
        QByteArray signature;
        bool verifies;
    };
    // Index 0 of a signature lies in R and index 40 in S, so both halves are covered. kSig2 itself
    // ends in a zero byte: the 63-byte row drops just that zero and the 65-byte row adds another,
    // so padding or trimming to size would wrongly accept them.
    const Case cases[] = {
        {"test 1, empty message", kKey1, QByteArray(), kSig1, true},
        {"test 2", kKey2, kMsg2, kSig2, true},
        {"test 3", kKey3, kMsg3, kSig3, true},
        {"message changed", kKey3, withBitFlipped(kMsg3, 1), kSig3, false},
        {"message extended", kKey2, kMsg2 + '\0', kSig2, false},
        {"signature R changed", kKey3, kMsg3, withBitFlipped(kSig3, 0), false},
        {"signature S changed", kKey3, kMsg3, withBitFlipped(kSig3, 40), false},
        {"another signer's key", kKey2, kMsg3, kSig3, false},
        {"another message's signature", kKey2, kMsg2, kSig3, false},
        // Malformed sizes answer false rather than throwing.
        {"signature cut short", kKey2, kMsg2, kSig2.first(63), false},
        {"signature too long", kKey2, kMsg2, kSig2 + '\0', false},
        {"signature empty", kKey2, kMsg2, QByteArray(), false},
        {"key cut short", kKey2.first(31), kMsg2, kSig2, false},
        {"key too long", kKey2 + '\0', kMsg2, kSig2, false},
        {"key empty", QByteArray(), kMsg2, kSig2, false},
        {"all-zero key and signature", QByteArray(32, '\0'), kMsg2, QByteArray(64, '\0'), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ed25519Verify(c.publicKey, c.message, c.signature), c.verifies);
    }
}

}  // namespace
}  // namespace navira::crypto
