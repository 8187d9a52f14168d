/*
 * Checks device PINs against a lockout held in memory and writes its changes to the secret store
 * and to the mirror's copy. After load(), the first attempt with a set-up merges the mirror's
 * counters, then the lockout is judged and only then is a hash verified. A wrong PIN goes through
 * registerWrongPin in both the unlock and the change path. An accepted PIN leaves the counters
 * alone; clearAfterUnlock must follow once the unlock has succeeded.
 */
#include "core/session/device_pin_guard.h"

#include "core/session/session_texts.h"

namespace navira {

namespace {

// The mirror copy's change of the PIN's counters (none: kept) and the time seen.
LockoutCopyChange pinLockoutChange(std::optional<PinLockoutSnapshot> pin, const TimeSeen &seen)
{
    LockoutCopyChange change;
    change.pin = std::move(pin);
    change.timeSeen = seen;
    return change;
}

QString pinText(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

PinCheck refusedPin(QString message)
{
    return PinCheck{PinCheck::Outcome::Refused, std::move(message)};
}

PinChange refusedPinChange(QString message)
{
    return PinChange{PinChange::Outcome::Refused, std::nullopt, std::move(message)};
}

}  // namespace

DevicePinGuard::DevicePinGuard(std::shared_ptr<SessionRecordStore> records,
                               std::shared_ptr<const SecretHasher> hasher,
                               std::shared_ptr<const Clock> clock,
                               std::function<std::shared_ptr<DeskActorRepository>()> mirror)
    : m_records(std::move(records))
    , m_hasher(std::move(hasher))
    , m_clock(std::move(clock))
    , m_mirror(std::move(mirror))
{}

QCoro::Task<PinLockoutSnapshot> DevicePinGuard::load()
{
    m_lockout = co_await m_records->readPinLockout();
    // Merged rather than assigned, so loading again never moves the time seen back.
    m_timeSeen = laterTimeSeen(m_timeSeen, co_await m_records->readTimeSeen());
    // The counters now come from the secret store alone, so the mirror's copy has to be merged
    // again.
    m_mirrorMerged = false;
    co_return m_lockout;
}

QCoro::Task<> DevicePinGuard::mergeMirrorCopy()
{
    // Read at the first attempt, not at load: the start-up decision does not wait for the
    // mirror, nor opens one on a workstation not yet set up.
    if (m_mirrorMerged)
        co_return;
    // Set before the read, so one load() leads to at most one merge, even when the mirror gives
    // nothing.
    m_mirrorMerged = true;
    const std::optional<LockoutCopy> copy = co_await readLockoutCopyOf(mirror());
    if (copy) {
        m_lockout = largerLockout(m_lockout, copy->pin);
        m_timeSeen = laterTimeSeen(m_timeSeen, copy->timeSeen);
    }
}

// Asked anew at each use, so a repository that becomes available later is picked up without
// rebuilding the guard.
std::shared_ptr<DeskActorRepository> DevicePinGuard::mirror() const
{
    if (!m_mirror)
        return nullptr;
    try {
        return m_mirror();
    } catch (const std::exception &) {
        return nullptr;  // no mirror yet: the secret store's copy alone counts
    }
}

Instant DevicePinGuard::judgedNow() const
{
    return judgeTime(m_timeSeen, m_clock->now());
}

std::optional<QString> DevicePinGuard::lockoutError(bool onlineSignInRequired) const
{
    return pin_lockout::lockoutError(m_lockout, onlineSignInRequired, judgedNow());
}

QCoro::Task<> DevicePinGuard::storeTimeSeen(std::optional<PinLockoutSnapshot> pin)
{
    // Called for its side effect: it moves m_timeSeen to the present, which is what the lines
    // below store.
    judgedNow();
    try {
        co_await m_records->writeTimeSeen(m_timeSeen);
    } catch (const std::exception &) {
        // Kept in memory and in the mirror; the next check stores it again. An unlock that
        // succeeded does not fail over it.
    }
    co_await changeLockoutCopyOf(mirror(), pinLockoutChange(pin, m_timeSeen));
}

QCoro::Task<PinCheck> DevicePinGuard::checkPin(QString pin,
                                               std::optional<WorkstationSetup> setup,
                                               bool onlineSignInRequired)
{
    if (m_checking)
        co_return PinCheck{PinCheck::Outcome::Ignored, {}};
    // Must come before the first co_await: while this coroutine is suspended, a second submission
    // may arrive and has to find m_checking set.
    const SubmissionMark mark(m_checking);
    if (setup)
        co_await mergeMirrorCopy();
    // Judged before any hashing, so an attempt during a lockout is neither verified nor counted.
    if (auto locked = lockoutError(onlineSignInRequired))
        co_return refusedPin(*locked);
    if (!isDevicePinForm(pin))
        co_return refusedPin(pinText(session_texts::kPinNotSixDigits));
    if (!setup)
        co_return refusedPin(pinText(session_texts::kNoSetup));
    const bool verified = co_await m_hasher->verify(pin, setup->pinHash);
    if (verified) {
        // Only the time seen is stored. With no counters passed, the mirror keeps the ones it has.
        co_await storeTimeSeen();
        co_return PinCheck{PinCheck::Outcome::Accepted, {}};
    }
    co_return refusedPin(co_await registerWrongPin());
}

QCoro::Task<PinChange> DevicePinGuard::changePin(QString currentPin,
                                                 QString newPin,
                                                 std::optional<WorkstationSetup> setup,
                                                 bool onlineSignInRequired)
{
    if (m_checking)
        co_return PinChange{PinChange::Outcome::Ignored, std::nullopt, {}};
    const SubmissionMark mark(m_checking);
    if (setup)
        co_await mergeMirrorCopy();
    if (auto locked = lockoutError(onlineSignInRequired))
        co_return refusedPinChange(*locked);
    if (!setup)
        co_return refusedPinChange(pinText(session_texts::kNoSetup));
    // Tested before the current PIN is verified, so a badly formed new PIN never costs an attempt.
    if (!isDevicePinForm(newPin))
        co_return refusedPinChange(pinText(session_texts::kNewPinNotSixDigits));
    const bool verified = co_await m_hasher->verify(currentPin, setup->pinHash);
    if (!verified)
        co_return refusedPinChange(co_await registerWrongPin());
    // A copy, so every field but the hash is carried over. The caller must go on with the returned
    // set-up, because later checks take the hash from the set-up they are given.
    WorkstationSetup changed = *setup;
    changed.pinHash = co_await m_hasher->hash(newPin);
    co_await m_records->writeSetup(changed);
    co_return PinChange{PinChange::Outcome::Changed, changed, {}};
}

QCoro::Task<QString> DevicePinGuard::hashPin(QString pin) const
{
    co_return co_await m_hasher->hash(std::move(pin));
}

QCoro::Task<QString> DevicePinGuard::registerWrongPin()
{
    pin_lockout::PinFailure failure = pin_lockout::registerFailure(m_lockout, judgedNow());
    m_lockout = failure.lockout;
    // The mirror's copy first: a secret store that refuses writes must not leave both unsaved.
    co_await storeTimeSeen(m_lockout);
    // The flag carries the failure out of the handler, since co_await is not allowed inside a
    // catch block.
    bool stored = true;
    try {
        co_await m_records->writePinLockout(m_lockout);
    } catch (const std::exception &) {
        stored = false;
    }
    if (!stored) {
        // The stricter result replaces the counters in memory, so the mirror, which holds the
        // first version by now, is written a second time.
        failure = pin_lockout::unstoredFailure(failure, judgedNow());
        m_lockout = failure.lockout;
        co_await changeLockoutCopyOf(mirror(), pinLockoutChange(m_lockout, m_timeSeen));
    }
    co_return failure.message;
}

QCoro::Task<> DevicePinGuard::clearAfterUnlock()
{
    // Must be read before the reset on the next line, which would make it false.
    const bool stored = pin_lockout::hasLockoutValues(m_lockout);
    m_lockout = PinLockoutSnapshot{};
    if (stored)
        co_await m_records->clearPinLockout();
    // The mirror has to be cleaned as well: if it still held 3 failures, the merge after the next
    // load() would take the larger of 0 and 3 and bring them back.
    co_await storeTimeSeen(PinLockoutSnapshot{});
}

// Deletes the stored counters without asking whether any were set. The time seen is kept and
// passed on, so forgetting the counters does not forget how far time had advanced.
QCoro::Task<> DevicePinGuard::forget()
{
    m_lockout = PinLockoutSnapshot{};
    co_await m_records->clearPinLockout();
    co_await changeLockoutCopyOf(mirror(), pinLockoutChange(PinLockoutSnapshot{}, m_timeSeen));
}

}  // namespace navira
