/*
 * Covers working offline with a saved account: saving it at an online sign-in, checking its
 * password, taking over as its user and dropping it once stale. The checks draw on accounts in
 * secret storage and on grants captured in the repository, which also mirrors the lockout
 * counters. Wrong passwords are counted per account, apart from the device PIN. The later tests
 * delete entries, refuse writes and set the clock back, and expect cooldowns, resets and expired
 * grants to hold regardless.
 */
#include "core/session/offline_accounts.h"
#include "core/session/offline_credential_store.h"

#include "core/config/secret_store.h"
#include "core/session/device_pin_guard.h"
#include "core/session/lockout_copy.h"
#include "core/session/session_texts.h"
#include "foundation/crypto/sha256.h"

#include "desk_actor_fixture.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

namespace sr = session_records;

QString offlineText(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

const QString kAccountPassword = QStringLiteral("correct horse 1404");
const QString kOfflinePin = QStringLiteral("482913");

// A workstation whose connection belongs to the owner, with the receptionist's grants captured
// by the last bootstrap (token version 4).
class OfflineAccountsTest : public DeskActorFixture
{
protected:
    // The connection is added before grants are captured for it. Both users have grants
    // afterwards, but the connection belongs to the owner, which decides whose session pushes
    // until another user signs in online.
    OfflineAccountsTest()
    {
        addConnection("dev", "c1", "owner-1", snapshot("s1"));
        await(repository->captureGrants("c1", snapshot("s1"), "owner", "owner-1"));
        await(repository->captureGrants("c1", snapshot("s1", 4), "reception", "u2"));
    }

    std::shared_ptr<SessionRecordStore> records()
    {
        // A new store on each call, all over the same channels: objects built from it share the
        // stored text and no memory.
        return std::make_shared<SessionRecordStore>(createSecretStore(channels));
    }

    // Takes the list known so far and returns the new one. Tests pass the result on to the next
    // call, and an account left out of the known list is not carried along.
    std::vector<OfflineUserCredential> saveAccount(std::vector<OfflineUserCredential> known,
                                                   SignedInUser user,
                                                   const QString &password = kAccountPassword)
    {
        return await(accounts.save(std::move(known), std::move(user), password));
    }

    std::string storedAccounts() const { return secrets.values.at(sr::kOfflineUsersEntry); }

    // The device PIN's guard as a restart makes it, with the mirror's copy of the counters.
    std::shared_ptr<DevicePinGuard> restartedPinGuard()
    {
        // The last argument gives the guard access to the mirror's copy of the counters. A guard
        // built without it, as in some tests below, has the secret store alone.
        auto guard = std::make_shared<DevicePinGuard>(
            records(), hasher, clock, [this] { return repository; });
        // Loaded before it is handed out, so a test can ask for the lockout at once without
        // checking a PIN first.
        await(guard->load());
        return guard;
    }

    static QByteArray cheapDerivation(const QByteArray &secret, const QByteArray &salt)
    {
        return crypto::hmacSha256(salt, secret);
    }

    // Declared before accounts, whose initializer takes it. The repository and the clock come from
    // the base class and are ready by then.
    std::shared_ptr<SecretHasher> hasher
        = std::make_shared<SecretHasher>(SaltSource{}, cheapDerivation);
    OfflineAccounts accounts{records(), hasher, repository, clock};
};

// Version 4 is the one captured with this user's grants in the fixture's constructor, so this
// account may take over as it stands.
const SignedInUser kReceptionist{"u2", "+989351110002", "Negar Rezaei", 4};
const SignedInUser kOwner{"owner-1", "owner@clinic.example", "Maryam", 1};

TEST_F(OfflineAccountsTest, SignInsSaveOneAccountPerUserNewestFirst)
{
    auto saved = saveAccount({}, kReceptionist);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].id, "u2");
    EXPECT_EQ(saved[0].identifier, "+989351110002");
    EXPECT_EQ(saved[0].displayName, "Negar Rezaei");
    EXPECT_EQ(saved[0].tokenVersion, 4);
    EXPECT_EQ(saved[0].lastOnlineAt, "2026-03-01T08:30:00.000Z");
    EXPECT_TRUE(await(hasher->verify(kAccountPassword, saved[0].passwordHash)));

    saved = saveAccount(saved, kOwner);
    EXPECT_EQ(saved[0].id, "owner-1") << "a new account goes first";

    // Copied now, because saved is replaced by the next call and the old hash would be gone.
    const QString oldHash = saved[1].passwordHash;
    advance(60);
    SignedInUser again = kReceptionist;
    again.tokenVersion = 5;
    saved = saveAccount(saved, again, QStringLiteral("a new password"));
    ASSERT_EQ(saved.size(), 2u);
    // The list goes from [u2] to [owner-1, u2], and signing in as u2 again updates its entry at
    // index 1. Password hash, token version and time are all renewed in place, so no second entry
    // for u2 appears.
    EXPECT_EQ(saved[1].id, "u2") << "a known account keeps its place";
    EXPECT_NE(saved[1].passwordHash, oldHash);
    EXPECT_EQ(saved[1].tokenVersion, 5);
    EXPECT_EQ(saved[1].lastOnlineAt, "2026-03-01T08:31:00.000Z");
    // The returned list and the stored one have to be equal, order included, since the next start
    // reads the stored one.
    EXPECT_EQ(sr::readOfflineUsers(storedAccounts()), saved);
}

