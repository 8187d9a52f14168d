/*
 * Saves accounts with a password hash at online sign-in, checks a password against them offline,
 * and hands the desk to the chosen user. The check merges three sources of lockout counters, the
 * secret store, the mirror copy and the counters held in this object, and judges the merged value
 * at a time that does not run backwards. A wrong password raises the counters in the mirror before
 * the secret store, and a right one clears them. The takeover does no password or lockout check of
 * its own, so checkAccount has to succeed before it.
 */
#include "core/session/offline_accounts.h"

#include "core/db/utc_iso_text.h"
#include "core/session/pin_lockout.h"
#include "core/session/session_texts.h"

#include <algorithm>

namespace navira {

namespace {

// The mirror copy's change for one account's counters (an empty snapshot removes them).
LockoutCopyChange accountLockoutChange(const QString &userId,
                                       const PinLockoutSnapshot &lockout,
                                       const TimeSeen &seen)
{
    LockoutCopyChange change;
    change.offline.emplace(userId, lockout);
    change.timeSeen = seen;
    return change;
}

QString offlineText(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

OfflineAccountCheck refusedAccount(const char *message)
{
    return OfflineAccountCheck{std::nullopt, offlineText(message)};
}

std::optional<OfflineUserCredential> savedAccountOf(const std::vector<OfflineUserCredential> &saved,
                                                    const QString &userId)
{
    const auto found = std::find_if(
        saved.begin(), saved.end(), [&](const auto &account) { return account.id == userId; });
    return found == saved.end() ? std::nullopt : std::optional(*found);
}

}  // namespace

OfflineAccounts::OfflineAccounts(std::shared_ptr<SessionRecordStore> records,
                                 std::shared_ptr<const SecretHasher> hasher,
                                 std::shared_ptr<DeskActorRepository> actors,
                                 std::shared_ptr<const Clock> clock)
    : m_records(std::move(records))
    , m_hasher(std::move(hasher))
    , m_actors(std::move(actors))
    , m_clock(std::move(clock))
{}

QCoro::Task<std::vector<OfflineUserCredential>> OfflineAccounts::save(
    std::vector<OfflineUserCredential> knownUsers, SignedInUser user, QString password)
{
    // The slow hash is awaited before the list is touched, and the list is written before any
    // counter is cleared, so a failed write leaves the old lockout in force.
    OfflineUserCredential account;
    account.id = user.id;
    account.displayName = user.displayName;
    account.identifier = user.identifier;
    account.tokenVersion = user.tokenVersion;
    account.passwordHash = co_await m_hasher->hash(password);
    account.lastOnlineAt = db::utcIsoText(m_clock->now());
    const auto found = std::find_if(knownUsers.begin(), knownUsers.end(), [&](const auto &saved) {
        return saved.id == user.id;
    });
    if (found == knownUsers.end())
        knownUsers.insert(knownUsers.begin(), std::move(account));
    else
        *found = std::move(account);
    co_await m_records->writeOfflineUsers(knownUsers);
    // An online sign-in proves the password: the account's wrong offline attempts are forgotten.
    std::map<QString, PinLockoutSnapshot> lockouts = co_await m_records->readOfflineLockouts();
    if (lockouts.erase(user.id) > 0)
        co_await m_records->writeOfflineLockouts(std::move(lockouts));
    // All three places must forget the counters. One left over would win the merge in checkAccount
    // and lock the account again. The empty time seen moves no mark, because a change takes the
    // later of both.
    m_unstored.erase(user.id);
    co_await changeLockoutCopyOf(m_actors, accountLockoutChange(user.id, {}, {}));
    co_return knownUsers;
}

QCoro::Task<OfflineAccountCheck> OfflineAccounts::checkAccount(QString selectedUserId,
                                                               QString password)
{
    const std::vector<OfflineUserCredential> saved = co_await m_records->readOfflineUsers();
    const auto account = savedAccountOf(saved, selectedUserId);
    if (!account)
        co_return refusedAccount(session_texts::kNoSavedAccount);
    // Each saved account's password climbs the device PIN's ladder: a cooldown after three wrong
    // ones in a row, an online sign-in after six.
    // Both copies of the counters and of the time seen count, each by its larger value (see
    // lockout_copy.h): deleting the secret store's entry or setting the clock back resets nothing.
    std::map<QString, PinLockoutSnapshot> lockouts = co_await m_records->readOfflineLockouts();
    TimeSeen seen = co_await m_records->readTimeSeen();
    // An account without an entry gets an empty snapshot here, which stands for no failures.
    PinLockoutSnapshot lockout = lockouts[account->id];
    if (const auto unstored = m_unstored.find(account->id); unstored != m_unstored.end())
        lockout = largerLockout(lockout, unstored->second);
    // Without a mirror copy, the secret store's counters and the ones held in this object decide
    // alone.
    const std::optional<LockoutCopy> copy = co_await readLockoutCopyOf(m_actors);
    if (copy) {
        const auto copied = copy->offline.find(account->id);
        if (copied != copy->offline.end())
            lockout = largerLockout(lockout, copied->second);
        seen = laterTimeSeen(seen, copy->timeSeen);
    }
    // Must follow the merge, since judging moves the mark in `seen`. With a mark of 12:00 and the
    // clock set back to 11:00, the judged time is 12:00 and the set-back one hour, so 11:00:05
    // later counts as 12:00:05. A cooldown until 12:00:20 thus still ends after twenty seconds.
    const Instant now = judgeTime(seen, m_clock->now());
    try {
        co_await m_records->writeTimeSeen(seen);
    } catch (const std::exception &) {
        // The mirror's copy keeps it; the next check stores it again.
    }
    // Both refusals come before the password is looked at, so attempts made while locked cost no
    // derivation and raise no counter. The reset goes first because waiting does not lift it.
    if (lockout.requiresOnlineReset)
        co_return refusedAccount(session_texts::kTooManyWrongAccountPasswords);
    if (pin_lockout::isInCooldown(lockout, now))
        co_return OfflineAccountCheck{std::nullopt, pin_lockout::cooldownMessage(lockout, now)};
    // A token version below 1 skips the derivation and then counts as a wrong password.
    const bool verified
        = account->tokenVersion >= 1 && co_await m_hasher->verify(password, account->passwordHash);
    if (!verified) {
        // Counting starts from the merged counters, so a copy that lags behind catches up with
        // this write.
        pin_lockout::PinFailure failure = pin_lockout::registerFailure(
            lockout, now, pin_lockout::accountPasswordFailureTexts());
        // The mirror's copy first: a secret store that refuses writes must not leave both
        // unsaved. Counted nowhere durable, the wrong password starts a cooldown.
        co_await changeLockoutCopyOf(m_actors,
                                     accountLockoutChange(account->id, failure.lockout, seen));
        lockouts[account->id] = failure.lockout;
        // The flag carries the failure out of the handler, because C++ does not allow co_await
        // inside a catch block.
        bool stored = true;
        try {
            co_await m_records->writeOfflineLockouts(std::move(lockouts));
        } catch (const std::exception &) {
            stored = false;
        }
        if (!stored) {
            // A first wrong password that could not be stored becomes a 30-second cooldown. It is
            // kept in this object and replaces the plain count written to the mirror above, so
            // either place alone is enough to hold the next attempt.
            failure = pin_lockout::unstoredFailure(failure, now);
            m_unstored[account->id] = failure.lockout;
            co_await changeLockoutCopyOf(m_actors,
                                         accountLockoutChange(account->id, failure.lockout, seen));
        }
        co_return OfflineAccountCheck{std::nullopt, failure.message};
    }
    m_unstored.erase(account->id);
    // `lockout` is the merged value, so the store is also rewritten when the counters came from
    // another copy. With no counters anywhere the write is skipped.
    if (pin_lockout::hasLockoutValues(lockout)) {
        lockouts.erase(account->id);
        co_await m_records->writeOfflineLockouts(std::move(lockouts));
    }
    co_await changeLockoutCopyOf(m_actors, accountLockoutChange(account->id, {}, seen));
    // Asked after the counters are cleared: the password was right, so missing grants refuse the
    // takeover without counting as a failure.
    const bool canTakeOver = co_await m_actors->canTakeOver(account->id);
    if (!canTakeOver)
        co_return refusedAccount(session_texts::kOfflineAccessInvalid);
    co_return OfflineAccountCheck{account, {}};
}

// Reads the saved list again instead of relying on the earlier check, so an account removed in
// between is refused. Failures do not reach the caller as exceptions: a missing account or missing
// grants give one message, everything else, including a failed read, the other.
QCoro::Task<OfflineTakeover> OfflineAccounts::takeOver(QString userId, QString displayName)
{
    try {
        const std::vector<OfflineUserCredential> saved = co_await m_records->readOfflineUsers();
        const auto account = savedAccountOf(saved, userId);
        // Thrown to share the handler below with setActiveActor's own report of missing grants.
        if (!account)
            throw DeskActorGrantsMissingException(userId);
        DeskActor actor
            = co_await m_actors->setActiveActor(userId, account->tokenVersion, displayName);
        co_return OfflineTakeover{std::move(actor), {}};
    } catch (const DeskActorGrantsMissingException &) {
        co_return OfflineTakeover{std::nullopt, offlineText(session_texts::kOfflineAccessInvalid)};
    } catch (...) {
        co_return OfflineTakeover{std::nullopt, offlineText(session_texts::kActorNotRecorded)};
    }
}

}  // namespace navira
