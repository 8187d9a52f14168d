/*
 * Turns bytes into Base64 text and back. Encoding is left to Qt, with options choosing the
 * alphabet and padding, while decoding runs through one strict routine that is handed the lookup
 * table of the wanted alphabet. The QString decoders first narrow their text to ASCII bytes, pass
 * these to the byte overload of the same name and wipe the narrowed copy before returning.
 */
#include "foundation/crypto/base64.h"

#include <openssl/crypto.h>

#include <array>
#include <cstdint>

namespace navira::crypto {

namespace {

using Base64DecodeTable = std::array<std::int8_t, 256>;

// Maps A-Z to 0-25, a-z to 26-51, 0-9 to 52-61 and the two given characters to 62 and 63.
// Everything else stays -1, including '=', so an equals sign before the trailing run is refused
// like any foreign character.
constexpr Base64DecodeTable makeBase64DecodeTable(char plus, char slash)
{
    Base64DecodeTable table{};
    table.fill(-1);
    std::int8_t value = 0;
    for (char c = 'A'; c <= 'Z'; ++c)
        table[static_cast<unsigned char>(c)] = value++;
    for (char c = 'a'; c <= 'z'; ++c)
        table[static_cast<unsigned char>(c)] = value++;
    for (char c = '0'; c <= '9'; ++c)
        table[static_cast<unsigned char>(c)] = value++;
    table[static_cast<unsigned char>(plus)] = value++;
    table[static_cast<unsigned char>(slash)] = value;
    return table;
}

constexpr Base64DecodeTable kStandardTable = makeBase64DecodeTable('+', '/');
constexpr Base64DecodeTable kUrlTable = makeBase64DecodeTable('-', '_');

std::optional<QByteArray> decodeBase64Strict(QByteArrayView text, const Base64DecodeTable &table)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == '=')
        --end;
    const qsizetype padding = text.size() - end;
    const qsizetype remainder = end % 4;
    // One leftover character cannot hold a byte; padding, when present, must complete the last
    // group exactly.
    if (remainder == 1)
        return std::nullopt;
    // "QQ==" has end 2, remainder 2 and padding 2, which fits; "QQ=" and "QUJD=" are refused. Text
    // without padding skips this check.
    if (padding > 0 && (remainder == 0 || padding != 4 - remainder))
        return std::nullopt;

    QByteArray out;
    // Two leftover characters give one more byte and three give two, so the extra 2 covers either
    // case.
    out.reserve(end / 4 * 3 + 2);
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (qsizetype i = 0; i < end; ++i) {
        const std::int8_t value = table[static_cast<unsigned char>(text[i])];
        if (value < 0)
            return std::nullopt;
        // At most 12 bits are pending here, so the mask drops bits already written out. For "QQ"
        // the value is 1040 with 12 bits: 1040 >> 4 gives 65, and the low four bits are zero. "QR"
        // gives 1041, whose leftover 1 is refused below.
        accumulator = ((accumulator << 6) | std::uint32_t(value)) & 0xFFFFFFu;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.append(char((accumulator >> bits) & 0xFFu));
        }
    }
    // Non-zero unused bits would let two different texts stand for the same bytes.
    if (bits > 0 && (accumulator & ((1u << bits) - 1u)) != 0)
        return std::nullopt;
    return out;
}

// Decoded texts are often keys; the intermediate copy is wiped rather than left on the heap.
void wipeBase64Copy(QByteArray &copy)
{
    // data() detaches a shared QByteArray, which would wipe a fresh copy instead, so the buffer
    // passed in must have no other owner.
    OPENSSL_cleanse(copy.data(), size_t(copy.size()));
}

std::optional<QByteArray> asciiOnly(QStringView text)
{
    QByteArray ascii;
    // Reserving the full size keeps append from reallocating, which would leave an unwiped older
    // buffer behind.
    ascii.reserve(text.size());
    for (const QChar c : text) {
        // Checked before narrowing, because U+0141 cut to eight bits would pass as 'A'.
        if (c.unicode() > 0x7F) {
            wipeBase64Copy(ascii);
            return std::nullopt;
        }
        ascii.append(char(c.unicode()));
    }
    return ascii;
}

// fromRawData avoids a heap copy of the input, and the Latin-1 intermediate is wiped: both are
// often keys.
QString encodeBase64(QByteArrayView bytes, QByteArray::Base64Options options)
{
    QByteArray encoded = QByteArray::fromRawData(bytes.data(), bytes.size()).toBase64(options);
    QString text = QString::fromLatin1(encoded);
    wipeBase64Copy(encoded);
    return text;
}

}  // namespace

QString toBase64(QByteArrayView bytes)
{
    return encodeBase64(bytes, QByteArray::Base64Encoding);
}

QString toBase64Url(QByteArrayView bytes, Base64Padding padding)
{
    QByteArray::Base64Options options = QByteArray::Base64UrlEncoding;
    if (padding == Base64Padding::Omit)
        options |= QByteArray::OmitTrailingEquals;
    return encodeBase64(bytes, options);
}

std::optional<QByteArray> fromBase64(QByteArrayView text)
{
    return decodeBase64Strict(text, kStandardTable);
}

std::optional<QByteArray> fromBase64(QStringView text)
{
    std::optional<QByteArray> ascii = asciiOnly(text);
    if (!ascii)
        return std::nullopt;
    std::optional<QByteArray> bytes = fromBase64(QByteArrayView(*ascii));
    // Reached for refused text too, so the copy is wiped whether or not decoding succeeded.
    wipeBase64Copy(*ascii);
    return bytes;
}

std::optional<QByteArray> fromBase64Url(QByteArrayView text)
{
    return decodeBase64Strict(text, kUrlTable);
}

std::optional<QByteArray> fromBase64Url(QStringView text)
{
    std::optional<QByteArray> ascii = asciiOnly(text);
    if (!ascii)
        return std::nullopt;
    std::optional<QByteArray> bytes = fromBase64Url(QByteArrayView(*ascii));
    wipeBase64Copy(*ascii);
    return bytes;
}

}  // namespace navira::crypto