struct AccountCheckCase
{
    const char *name;
    SignedInUser saved;
    QString selected;
    QString password;
    const char *message;  // nullptr: the account may take over
};

TEST_F(OfflineAccountsTest, TheOfflineStepChecksAccountPasswordAndGrants)
{
    // A version of zero stands for none. Such an account is refused with the wrong-password text
    // even though the password is right.
    SignedInUser versionless = kReceptionist;
    versionless.tokenVersion = 0;
    // The fixture captured grants for owner-1 and u2 only, so u9 has a valid password and nothing
    // to act with. It gets a text of its own, unlike a wrong password.
    SignedInUser withoutGrants = kReceptionist;
    withoutGrants.id = "u9";
    const std::vector<AccountCheckCase> cases{
        {"never_saved", kReceptionist, "u7", kAccountPassword, session_texts::kNoSavedAccount},
        {"no_token_version",
         versionless,
         "u2",
         kAccountPassword,
         session_texts::kWrongAccountPassword},
        {"wrong_password", kReceptionist, "u2", "wrong", session_texts::kWrongAccountPassword},
        {"no_captured_grants",
         withoutGrants,
         "u9",
         kAccountPassword,
         session_texts::kOfflineAccessInvalid},
        {"allowed", kReceptionist, "u2", kAccountPassword, nullptr},
    };
    for (const AccountCheckCase &c : cases) {
        // Saving counts as an online sign-in and starts the account's ladder over, so the wrong
        // password of one row does not weigh on the next.
        saveAccount({}, c.saved);
        const OfflineAccountCheck check = await(accounts.checkAccount(c.selected, c.password));
        if (c.message) {
            EXPECT_FALSE(check.account.has_value()) << c.name;
            EXPECT_EQ(check.message, offlineText(c.message)) << c.name;
        } else {
            ASSERT_TRUE(check.account.has_value()) << c.name;
            EXPECT_EQ(check.account->id, c.selected) << c.name;
        }
    }
}

