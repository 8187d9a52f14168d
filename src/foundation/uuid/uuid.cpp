/*
 * Converts UUIDs between text, raw bytes and the stored array, and reads the timestamp of
 * version-7 values. Input of the wrong length is refused before any byte is copied, so the fixed
 * 16-byte array cannot be overrun.
 */
#include "foundation/uuid/uuid.h"

#include <algorithm>

namespace navira {

namespace {

constexpr qsizetype kUuidTextLength = 36;
// Indexes into the text; toString() writes its dashes at these same places, so both must agree.
constexpr std::array<qsizetype, 4> kUuidDashPositions = {8, 13, 18, 23};

int uuidHexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

}  // namespace

std::optional<Uuid> Uuid::fromString(QStringView text)
{
    if (text.size() != kUuidTextLength)
        return std::nullopt;
    Bytes bytes{};
    int nibbles = 0;
    for (qsizetype i = 0; i < kUuidTextLength; ++i) {
        const char16_t c = text[i].unicode();
        const bool dashExpected = std::find(kUuidDashPositions.begin(), kUuidDashPositions.end(), i)
                                  != kUuidDashPositions.end();
        if (dashExpected) {
            if (c != u'-')
                return std::nullopt;
            continue;
        }
        const int value = uuidHexValue(c);
        if (value < 0)
            return std::nullopt;
        // The high digit comes first: "a7" makes the byte 0x0A, then 0x0A << 4 | 7 = 0xA7. The 32
        // digits fill exactly 16 bytes.
        bytes[nibbles / 2] = quint8((bytes[nibbles / 2] << 4) | value);
        ++nibbles;
    }
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::fromRfc4122(QByteArrayView bytes)
{
    if (bytes.size() != qsizetype(sizeof(Bytes)))
        return std::nullopt;
    Bytes copy{};
    std::copy(bytes.begin(), bytes.end(), copy.begin());
    return Uuid(copy);
}

QByteArray Uuid::toRfc4122() const
{
    return QByteArray(reinterpret_cast<const char *>(m_bytes.data()), qsizetype(m_bytes.size()));
}

QString Uuid::toString() const
{
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    QString text;
    text.reserve(kUuidTextLength);
    for (std::size_t i = 0; i < m_bytes.size(); ++i) {
        // Byte indexes, not text positions: the dash before byte 6 follows 12 digits and one dash,
        // at position 13.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.append(u'-');
        text.append(QChar(kDigits[m_bytes[i] >> 4]));
        text.append(QChar(kDigits[m_bytes[i] & 0x0F]));
    }
    return text;
}

bool Uuid::isNil() const
{
    return std::all_of(m_bytes.begin(), m_bytes.end(), [](quint8 b) { return b == 0; });
}

std::optional<qint64> Uuid::unixTimestampMs() const
{
    // In other versions or variants the first six bytes need not be a Unix time.
    if (version() != 7 || !isRfc9562Variant())
        return std::nullopt;
    qint64 ms = 0;
    // Most significant byte first: six bytes ending in 01 02, the rest zero, give 258. 48 bits
    // cannot reach the sign bit.
    for (int i = 0; i < 6; ++i)
        ms = (ms << 8) | m_bytes[std::size_t(i)];
    return ms;
}

}  // namespace navira
