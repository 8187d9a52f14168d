#pragma once

// The device PIN's form and the lockout rules over the stored counters: three wrong PINs in a
// row start a 30-second cooldown, six since the last successful unlock require an online
// sign-in and a new PIN. Pure functions of the counters and the present moment.

#include "core/session/session_records.h"
#include "foundation/time/instant.h"

#include <QString>

#include <chrono>
#include <optional>

namespace navira {

inline constexpr int kPinFailuresBeforeCooldown = 3;
inline constexpr int kPinFailuresBeforeReset = 6;
inline constexpr std::chrono::seconds kPinCooldown{30};

// Exactly six ASCII digits: nothing trimmed, no other script's digits.
bool isDevicePinForm(const QString &pin);

namespace pin_lockout {

bool isInCooldown(const PinLockoutSnapshot &lockout, Instant now);

// "Try again in N seconds", N the whole seconds left (at least 1), in Persian digits.
QString cooldownMessage(const PinLockoutSnapshot &lockout, Instant now);

// Why no PIN, biometric or PIN-change attempt may be made now, or none: the required online
// sign-in, then the required reset, then a running cooldown.
std::optional<QString> lockoutError(const PinLockoutSnapshot &lockout,
                                    bool onlineSignInRequired,
                                    Instant now);

// The counters after one more wrong PIN and the message that tells so.
struct PinFailure
{
    PinLockoutSnapshot lockout;
    QString message;
};
// What the ladder says on a wrong secret below the cooldown and at the reset.
struct FailureTexts
{
    const char *wrong;
    const char *tooMany;
};
// The device PIN's texts; an offline account's password climbs the same ladder with its own.
FailureTexts pinFailureTexts();
FailureTexts accountPasswordFailureTexts();
PinFailure registerFailure(const PinLockoutSnapshot &lockout,
                           Instant now,
                           FailureTexts texts = pinFailureTexts());

// A wrong secret whose count could not be stored is held back as a cooldown would be (unless a
// reset or a cooldown already holds it): a store that refuses writes buys no faster guessing.
PinFailure unstoredFailure(const PinFailure &failure, Instant now);

// Whether any counter is set, so a successful unlock has a stored snapshot to delete.
bool hasLockoutValues(const PinLockoutSnapshot &lockout);

}  // namespace pin_lockout

}  // namespace navira
