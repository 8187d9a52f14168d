/*
 * Compares PBKDF2-HMAC-SHA256 output with known derivations and checks that unusable parameters
 * are refused. The rows vary the iteration count, output length and input bytes, since each
 * affects a different part of the derivation.
 */
#include "foundation/crypto/pbkdf2.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace navira::crypto {
namespace {

TEST(CryptoPbkdf2HmacSha256, MatchesKnownDerivations)
{
    struct Case
    {
        QByteArray password;
        QByteArray salt;
        int iterations;
        qsizetype length;
        const char *derived;
    };
    // One iteration returns the first HMAC result directly, while two is the smallest count that
    // has to XOR results together. The 40-byte row needs one full 32-byte block and 8 bytes of the
    // next; the 16-byte row cuts a block short.
    const Case cases[] = {
        {"password",
         "salt",
         1,
         32,
         "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
        {"password",
         "salt",
         2,
         32,
         "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
        {"password",
         "salt",
         4096,
         32,
         "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
        // Longer than one HMAC output: the second block must follow the first.
        {"passwordPASSWORDpassword",
         "saltSALTsaltSALTsaltSALTsaltSALTsalt",
         4096,
         40,
         "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
        // Embedded zero bytes: lengths are passed, never measured as C strings.
        {QByteArray("pass\0word", 9),
         QByteArray("sa\0lt", 5),
         4096,
         16,
         "89b69d0516f829893c696226650a8687"},
    };
    for (const Case &c : cases) {
        // The password is traced in hex because a zero byte would end the printed C string early.
        SCOPED_TRACE(testing::Message() << c.password.toHex().constData() << " x" << c.iterations);
        EXPECT_EQ(pbkdf2HmacSha256(c.password, c.salt, c.iterations, c.length).toHex(),
                  QByteArray(c.derived));
    }
}

TEST(CryptoPbkdf2HmacSha256, RefusesMeaninglessParameters)
{
    struct Case
    {
        int iterations;
        qsizetype length;
    };
    // Each row has one bad value beside a usable one, so both checks are needed to pass.
    for (const Case &c : {Case{0, 32}, Case{-1, 32}, Case{1, 0}, Case{1, -1}}) {
        SCOPED_TRACE(testing::Message() << c.iterations << " iterations, length " << c.length);
        EXPECT_THROW(pbkdf2HmacSha256("password", "salt", c.iterations, c.length),
                     std::invalid_argument);
    }
}

}  // namespace
}  // namespace navira::crypto
