/*
 * Exercises ChaCha20-Poly1305 sealing and opening, with the tag passed separately or appended to
 * the ciphertext. The published inputs serve as a known good starting point, and the refusal tests
 * alter them one item at a time. Two kinds of failure are kept apart: data that does not
 * authenticate throws AuthenticationFailed, while a key or nonce of the wrong size throws
 * std::invalid_argument. Round trips then cover lengths and associated data that the published
 * vector does not reach.
 */
#include "foundation/crypto/chacha20_poly1305.h"

#include "foundation/crypto/crypto_error.h"
#include "hex_bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace navira::crypto {
namespace {

using test::hexBytes;

// RFC 8439 section 2.8.2.
struct AeadInputs
{
    // Default member initialisers give each AeadInputs object its own valid set, so a test can
    // alter one without affecting another. The key is 32 bytes and the nonce 12, the sizes the
    // argument test below treats as right.
    QByteArray key = hexBytes("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    QByteArray nonce = hexBytes("070000004041424344454647");
    QByteArray aad = hexBytes("50515253c0c1c2c3c4c5c6c7");
    QByteArray plaintext = QByteArray(
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the "
        "future, sunscreen would be it.");
    QByteArray ciphertext = hexBytes(
        "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d6"
        "3dbea45e8ca9671282fafb69da92728b1a71de0a9e060b2905d6a5b67ecd3b36"
        "92ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc"
        "3ff4def08e4b7a9de576d26586cec64b6116");
    // The 16-byte tag covers both the ciphertext and the associated data, which is why a change to
    // either must make opening fail.
    QByteArray tag = hexBytes("1ae10b594f09e26a7e902ecbd0600691");
};

// Toggles the lowest bit in place, so the byte is certain to change whatever its value: the last
// tag byte 0x91 becomes 0x90. The index must lie inside the array.
void flipBit(QByteArray &bytes, qsizetype index)
{
    bytes[index] = char(bytes[index] ^ 0x01);
}

TEST(CryptoChaCha20Poly1305, SealsThePublishedVector)
{
    const AeadInputs v;
    const SealedBytes sealed = chacha20Poly1305Seal(v.key, v.nonce, v.plaintext, v.aad);
    EXPECT_EQ(sealed.ciphertext.toHex(), v.ciphertext.toHex());
    EXPECT_EQ(sealed.tag.toHex(), v.tag.toHex());
    // Pins the combined layout as ciphertext first and tag last, the order the combined opening
    // tests rely on when they join the two by hand.
    EXPECT_EQ(sealed.combined(), v.ciphertext + v.tag);
}

TEST(CryptoChaCha20Poly1305, OpensThePublishedVectorInBothShapes)
{
    const AeadInputs v;
    EXPECT_EQ(chacha20Poly1305Open(v.key, v.nonce, v.ciphertext, v.tag, v.aad), v.plaintext);
    EXPECT_EQ(chacha20Poly1305OpenCombined(v.key, v.nonce, v.ciphertext + v.tag, v.aad),
              v.plaintext);
}

TEST(CryptoChaCha20Poly1305, RefusesAnyChangeToWhatWasSealed)
{
    struct Case
    {
        const char *name;
        // Alters one member of a valid input set in place. Indexes used by the rows depend on the
        // vector's sizes: 113 is the last of 114 ciphertext bytes, 15 the last tag byte and 31 the
        // last key byte.
        std::function<void(AeadInputs &)> tamper;
    };
    // clang-format off
    const Case cases[] = {
        {"flipped tag bit",              [](AeadInputs &v) { flipBit(v.tag, 15); }},
        {"flipped first ciphertext bit", [](AeadInputs &v) { flipBit(v.ciphertext, 0); }},
        {"flipped last ciphertext bit",  [](AeadInputs &v) { flipBit(v.ciphertext, 113); }},
        {"different associated data",    [](AeadInputs &v) { flipBit(v.aad, 0); }},
        {"associated data left out",     [](AeadInputs &v) { v.aad.clear(); }},
        {"wrong key",                    [](AeadInputs &v) { flipBit(v.key, 31); }},
        {"wrong nonce",                  [](AeadInputs &v) { flipBit(v.nonce, 0); }},
        {"ciphertext cut short",         [](AeadInputs &v) { v.ciphertext.chop(1); }},
        {"ciphertext emptied",           [](AeadInputs &v) { v.ciphertext.clear(); }},
        {"ciphertext extended",          [](AeadInputs &v) { v.ciphertext.append('\0'); }},
        {"tag cut short",                [](AeadInputs &v) { v.tag.chop(1); }},
        {"tag missing",                  [](AeadInputs &v) { v.tag.clear(); }},
        {"tag too long",                 [](AeadInputs &v) { v.tag.append('\0'); }},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row; sharing one object would pile up the changes, and a later row
        // could then pass because of an earlier one.
        AeadInputs v;
        c.tamper(v);
        EXPECT_THROW(chacha20Poly1305Open(v.key, v.nonce, v.ciphertext, v.tag, v.aad),
                     AuthenticationFailed);
        // Joined input carries no separate tag length, so a changed tag size shifts where the tag
        // appears to start. With the tag missing, 114 bytes remain and the last 16 of them are
        // really ciphertext.
        EXPECT_THROW(chacha20Poly1305OpenCombined(v.key, v.nonce, v.ciphertext + v.tag, v.aad),
                     AuthenticationFailed);
    }
}

TEST(CryptoChaCha20Poly1305, RefusesCombinedInputShorterThanTheSealing)
{
    const AeadInputs v;
    const QByteArray sealed = v.ciphertext + v.tag;
    // Lengths 0, 1 and 15 cannot hold a tag, 16 holds a tag and no ciphertext, and 129 is one byte
    // short of the full 130.
    for (const qsizetype kept :
         {qsizetype(0), qsizetype(1), qsizetype(15), qsizetype(16), sealed.size() - 1}) {
        SCOPED_TRACE(kept);
        EXPECT_THROW(chacha20Poly1305OpenCombined(v.key, v.nonce, sealed.first(kept), v.aad),
                     AuthenticationFailed);
        // Keeping the end instead of the start leaves the genuine tag in place from 16 bytes
        // upwards, so refusal there has to come from the lost ciphertext and not from a damaged
        // tag.
        EXPECT_THROW(chacha20Poly1305OpenCombined(v.key, v.nonce, sealed.last(kept), v.aad),
                     AuthenticationFailed);
    }
}

// Empty plaintext and empty associated data take different paths through the library; both
// must still be authenticated.
TEST(CryptoChaCha20Poly1305, RoundTripsAndAuthenticatesEveryLengthIncludingEmpty)
{
    const AeadInputs v;
    // ChaCha20 works in 64-byte blocks, so 63, 64 and 65 fall just below, on and just above a
    // block boundary.
    for (const qsizetype length : {0, 1, 63, 64, 65, 4096}) {
        for (const QByteArray &aad : {QByteArray(), v.aad}) {
            SCOPED_TRACE(testing::Message() << "length " << length << ", aad " << aad.size());
            const QByteArray plaintext(length, 'x');
            const SealedBytes sealed = chacha20Poly1305Seal(v.key, v.nonce, plaintext, aad);
            // ASSERT ends the whole test on a wrong size, before the opening checks use the
            // result.
            ASSERT_EQ(sealed.ciphertext.size(), length);
            ASSERT_EQ(sealed.tag.size(), kChaCha20Poly1305TagSize);
            EXPECT_EQ(chacha20Poly1305Open(v.key, v.nonce, sealed.ciphertext, sealed.tag, aad),
                      plaintext);
            // Appending "!" also works for the empty case, turning no associated data into one
            // byte, so it shows that empty data is bound to the tag too.
            EXPECT_THROW(
                chacha20Poly1305Open(v.key, v.nonce, sealed.ciphertext, sealed.tag, aad + "!"),
                AuthenticationFailed);
        }
    }
}

TEST(CryptoChaCha20Poly1305, TreatsWrongKeyOrNonceSizesAsArgumentErrors)
{
    const AeadInputs v;
    struct Case
    {
        qsizetype keySize;
        qsizetype nonceSize;
    };
    // Exactly one size is wrong in each row, so a missing check on either the key or the nonce
    // cannot be hidden by the other.
    const Case cases[] = {{0, 12}, {31, 12}, {33, 12}, {32, 0}, {32, 11}, {32, 13}, {32, 24}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.keySize << ", nonce " << c.nonceSize);
        const QByteArray key(c.keySize, '\x01');
        const QByteArray nonce(c.nonceSize, '\x02');
        EXPECT_THROW(chacha20Poly1305Seal(key, nonce, v.plaintext, v.aad), std::invalid_argument);
        // The ciphertext and tag do not belong to these keys, yet the expected type is
        // std::invalid_argument: the size check must come before authentication.
        EXPECT_THROW(chacha20Poly1305Open(key, nonce, v.ciphertext, v.tag, v.aad),
                     std::invalid_argument);
        EXPECT_THROW(chacha20Poly1305OpenCombined(key, nonce, v.ciphertext + v.tag, v.aad),
                     std::invalid_argument);
    }
}

}  // namespace
}  // namespace navira::crypto
