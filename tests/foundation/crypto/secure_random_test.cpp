/*
 * Tests random byte generation and the constant-time comparison through their results. Random
 * output cannot be compared with fixed values, so size and inequality stand in for it. Timing is
 * not measured here.
 */
#include "foundation/crypto/secure_random.h"
#include "foundation/crypto/constant_time.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace navira::crypto {
namespace {

TEST(CryptoSecureRandom, DeliversTheRequestedNumberOfFreshBytes)
{
    // Zero is a valid request and gives an empty array, unlike a negative count, which throws.
    for (const qsizetype count : {0, 1, 12, 32, 100000}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(secureRandomBytes(count).size(), count);
    }
    // Two 32-byte draws coincide with probability 2^-256; equality means a broken source.
    EXPECT_NE(secureRandomBytes(32), secureRandomBytes(32));
    // Catches a buffer that was sized and zeroed but not filled.
    EXPECT_NE(secureRandomBytes(32), QByteArray(32, '\0'));
}

TEST(CryptoSecureRandom, RefusesNegativeCounts)
{
    EXPECT_THROW(secureRandomBytes(-1), std::invalid_argument);
}

TEST(CryptoConstantTimeEquals, ComparesWholeInputs)
{
    struct Case
    {
        const char *name;
        QByteArray a;
        QByteArray b;
        bool equal;
    };
    const QByteArray mac(32, '\x5a');
    // The copy detaches from mac on the first write, so mac keeps its original bytes.
    QByteArray firstDiffers = mac;
    firstDiffers[0] = 'x';
    QByteArray lastDiffers = mac;
    lastDiffers[31] = 'x';
    const Case cases[] = {
        {"same bytes", mac, QByteArray(32, '\x5a'), true},
        {"both empty", QByteArray(), QByteArray(), true},
        {"first byte differs", mac, firstDiffers, false},
        {"last byte differs", mac, lastDiffers, false},
        {"prefix", mac, mac.first(31), false},
        {"longer", mac, mac + '\x5a', false},
        {"one empty", mac, QByteArray(), false},
        {"trailing zero byte", QByteArray("ab"), QByteArray("ab\0", 3), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(constantTimeEquals(c.a, c.b), c.equal);
        // Swapping the arguments puts the shorter input on either side, so a loop bounded by one
        // operand's length would be noticed.
        EXPECT_EQ(constantTimeEquals(c.b, c.a), c.equal);
    }
}

}  // namespace
}  // namespace navira::crypto
