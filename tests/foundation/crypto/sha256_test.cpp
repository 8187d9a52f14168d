/*
 * Checks SHA-256 and HMAC-SHA-256 against published results written as lowercase hex, the form
 * toHex produces. The messages and keys are picked around the 64-byte block size, where padding
 * and key handling change. A mismatch is reported under the name of its row.
 */
#include "foundation/crypto/sha256.h"

#include "hex_bytes.h"

#include <gtest/gtest.h>

namespace navira::crypto {
namespace {

using test::hexBytes;

TEST(CryptoSha256, MatchesPublishedDigests)
{
    struct Case
    {
        const char *name;
        QByteArray message;
        const char *digest;
    };
    // The "two blocks" message is 56 bytes; with one padding byte and the 8-byte length it needs
    // 65, one more than a block holds. One million bytes fill exactly 15625 blocks, so the padding
    // takes a block of its own.
    const Case cases[] = {
        {"empty", QByteArray(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc",
         QByteArray("abc"),
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks",
         QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"one million a",
         QByteArray(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray digest = sha256(c.message);
        // Together with the 64 hex digits compared next, this holds kSha256Size to 32.
        EXPECT_EQ(digest.size(), kSha256Size);
        EXPECT_EQ(digest.toHex(), QByteArray(c.digest));
    }
}

// RFC 4231 test cases 1-4, 6 and 7 (case 5 publishes a truncated MAC only).
TEST(CryptoHmacSha256, MatchesPublishedMacs)
{
    struct Case
    {
        const char *name;
        QByteArray key;
        QByteArray message;
        const char *mac;
    };
    // HMAC pads a key of up to 64 bytes with zeros and hashes a longer one first. The 4-, 20- and
    // 25-byte keys take the first path and the 131-byte keys the second, while the last row shows
    // that an empty key and message are accepted input.
    const Case cases[] = {
        {"case 1",
         QByteArray(20, '\x0b'),
         QByteArray("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"case 2 short key",
         QByteArray("Jefe"),
         QByteArray("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"case 3",
         QByteArray(20, '\xaa'),
         QByteArray(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"case 4",
         hexBytes("0102030405060708090a0b0c0d0e0f10111213141516171819"),
         QByteArray(50, '\xcd'),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"case 6 key longer than a block",
         QByteArray(131, '\xaa'),
         QByteArray("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"case 7 key and data longer than a block",
         QByteArray(131, '\xaa'),
         QByteArray("This is a test using a larger than block-size key and a larger than "
                    "block-size data. The key needs to be hashed before being used by the HMAC "
                    "algorithm."),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
        {"empty key and message",
         QByteArray(),
         QByteArray(),
         "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hmacSha256(c.key, c.message).toHex(), QByteArray(c.mac));
    }
}

}  // namespace
}  // namespace navira::crypto
