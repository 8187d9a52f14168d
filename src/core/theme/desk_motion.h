#pragma once

#include <chrono>
#include <memory>
#include <optional>

namespace navira {

// The platform's wish to reduce motion. Qt 6.4 exposes no such setting, so the engine installs
// a platform implementation; without one the answer is "unknown", which counts as no.
class MotionPreference
{
public:
    virtual ~MotionPreference() = default;
    virtual std::optional<bool> reduceMotion() const = 0;
};

// For tests and previews: answers whatever it was last told.
class FakeMotionPreference : public MotionPreference
{
public:
    explicit FakeMotionPreference(std::optional<bool> value = {}) : m_value(value) {}
    void setReduceMotion(std::optional<bool> value) { m_value = value; }
    std::optional<bool> reduceMotion() const override { return m_value; }

private:
    std::optional<bool> m_value;
};

// The shared motion rule: every timed transition of the design system takes its duration
// through deskDuration, which collapses to 1 ms when the platform asks to reduce motion.
struct DeskMotionX
{
    static void setMotionPreference(std::shared_ptr<MotionPreference> preference);
    static bool deskReducedMotion();
    static std::chrono::milliseconds deskDuration(std::chrono::milliseconds duration);
    static int deskDurationMs(int durationMs);
};

}  // namespace navira