// Guessing a saved account's password at the lock screen climbs the PIN's ladder, per account
// and apart from the device PIN: a cooldown after three wrong ones, an online sign-in after six.
TEST_F(OfflineAccountsTest, WrongAccountPasswordsClimbTheirAccountsOwnLadder)
{
    // Two accounts are saved so that the ladder of one can be compared with the other while it is
    // held.
    saveAccount(saveAccount({}, kOwner), kReceptionist);
    DevicePinGuard guard(records(), hasher, clock);
    const auto check = [&](const char *user, const QString &password) {
        return await(accounts.checkAccount(QString::fromLatin1(user), password));
    };
    const QString wrong = offlineText(session_texts::kWrongAccountPassword);
    EXPECT_EQ(check("u2", "wrong").message, wrong);
    EXPECT_EQ(check("u2", "wrong").message, wrong);
    // The third wrong password in a row answers with the cooldown at once, not only at the next
    // attempt.
    const QString cooldown = check("u2", "wrong").message;
    EXPECT_NE(cooldown, wrong);
    EXPECT_FALSE(check("u2", kAccountPassword).account) << "the right password waits too";
    EXPECT_TRUE(check("owner-1", kAccountPassword).account) << "another account is not held";

    // One second past the 30-second cooldown. The next two failures are the fourth and fifth and
    // get the plain text again; the one after them is the sixth and ends in the lasting refusal.
    advance(31);
    EXPECT_EQ(check("u2", "wrong").message, wrong);
    EXPECT_EQ(check("u2", "wrong").message, wrong);
    const QString tooMany = offlineText(session_texts::kTooManyWrongAccountPasswords);
    EXPECT_EQ(check("u2", "wrong").message, tooMany);
    advance(600);
    EXPECT_EQ(check("u2", kAccountPassword).message, tooMany) << "time does not end it";
    EXPECT_EQ(guard.lockoutError(false), std::nullopt) << "the device PIN is not held";
    // Passwords are counted under their own entry, so a colleague's forgotten password cannot lock
    // the whole workstation out of its PIN.
    EXPECT_FALSE(secrets.values.count(sr::kPinLockoutEntry));

    saveAccount(saveAccount({}, kOwner), kReceptionist);
    EXPECT_TRUE(check("u2", kAccountPassword).account) << "an online sign-in starts it over";
    // Only u2 had counts, so clearing them removes the entry altogether.
    EXPECT_FALSE(secrets.values.count(sr::kOfflineLockoutEntry));
}

TEST_F(OfflineAccountsTest, TakeOverActsAsTheUserAndHoldsTheirActionsUntilOnline)
{
    saveAccount({}, kReceptionist);
    WorkstationSetup setup;
    // The PIN check needs just the hash here; the other fields of the setup stay at their
    // defaults.
    setup.pinHash = await(hasher->hash(kOfflinePin));
    DevicePinGuard guard(records(), hasher, clock);

    const OfflineAccountCheck check = await(accounts.checkAccount("u2", kAccountPassword));
    ASSERT_TRUE(check.account);
    ASSERT_EQ(await(guard.checkPin(kOfflinePin, setup, false)).outcome,
              PinCheck::Outcome::Accepted);
    // takeOver receives neither a password nor a PIN, so its caller has to pass checkAccount and
    // checkPin first. It takes the display name from the checked account and records it in the
    // grant row.
    const OfflineTakeover takeover = await(accounts.takeOver("u2", check.account->displayName));

    ASSERT_TRUE(takeover.actor) << takeover.message.toStdString();
    EXPECT_EQ(takeover.actor->userId, "u2");
    EXPECT_TRUE(takeover.actor->tookOverOffline);
    EXPECT_EQ(grantRow("u2")->displayName, "Negar Rezaei");
    // The receptionist's queued actions wait: the connection's user pushes until they sign in.
    EXPECT_EQ(await(repository->resolvePushSessionUserId()), std::optional<QString>("owner-1"));
    // The online sign-in is what releases the held actions: the push session moves from owner-1 to
    // u2.
    await(repository->establishOnlineActor("c1", "Negar Rezaei", "u2"));
    EXPECT_EQ(await(repository->resolvePushSessionUserId()), std::optional<QString>("u2"));
}

