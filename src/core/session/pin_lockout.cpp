/*
 * Checks the PIN's form and works out lockout steps from counters passed in, returning new values
 * and storing nothing. Callers test for a reset or cooldown first, register a failure after a
 * wrong secret, and pass the result through unstoredFailure when it could not be saved.
 */
#include "core/session/pin_lockout.h"

#include "core/l10n/persian_numerals.h"
#include "core/session/session_texts.h"

namespace navira {

namespace {

QString lockoutText(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

}  // namespace

bool isDevicePinForm(const QString &pin)
{
    if (pin.size() != 6)
        return false;
    for (const QChar c : pin) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

namespace pin_lockout {

bool isInCooldown(const PinLockoutSnapshot &lockout, Instant now)
{
    return lockout.blockedUntil && now < *lockout.blockedUntil;
}

QString cooldownMessage(const PinLockoutSnapshot &lockout, Instant now)
{
    if (!lockout.blockedUntil)
        return lockoutText(session_texts::kCooldownWithoutTime);
    // The difference counts microseconds, and the division drops the fraction: 29.4 seconds left
    // reads as 29. With 0.3 seconds left the result would be 0, so it is raised to 1.
    const qint64 seconds = std::max<qint64>(1, (*lockout.blockedUntil - now).count() / 1'000'000);
    return lockoutText(session_texts::kCooldownBefore) + PersianNumerals::toPersian(seconds)
           + lockoutText(session_texts::kCooldownAfter);
}

std::optional<QString> lockoutError(const PinLockoutSnapshot &lockout,
                                    bool onlineSignInRequired,
                                    Instant now)
{
    if (onlineSignInRequired)
        return lockoutText(session_texts::kSignInRequired);
    if (lockout.requiresOnlineReset)
        return lockoutText(session_texts::kOnlineResetRequired);
    if (isInCooldown(lockout, now))
        return cooldownMessage(lockout, now);
    return std::nullopt;
}

FailureTexts pinFailureTexts()
{
    return {session_texts::kWrongPin, session_texts::kTooManyWrongPins};
}

FailureTexts accountPasswordFailureTexts()
{
    return {session_texts::kWrongAccountPassword, session_texts::kTooManyWrongAccountPasswords};
}

// Two counts run side by side: failedAttempts restarts at each cooldown, totalFailures does not.
// From empty counters, failures one and two give the wrong-secret text, the third starts a
// cooldown with failedAttempts back at 0, four and five give the text again, and the sixth
// requires the reset. An ended cooldown's time stays in the snapshot, which is harmless because
// isInCooldown compares it with `now`.
PinFailure registerFailure(const PinLockoutSnapshot &lockout, Instant now, FailureTexts texts)
{
    PinFailure failure{lockout, {}};
    failure.lockout.totalFailures = lockout.totalFailures + 1;
    const qint64 failed = lockout.failedAttempts + 1;
    // The reset comes first: the sixth failure starts no cooldown.
    if (failure.lockout.totalFailures >= kPinFailuresBeforeReset) {
        failure.lockout.failedAttempts = failed;
        failure.lockout.requiresOnlineReset = true;
        failure.message = lockoutText(texts.tooMany);
    } else if (failed < kPinFailuresBeforeCooldown) {
        failure.lockout.failedAttempts = failed;
        failure.message = lockoutText(texts.wrong);
    } else {
        failure.lockout.failedAttempts = 0;
        failure.lockout.blockedUntil = now + kPinCooldown;
        failure.message = cooldownMessage(failure.lockout, now);
    }
    return failure;
}

PinFailure unstoredFailure(const PinFailure &failure, Instant now)
{
    if (failure.lockout.requiresOnlineReset || isInCooldown(failure.lockout, now))
        return failure;
    PinFailure held = failure;
    // totalFailures keeps its value, so held-back attempts still lead towards the reset.
    held.lockout.failedAttempts = 0;
    held.lockout.blockedUntil = now + kPinCooldown;
    held.message = cooldownMessage(held.lockout, now);
    return held;
}

bool hasLockoutValues(const PinLockoutSnapshot &lockout)
{
    return lockout != PinLockoutSnapshot{};
}

}  // namespace pin_lockout

}  // namespace navira
