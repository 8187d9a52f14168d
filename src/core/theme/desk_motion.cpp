/*
 * Shortens transition times to 1 ms when the installed preference asks for reduced motion. The
 * preference sits in one process-wide slot and is asked again on each call, so a change affects
 * the next duration requested, not one already handed out.
 */
#include "core/theme/desk_motion.h"

namespace navira {

namespace {

std::shared_ptr<MotionPreference> &motionPreferenceSlot()
{
    static std::shared_ptr<MotionPreference> slot;
    return slot;
}

}  // namespace

void DeskMotionX::setMotionPreference(std::shared_ptr<MotionPreference> preference)
{
    motionPreferenceSlot() = std::move(preference);
}

bool DeskMotionX::deskReducedMotion()
{
    const auto &pref = motionPreferenceSlot();
    // No preference installed and an unknown answer both count as full motion.
    return pref && pref->reduceMotion().value_or(false);
}

std::chrono::milliseconds DeskMotionX::deskDuration(std::chrono::milliseconds duration)
{
    return deskReducedMotion() ? std::chrono::milliseconds(1) : duration;
}

int DeskMotionX::deskDurationMs(int durationMs)
{
    return deskReducedMotion() ? 1 : durationMs;
}

}  // namespace navira