TEST_F(OfflineAccountsTest, TakeOverNeedsTheCapturedTokenVersion)
{
    SignedInUser stale = kReceptionist;
    // One below the captured version 4, as if the account had been saved before the user's grants
    // last changed.
    stale.tokenVersion = 3;
    saveAccount({}, stale);

    EXPECT_TRUE(await(accounts.checkAccount("u2", kAccountPassword)).account)
        << "the version is compared by the takeover alone";
    const OfflineTakeover takeover = await(accounts.takeOver("u2", "Negar"));
    EXPECT_FALSE(takeover.actor);
    EXPECT_EQ(takeover.message, offlineText(session_texts::kOfflineAccessInvalid));
    // The owner was the active actor before and has to stay so, or the desk would be left with
    // nobody acting.
    EXPECT_TRUE(grantRow("owner-1")->isActiveActor) << "a refused takeover changes nothing";

    EXPECT_EQ(await(accounts.takeOver("u7", "Nobody")).message,
              offlineText(session_texts::kOfflineAccessInvalid));
    // The saved account is still stale here, yet the answer is a different one: the failed storage
    // call is met before the versions are compared, and it is reported as a failure to record the
    // actor.
    secrets.failNextCall("unavailable");
    EXPECT_EQ(await(accounts.takeOver("u2", "Negar")).message,
              offlineText(session_texts::kActorNotRecorded));
}

// --- stale accounts ------------------------------------------------------------------------

struct InvalidateCase
{
    const char *name;
    // nullopt means no entry at all and "" an entry with empty text. The two are kept apart
    // because an invalidation must not turn one into the other.
    std::optional<std::string> stored;
    qint64 version;
    bool removed;
    std::optional<std::string> after;  // the stored text afterwards
};

TEST_F(OfflineAccountsTest, StaleAccountsAreRemovedKeepingWhatOthersStored)
{
    // The spacing and the key order are unusual on purpose. If nothing is removed the text has to
    // stay identical, so any rewriting would show. When u2 is removed the list is written
    // compactly: the bare 7 goes as well, while u3 keeps its unknown future_key and its order of
    // keys.
    const std::string list
        = R"([ {"token_version": 4, "id": "u2", "x": 1}, 7, {"id": "u3", "future_key": [1]} ])";
    const std::vector<InvalidateCase> cases{
        {"nothing_stored", std::nullopt, 4, false, std::nullopt},
        {"empty_value_is_no_list", "", 4, false, ""},
        {"same_version_writes_nothing", list, 4, false, list},
        {"other_version", list, 5, true, R"([{"id":"u3","future_key":[1]}])"},
    };
    for (const InvalidateCase &c : cases) {
        // Cleared for each row, since the row before it may have left an entry and the first row
        // needs none.
        secrets.values.erase(sr::kOfflineUsersEntry);
        if (c.stored)
            secrets.values[sr::kOfflineUsersEntry] = *c.stored;
        OfflineCredentialStore store(createSecretStore(channels));
        EXPECT_EQ(await(store.invalidate("u2", c.version)), c.removed) << c.name;
        const auto found = secrets.values.find(sr::kOfflineUsersEntry);
        EXPECT_EQ(found == secrets.values.end() ? std::nullopt : std::optional(found->second),
                  c.after)
            << c.name;
    }

    // An account without a version is stale for every version.
    secrets.values[sr::kOfflineUsersEntry] = R"([{"id":"u2"},{"id":"u3","token_version":1}])";
    OfflineCredentialStore store(createSecretStore(channels));
    EXPECT_TRUE(await(store.invalidate("u2", 1)));
    EXPECT_EQ(secrets.values.at(sr::kOfflineUsersEntry), R"([{"id":"u3","token_version":1}])");
}

