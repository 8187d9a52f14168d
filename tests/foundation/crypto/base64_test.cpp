/*
 * Checks the standard and URL-safe Base64 encoders and decoders against fixed vectors, round trips
 * and malformed text. Encoding is compared as text, while decoding yields an optional that holds
 * the bytes or is std::nullopt when the text is refused. The tables drive both alphabets and
 * several input types through the same expectations, so the overloads have to agree on what they
 * accept. SCOPED_TRACE names the row or length in a failure.
 */
#include "foundation/crypto/base64.h"

#include <gtest/gtest.h>

#include <optional>

namespace navira::crypto {
namespace {

// RFC 4648 section 10.
TEST(CryptoBase64, EncodesAndDecodesThePublishedVectors)
{
    struct Case
    {
        QByteArray bytes;
        QString padded;
        QString unpadded;
    };
    const Case cases[] = {
        {"", "", ""},
        {"f", "Zg==", "Zg"},
        {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg"},
        {"fooba", "Zm9vYmE=", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.constData());
        EXPECT_EQ(toBase64(c.bytes), c.padded);
        EXPECT_EQ(toBase64Url(c.bytes, Base64Padding::Keep), c.padded);
        EXPECT_EQ(toBase64Url(c.bytes, Base64Padding::Omit), c.unpadded);
        // Decoding takes padded and unpadded text in either alphabet. The empty row must give an
        // optional holding empty bytes; std::nullopt would compare unequal.
        for (const QString &text : {c.padded, c.unpadded}) {
            EXPECT_EQ(fromBase64(text), c.bytes);
            EXPECT_EQ(fromBase64Url(text), c.bytes);
            EXPECT_EQ(fromBase64(text.toLatin1()), c.bytes);
            EXPECT_EQ(fromBase64Url(text.toLatin1()), c.bytes);
            EXPECT_EQ(fromBase64Url(text.toStdString()), c.bytes);
        }
    }
}

// Bytes whose encodings use the two characters the alphabets disagree on.
TEST(CryptoBase64, KeepsTheTwoAlphabetsApart)
{
    // The bits of fb ef ff regroup into the six-bit values 62, 62, 63, 63, the two positions where
    // the alphabets differ.
    const QByteArray bytes = QByteArray::fromHex("fbefff");
    EXPECT_EQ(toBase64(bytes), "++//");
    EXPECT_EQ(toBase64Url(bytes, Base64Padding::Omit), "--__");
    EXPECT_EQ(fromBase64(QStringView(u"++//")), bytes);
    EXPECT_EQ(fromBase64Url(QStringView(u"--__")), bytes);
    EXPECT_EQ(fromBase64(QStringView(u"--__")), std::nullopt);
    EXPECT_EQ(fromBase64Url(QStringView(u"++//")), std::nullopt);
}

TEST(CryptoBase64, RoundTripsEveryLengthAndByteValue)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    // The bound is inclusive, so the run goes from the empty input to all 256 bytes and meets each
    // remainder modulo 3.
    for (qsizetype length = 0; length <= all.size(); ++length) {
        SCOPED_TRACE(length);
        const QByteArray bytes = all.first(length);
        EXPECT_EQ(fromBase64(toBase64(bytes)), bytes);
        EXPECT_EQ(fromBase64Url(toBase64Url(bytes, Base64Padding::Keep)), bytes);
        EXPECT_EQ(fromBase64Url(toBase64Url(bytes, Base64Padding::Omit)), bytes);
    }
}

// The sizes of the stored key texts: 32 bytes padded is 44 characters ending in "=".
TEST(CryptoBase64, PaddedUrlTextOfAKeyHasTheStoredLength)
{
    // 32 bytes are ten groups of three (40 characters) plus two bytes, which give three characters
    // and one "=". Likewise 12 bytes fill four groups without padding, and 16 leave one byte,
    // which ends in "==".
    const QByteArray key(32, '\x7f');
    const QString text = toBase64Url(key, Base64Padding::Keep);
    EXPECT_EQ(text.size(), 44);
    EXPECT_TRUE(text.endsWith(u'='));
    EXPECT_EQ(toBase64Url(QByteArray(12, '\x01'), Base64Padding::Keep).size(), 16);
    EXPECT_EQ(toBase64Url(QByteArray(16, '\x01'), Base64Padding::Keep).size(), 24);
}

TEST(CryptoBase64, RejectsMalformedText)
{
    struct Case
    {
        const char *name;
        QString text;
    };
    // The unused-bits rows keep one encoding per value: "Zg==" is the byte "f" with four zero bits
    // left over, whereas "Zh==" leaves 0001 and would otherwise decode to the same byte.
    const Case cases[] = {
        {"single character", "Z"},
        {"five characters", "Zm9vY"},
        {"padding too short", "Zg="},
        {"padding too long", "Zg==="},
        {"padding on a full group", "Zm9v===="},
        {"padding only", "===="},
        {"one padding character only", "="},
        {"padding not matching the length", "Zm8=="},
        {"padding inside", "Zg==Zm9v"},
        {"character outside both alphabets", "Zm9v!"},
        {"line break", "Zm9v\nYmFy"},
        {"space", "Zm9v YmFy"},
        {"leading space", " Zm9v"},
        {"trailing space", "Zm9v "},
        {"non-zero unused bits after one byte", "Zh=="},
        {"non-zero unused bits after two bytes", "Zm9="},
        {"non-ASCII letter", QString::fromUtf8("Zm9\u06F1")},
        {"embedded zero character", QString::fromLatin1("Zm\0v", 4)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fromBase64(c.text), std::nullopt);
        EXPECT_EQ(fromBase64Url(c.text), std::nullopt);
        // The two conversions agree only for ASCII text. U+06F1 becomes "?" in Latin-1 but two
        // bytes in UTF-8, so that row skips the byte overloads, which would be given a different
        // text.
        if (c.text.toLatin1() == c.text.toUtf8()) {
            EXPECT_EQ(fromBase64(c.text.toLatin1()), std::nullopt);
            EXPECT_EQ(fromBase64Url(c.text.toLatin1()), std::nullopt);
        }
    }
}

}  // namespace
}  // namespace navira::crypto
