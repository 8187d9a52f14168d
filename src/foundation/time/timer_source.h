#pragma once

// One-shot and repeating timers behind an interface, so code that waits (idle lock, clocks,
// retry back-off, sync cadence) can be driven by ManualTimerSource in tests instead of sleeping.

#include "foundation/time/instant.h"

#include <QtGlobal>

#include <functional>

namespace navira {

using TimerId = quint64;

class TimerSource
{
public:
    virtual ~TimerSource() = default;

    // Calls `callback` once after `delay` (negative counts as zero). Returns an id for cancel();
    // ids are never 0 and never reused by one source.
    virtual TimerId singleShot(Duration delay, std::function<void()> callback) = 0;
    // Calls `callback` every `interval` until cancelled. The interval must be positive
    // (std::invalid_argument otherwise).
    virtual TimerId repeating(Duration interval, std::function<void()> callback) = 0;
    // Stops a timer; unknown, fired or already cancelled ids are ignored. A timer may cancel
    // itself or any other timer from inside a callback.
    virtual void cancel(TimerId id) = 0;
    // True while a timer will still fire.
    virtual bool isActive(TimerId id) const = 0;
};

// Owns one timer and cancels it when destroyed or re-armed; the source must outlive it.
class ScopedTimer
{
public:
    ScopedTimer() = default;
    ScopedTimer(TimerSource &source, TimerId id) : m_source(&source), m_id(id) {}
    ScopedTimer(ScopedTimer &&other) noexcept : m_source(other.m_source), m_id(other.m_id)
    {
        other.m_id = 0;
    }
    ScopedTimer &operator=(ScopedTimer &&other) noexcept
    {
        if (this != &other) {
            cancel();
            m_source = other.m_source;
            m_id = other.m_id;
            other.m_id = 0;
        }
        return *this;
    }
    ScopedTimer(const ScopedTimer &) = delete;
    ScopedTimer &operator=(const ScopedTimer &) = delete;
    ~ScopedTimer() { cancel(); }

    void cancel()
    {
        if (m_source && m_id != 0)
            m_source->cancel(m_id);
        m_id = 0;
    }
    bool isActive() const { return m_source && m_id != 0 && m_source->isActive(m_id); }
    TimerId id() const { return m_id; }

private:
    TimerSource *m_source = nullptr;
    TimerId m_id = 0;
};

}  // namespace navira