TEST_F(OfflineAccountsTest, ADamagedListFailsTheInvalidationAndStays)
{
    OfflineCredentialStore store(createSecretStore(channels));
    // One text is valid JSON but an object instead of a list, the other is no JSON at all. Both
    // have to throw: treating them as an empty list and writing that back would destroy whatever
    // could still be recovered.
    for (const char *damaged : {R"({"id":"u2"})", "not json"}) {
        secrets.values[sr::kOfflineUsersEntry] = damaged;
        EXPECT_THROW(await(store.invalidate("u2", 1)), StoredRecordException) << damaged;
        EXPECT_EQ(secrets.values.at(sr::kOfflineUsersEntry), damaged);
    }
}

TEST(TimeSeenTest, AClockSetBackCountsOnFromTheMark)
{
    const Instant t0 = Instant::parseIso(u"2026-03-01T10:00:00Z").value();
    const auto at = [&t0](qint64 seconds) {
        return t0 + std::chrono::seconds(seconds);
    };
    TimeSeen seen;
    // The steps share seen, which keeps the latest judged time and the total set-back. At -3600
    // the clock is 3700 s behind the mark of 100, so 3700 is added from then on: -3570 gives 130.
    // At -7200 the sum is -3500, which is 3630 behind the mark of 130, so the set-back grows to
    // 7330: -7190 gives 140, and 0 gives 7330. Judged time never runs backwards.
    const struct
    {
        qint64 wall;
        qint64 judged;
    } steps[] = {
        {0, 0},
        {100, 100},    // forward: the wall clock as it is
        {-3600, 100},  // set back an hour: from the mark
        {-3570, 130},  // then on with the wall clock
        {-7200, 130},  // back again
        {-7190, 140},
        {0, 7330},  // set right again: ahead by what it was set back
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.wall);
        EXPECT_EQ(judgeTime(seen, at(step.wall)), at(step.judged));
    }
    // Either copy's later mark and larger set-back; an unreadable or negative one reads as none.
    EXPECT_EQ(laterTimeSeen({at(5), std::chrono::seconds(9)}, {at(7), std::chrono::seconds(3)}),
              (TimeSeen{at(7), std::chrono::seconds(9)}));
    EXPECT_EQ(sr::readTimeSeen(Json{{"mark", "x"}, {"set_back_us", -5}}), TimeSeen{});
    // After the steps seen has both a mark and a set-back, so the round trip covers both fields.
    EXPECT_EQ(sr::readTimeSeen(sr::toJson(seen)), seen);
}

