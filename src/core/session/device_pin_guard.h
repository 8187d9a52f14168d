#pragma once

#include "core/session/desk_actor_repository.h"
#include "core/session/lockout_copy.h"
#include "core/session/pin_lockout.h"
#include "core/session/secret_hasher.h"
#include "core/session/session_record_store.h"
#include "core/session/submission_mark.h"
#include "foundation/time/clock.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace navira {

// The verdict on one PIN submission.
struct PinCheck
{
    enum class Outcome {
        Accepted,  // the PIN is the set-up's: the caller runs the unlock step
        Refused,   // `message` says why; a wrong PIN was counted
        Ignored,   // another submission was still being checked; nothing was done
    };
    Outcome outcome = Outcome::Refused;
    QString message;
};

// The verdict on one PIN change.
struct PinChange
{
    enum class Outcome { Changed, Refused, Ignored };
    Outcome outcome = Outcome::Refused;
    // The stored set-up with its new PIN hash, when changed.
    std::optional<WorkstationSetup> setup;
    QString message;
};

// The device PIN at the lock screen and in the settings: checks a PIN against the set-up's
// hash, counts wrong ones into the lockout and keeps the counters in the secret store, so a
// restart neither ends a cooldown early nor forgets the total.
//
// Submissions are serial: while one PIN (or PIN change) is being checked, another is ignored,
// so two quick wrong PINs are never counted as one. Hashing runs off the UI thread.
//
// A second copy of the counters and the time seen (see lockout_copy.h) lives in the mirror when
// `mirror` gives a repository: the larger of both copies counts, so deleting the secret store's
// entry resets nothing, and time is judged from the mark, so setting the clock back does not
// move a cooldown's end away. The mirror's failures never stop a check: its copy then counts as
// empty and is written again at the next change.
//
// The counters here are the lock state's; the lock controller copies them after each call.
class DevicePinGuard
{
public:
    DevicePinGuard(std::shared_ptr<SessionRecordStore> records,
                   std::shared_ptr<const SecretHasher> hasher,
                   std::shared_ptr<const Clock> clock,
                   std::function<std::shared_ptr<DeskActorRepository>()> mirror = {});

    // Reads the secret store's counters and time seen; the mirror's copy joins them (the larger
    // counting) at the first PIN or PIN-change attempt with a set-up. A failing secret store
    // throws and leaves the counters as they were.
    QCoro::Task<PinLockoutSnapshot> load();

    const PinLockoutSnapshot &lockout() const { return m_lockout; }
    bool isChecking() const { return m_checking; }
    // What stops every PIN, biometric and PIN-change attempt now, or none.
    std::optional<QString> lockoutError(bool onlineSignInRequired) const;

    // The PIN step: the lockout, then the PIN's form (not counted), then the set-up, then the
    // hash. A wrong PIN is counted into the mirror's copy first, then the secret store's; when
    // the secret store refuses the counters, the wrong PIN starts a cooldown.
    QCoro::Task<PinCheck> checkPin(QString pin,
                                   std::optional<WorkstationSetup> setup,
                                   bool onlineSignInRequired);
    // The settings' change: the lockout, the set-up, the new PIN's form, then the current PIN
    // (a wrong one counts as at the PIN step). Writes the set-up with the new hash; the counters
    // stay as they are.
    QCoro::Task<PinChange> changePin(QString currentPin,
                                     QString newPin,
                                     std::optional<WorkstationSetup> setup,
                                     bool onlineSignInRequired);
    // The hash of a new PIN, for the set-up's completion.
    QCoro::Task<QString> hashPin(QString pin) const;

    // After a successful unlock by any path: clean counters, and the stored ones deleted when
    // any was set.
    QCoro::Task<> clearAfterUnlock();
    // Sign-out and the revocation acknowledgement: clean counters, stored ones deleted.
    QCoro::Task<> forget();

private:
    // Counts one wrong PIN, stores the counters and answers the failure's message.
    QCoro::Task<QString> registerWrongPin();
    std::shared_ptr<DeskActorRepository> mirror() const;
    QCoro::Task<> mergeMirrorCopy();
    // The present as judged from the time seen, which moves to it.
    Instant judgedNow() const;
    // Stores the time seen, and the change of the mirror's copy with it.
    QCoro::Task<> storeTimeSeen(std::optional<PinLockoutSnapshot> pin = std::nullopt);

    std::shared_ptr<SessionRecordStore> m_records;
    std::shared_ptr<const SecretHasher> m_hasher;
    std::shared_ptr<const Clock> m_clock;
    std::function<std::shared_ptr<DeskActorRepository>()> m_mirror;
    PinLockoutSnapshot m_lockout;
    // Every look at the time moves it, the answers of lockoutError too.
    mutable TimeSeen m_timeSeen;
    bool m_mirrorMerged = false;
    bool m_checking = false;
};

}  // namespace navira
