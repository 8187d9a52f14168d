#include "foundation/uuid/uuid_v7_generator.h"

#include "foundation/crypto/secure_random.h"

#include <QDateTime>

#include <stdexcept>
#include <utility>

namespace navira {

namespace {

// 8 bytes become rand_b (62 bits after the variant); 2 more seed the counter when needed.
constexpr qsizetype kRandomBytesPerUuid = 10;
constexpr quint16 kCounterMax = 0x0FFF;
// The seed's top bit is clear, leaving room for at least 2048 values in one millisecond.
constexpr quint16 kCounterSeedMask = 0x07FF;

}  // namespace

UuidV7Generator::UuidV7Generator() : UuidV7Generator(MillisecondClock(), RandomSource()) {}

UuidV7Generator &UuidV7Generator::shared()
{
    static UuidV7Generator generator;
    return generator;
}

UuidV7Generator::UuidV7Generator(MillisecondClock clock, RandomSource random)
    : m_clock(clock ? std::move(clock) : MillisecondClock(&QDateTime::currentMSecsSinceEpoch))
    , m_random(random ? std::move(random) : RandomSource(&crypto::secureRandomBytes))
{}

QString UuidV7Generator::generate()
{
    return next().toString();
}

Uuid UuidV7Generator::next()
{
    // The injected clock and random source are only ever called under the lock, so they need
    // not be thread-safe themselves.
    std::lock_guard lock(m_mutex);
    const QByteArray random = m_random(kRandomBytesPerUuid);
    if (random.size() != kRandomBytesPerUuid)
        throw std::logic_error("UUID random source returned the wrong number of bytes");
    const qint64 now = m_clock();
    if (now < 0 || now > Uuid::kMaxUnixMs)
        throw std::out_of_range("clock reading does not fit a version-7 UUID timestamp");

    const auto freshCounter = [&random] {
        return quint16(((quint8(random[8]) << 8) | quint8(random[9])) & kCounterSeedMask);
    };
    if (now > m_lastMs) {
        m_lastMs = now;
        m_counter = freshCounter();
    } else if (m_counter < kCounterMax) {
        ++m_counter;
    } else {
        if (m_lastMs == Uuid::kMaxUnixMs)
            throw std::out_of_range("version-7 UUID timestamps exhausted");
        ++m_lastMs;
        m_counter = freshCounter();
    }

    Uuid::Bytes bytes{};
    for (int i = 0; i < 6; ++i)
        bytes[std::size_t(i)] = quint8(m_lastMs >> (8 * (5 - i)));
    bytes[6] = quint8(0x70 | (m_counter >> 8));
    bytes[7] = quint8(m_counter & 0xFF);
    for (int i = 0; i < 8; ++i)
        bytes[std::size_t(8 + i)] = quint8(random[i]);
    bytes[8] = quint8((bytes[8] & 0x3F) | 0x80);
    return Uuid(bytes);
}

}  // namespace navira