// The PIN's counters and the time seen, copied into the mirror: deleting the secret store's
// entries, a negative stored count or a clock set back ends no cooldown and no reset.
TEST_F(OfflineAccountsTest, PinLockoutSurvivesADeletedEntryAndAClockSetBack)
{
    WorkstationSetup setup;
    setup.pinHash = await(hasher->hash(kOfflinePin));
    const auto guardAfterRestart = [&] {
        return restartedPinGuard();
    };
    auto guard = guardAfterRestart();
    for (int i = 0; i < 3; ++i)
        await(guard->checkPin(QStringLiteral("111111"), setup, false));
    ASSERT_TRUE(guard->lockoutError(false).has_value());

    // Both entries are deleted, the counters and the time seen. What the restarted guard still
    // knows can only come from the mirror.
    secrets.values.erase(sr::kPinLockoutEntry);
    secrets.values.erase(sr::kTimeSeenEntry);
    guard = guardAfterRestart();
    // Captures guard by reference, so it asks whichever guard the latest restart has put there.
    const auto rightPin = [&] {
        return await(guard->checkPin(kOfflinePin, setup, false)).outcome;
    };
    EXPECT_EQ(rightPin(), PinCheck::Outcome::Refused) << "the mirror's copy counts";

    // With the cooldown ending 30 s after the mark, the clock now reads an hour too early. Judged
    // time stays at the mark, so the wait neither ends nor grows by that hour, and 31 s later it
    // is over.
    clock->advance(-std::chrono::hours(1));
    guard = guardAfterRestart();
    EXPECT_EQ(rightPin(), PinCheck::Outcome::Refused) << "a clock set back keeps the cooldown";
    clock->advance(std::chrono::seconds(31));
    EXPECT_EQ(guard->lockoutError(false), std::nullopt) << "which ends 30 s after the mark";

    // Three more failures make six in total, which is where the online reset begins.
    for (int i = 0; i < 3; ++i)
        await(guard->checkPin(QStringLiteral("111111"), setup, false));
    EXPECT_TRUE(guard->lockout().requiresOnlineReset);
    // A readable record with zero counts is planted, which is a different case from a deleted one:
    // the guard has to compare both copies and not simply prefer the secret store's.
    secrets.values[sr::kPinLockoutEntry] = R"({"failed_attempts":0,"total_failures":0})";
    guard = guardAfterRestart();
    EXPECT_EQ(rightPin(), PinCheck::Outcome::Refused);
    EXPECT_TRUE(guard->lockout().requiresOnlineReset) << "the larger copy counts";

    // Negative counts are damaged counters, whichever copy is intact.
    await(guard->clearAfterUnlock());
    secrets.values[sr::kPinLockoutEntry] = R"({"failed_attempts":-9,"total_failures":-9})";
    EXPECT_TRUE(guardAfterRestart()->lockout().requiresOnlineReset);
    // This guard's own counters were already cleared, so forget() has to delete the planted record
    // without relying on what it holds in memory.
    await(guard->forget());
    EXPECT_EQ(guardAfterRestart()->lockout(), PinLockoutSnapshot{});
}

TEST_F(OfflineAccountsTest, AccountLockoutSurvivesADeletedEntryAndAClockSetBack)
{
    saveAccount({}, kReceptionist);
    const auto check = [&](const QString &password) {
        return await(accounts.checkAccount(QStringLiteral("u2"), password));
    };
    for (int i = 0; i < 3; ++i)
        check(QStringLiteral("wrong"));
    // The same accounts object goes on being used, with no restart in between, so this also shows
    // that a check does not depend on the secret store's entries alone.
    secrets.values.erase(sr::kOfflineLockoutEntry);
    secrets.values.erase(sr::kTimeSeenEntry);
    EXPECT_FALSE(check(kAccountPassword).account) << "the mirror's copy keeps the cooldown";
    clock->advance(-std::chrono::hours(2));
    EXPECT_FALSE(check(kAccountPassword).account) << "a clock set back keeps it too";
    // The clock is still almost two hours early, yet the cooldown ends, because the seconds since
    // the set-back count on from the mark.
    clock->advance(std::chrono::seconds(31));
    EXPECT_TRUE(check(kAccountPassword).account);
}

