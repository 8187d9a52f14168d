#pragma once

#include "foundation/uuid/uuid.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <mutex>

namespace navira {

// Makes version-7 UUIDs (RFC 9562): 48-bit Unix milliseconds, then random bits. Every value is
// greater than the one before it from the same generator, so identifiers made in a burst sort
// in creation order:
// - rand_a (12 bits) is a counter, seeded with 11 random bits at each new millisecond so the
//   first value of a millisecond is still unpredictable and at least 2048 more fit after it;
// - when the counter runs out, the timestamp moves one millisecond ahead of the clock instead
//   of repeating or going down;
// - when the clock steps back, the last timestamp is kept and the counter goes on.
// rand_b (62 bits) is fresh secure randomness in every value, which keeps values of separate
// generators and processes apart. Safe to call from several threads; the clock and random
// source are called under a lock.
//
// The order holds only within one generator: two generators reading the same clock interleave
// out of order. So the application makes every identifier with shared(), the process's one
// generator; the constructor taking a clock is for tests.
class UuidV7Generator
{
public:
    // Milliseconds since the Unix epoch. Injected by tests; the system clock otherwise.
    using MillisecondClock = std::function<qint64()>;
    // Returns exactly the requested number of bytes. The secure random generator otherwise.
    using RandomSource = std::function<QByteArray(qsizetype)>;

    // The process-wide generator, on the system clock and the secure random generator.
    static UuidV7Generator &shared();

    // An empty clock or random source means the default one.
    explicit UuidV7Generator(MillisecondClock clock, RandomSource random = {});

    UuidV7Generator(const UuidV7Generator &) = delete;
    UuidV7Generator &operator=(const UuidV7Generator &) = delete;

    // The next identifier as 36 lower-case characters, 8-4-4-4-12.
    QString generate();
    // The same as a value. Throws std::out_of_range when the clock reads outside 0..2^48-1 ms.
    Uuid next();

private:
    UuidV7Generator();

    std::mutex m_mutex;
    MillisecondClock m_clock;
    RandomSource m_random;
    qint64 m_lastMs = -1;  // the timestamp of the last value, which may lead the clock
    quint16 m_counter = 0;
};

}  // namespace navira
