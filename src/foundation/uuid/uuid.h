#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <array>
#include <compare>
#include <optional>

namespace navira {

// A 128-bit UUID of any version (RFC 9562). Ordering is byte order, which for version-7 values
// is creation order and matches the order of their lower-case text.
class Uuid
{
public:
    using Bytes = std::array<quint8, 16>;

    // Version-7 timestamps are 48-bit Unix milliseconds.
    static constexpr qint64 kMaxUnixMs = (qint64(1) << 48) - 1;

    constexpr Uuid() = default;  // the nil UUID
    constexpr explicit Uuid(const Bytes &bytes) : m_bytes(bytes) {}

    // Accepts exactly the 36-character 8-4-4-4-12 form, hex digits in either case; no braces,
    // no "urn:uuid:" prefix, no surrounding space. Identifiers from stored data and from the
    // server are checked with this before use.
    static std::optional<Uuid> fromString(QStringView text);
    // The 16 bytes in network order; any other length is std::nullopt.
    static std::optional<Uuid> fromRfc4122(QByteArrayView bytes);

    const Bytes &bytes() const { return m_bytes; }
    QByteArray toRfc4122() const;
    // 36 lower-case characters, 8-4-4-4-12.
    QString toString() const;

    bool isNil() const;
    // The version field (high nibble of byte 6), whatever the variant.
    int version() const { return m_bytes[6] >> 4; }
    // True for the variant RFC 9562 defines (bits 10 at the top of byte 8).
    bool isRfc9562Variant() const { return (m_bytes[8] & 0xC0) == 0x80; }
    // Milliseconds since the Unix epoch of a version-7 UUID of the RFC variant, else nullopt.
    std::optional<qint64> unixTimestampMs() const;

    friend constexpr auto operator<=>(const Uuid &, const Uuid &) = default;

private:
    Bytes m_bytes{};
};

}  // namespace navira