// A secret store that refuses writes: each wrong PIN or password still reaches the mirror's copy
// and holds the next attempt back as a cooldown, so neither restarts nor quick retries buy
// guesses.
TEST_F(OfflineAccountsTest, ASecretStoreThatRefusesWritesStillCountsEveryWrongSecret)
{
    WorkstationSetup setup;
    setup.pinHash = await(hasher->hash(kOfflinePin));
    saveAccount({}, kReceptionist);
    // Set only after the account is saved, since saving has to write to the secret store itself.
    secrets.refuseWrites = true;
    const auto restartedGuard = [&] {
        return restartedPinGuard();
    };

    // One wrong PIN: refused, counted, and the next attempt waits.
    auto guard = restartedGuard();
    const auto first
        = testing::runToEnd(guard->checkPin(QStringLiteral("111111"), setup, false)).value;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->outcome, PinCheck::Outcome::Refused);
    EXPECT_EQ(guard->lockout().totalFailures, 1);
    EXPECT_TRUE(guard->lockoutError(false).has_value());
    // The secret store took nothing, so the mirror is the one place where this failure outlives
    // the guard.
    EXPECT_EQ(await(repository->readLockoutCopy()).pin.totalFailures, 1);

    // Three more rounds of restarts and wrong PINs, each after the cooldown: the right PIN is
    // then refused until an online sign-in.
    for (int round = 0; round < 3; ++round) {
        guard = restartedGuard();
        for (int i = 0; i < 3; ++i) {
            clock->advance(std::chrono::seconds(31));
            testing::runToEnd(guard->checkPin(QStringLiteral("111111"), setup, false));
        }
    }
    // Waiting past any cooldown first leaves the reset as the only reason for refusing the right
    // PIN.
    clock->advance(std::chrono::seconds(31));
    guard = restartedGuard();
    const auto right = testing::runToEnd(guard->checkPin(kOfflinePin, setup, false)).value;
    ASSERT_TRUE(right);
    EXPECT_EQ(right->outcome, PinCheck::Outcome::Refused);
    EXPECT_TRUE(guard->lockout().requiresOnlineReset);

    // An offline account's password alike.
    const auto check = [&](const QString &password) {
        // Built anew for each call, so every attempt in the loop below is also a restart.
        OfflineAccounts restarted{records(), hasher, repository, clock};
        return testing::runToEnd(restarted.checkAccount(QStringLiteral("u2"), password)).value;
    };
    // Kept for two attempts in a row, which tests the quick retry without a restart.
    OfflineAccounts accountsHere{records(), hasher, repository, clock};
    const auto wrong
        = testing::runToEnd(accountsHere.checkAccount(QStringLiteral("u2"), QStringLiteral("x")))
              .value;
    ASSERT_TRUE(wrong);
    EXPECT_FALSE(wrong->account);
    const auto atOnce
        = testing::runToEnd(accountsHere.checkAccount(QStringLiteral("u2"), kAccountPassword))
              .value;
    ASSERT_TRUE(atOnce);
    EXPECT_FALSE(atOnce->account) << "the wrong password started a cooldown";
    // These five and the earlier one make six wrong passwords, each sent after the cooldown before
    // it has run out, so that every one is compared and counted.
    for (int round = 0; round < 5; ++round) {
        clock->advance(std::chrono::seconds(31));
        check(QStringLiteral("wrong"));
    }
    clock->advance(std::chrono::seconds(31));
    const auto rightPassword = check(kAccountPassword);
    ASSERT_TRUE(rightPassword);
    EXPECT_FALSE(rightPassword->account) << "six wrong passwords require an online sign-in";
}

// Grants captured until 09:30: once the desk has seen 10:00, a clock set back to 08:40 does not
// make them valid again.
TEST_F(OfflineAccountsTest, AClockSetBackDoesNotReviveExpiredGrants)
{
    saveAccount({}, kReceptionist);
    EXPECT_TRUE(await(accounts.checkAccount(QStringLiteral("u2"), kAccountPassword)).account);
    // 90 minutes take the clock from 08:30 to 10:00, half an hour past the end of the grants.
    advance(90 * 60);
    EXPECT_FALSE(await(accounts.checkAccount(QStringLiteral("u2"), kAccountPassword)).account);
    clock->advance(-std::chrono::minutes(80));
    // By the wall clock the grants would have 50 minutes left. The takeover question, the password
    // check and the actor below all have to judge by the latest time seen, or one of them would
    // let the user back in.
    EXPECT_FALSE(await(repository->canTakeOver(QStringLiteral("u2"))));
    EXPECT_FALSE(await(accounts.checkAccount(QStringLiteral("u2"), kAccountPassword)).account);
    const std::optional<DeskActor> actor = await(repository->resolveActor());
    // Expiry does not take the actor away: it is still resolved, marked as having no valid grants,
    // so a caller has to look at grantsValid and not just at its presence.
    ASSERT_TRUE(actor.has_value());
    EXPECT_FALSE(actor->grantsValid);
}

}  // namespace
}  // namespace navira
