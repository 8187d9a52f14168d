#pragma once

// Everything that asks "what time is it" takes a Clock, so tests can pin and move time.

#include "foundation/time/instant.h"

#include <atomic>

namespace navira {

class Clock
{
public:
    virtual ~Clock() = default;
    virtual Instant now() const = 0;
};

// The workstation's real-time clock (not adjusted for any server offset).
class SystemClock final : public Clock
{
public:
    Instant now() const override;
};

// A clock that only moves when told to. Safe to read from another thread while a test sets it.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(Instant start = Instant::fromUnixSeconds(0)) : m_micros(start.micros()) {}

    Instant now() const override { return Instant::fromMicros(m_micros.load()); }
    void set(Instant instant) { m_micros.store(instant.micros()); }
    void advance(Duration by) { m_micros.fetch_add(by.count()); }

private:
    std::atomic<qint64> m_micros;
};

}  // namespace navira
