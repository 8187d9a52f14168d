/*
 * Exercises the counting of wrong device PINs: three wrong ones start a 30-second cooldown and six
 * in all require an online reset. The guard checks a PIN against the hash in a workstation setup,
 * keeps its counters in memory and writes them to secret storage, here a fake one. The tests set a
 * manual clock, submit PINs, and compare the answer, the guard's counters and the stored record.
 * An accepted PIN leaves the counters alone; a separate unlock step clears them.
 */
#include "core/session/device_pin_guard.h"

#include "core/config/secret_store.h"
#include "core/session/session_texts.h"
#include "foundation/crypto/sha256.h"
#include "support/platform/platform_fakes.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <optional>

namespace navira {
namespace {

namespace sr = session_records;
using testing::waitForTask;
using Outcome = PinCheck::Outcome;

const QString kGuardPin = QStringLiteral("482913");
const QString kGuardWrongPin = QStringLiteral("111111");

QString pinTestText(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A cheap derivation: these tests are about counting, not about the hash's cost.
QByteArray quickPinDerivation(const QByteArray &secret, const QByteArray &salt)
{
    // The same secret and salt give the same bytes, which is all that verifying a hash needs.
    return crypto::hmacSha256(salt, secret);
}

class DevicePinGuardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setup.clinicId = "clinic-1";
        setup.locationId = "loc-1";
        setup.ownerUserId = "user-1";
        // The hash comes from the hasher that makeGuard() hands to the guard, so that checking
        // derives it in the same way.
        setup.pinHash = waitForTask(hasher->hash(kGuardPin));
    }

    // Each call builds a new record store over the same channels. A second guard therefore shares
    // only what the first one wrote, which is how a restart is played.
    std::shared_ptr<DevicePinGuard> makeGuard()
    {
        return std::make_shared<DevicePinGuard>(
            std::make_shared<SessionRecordStore>(createSecretStore(channels)), hasher, clock);
    }

    PinCheck check(const QString &pin, bool signInRequired = false)
    {
        return waitForTask(guard->checkPin(pin, setup, signInRequired));
    }

    std::optional<PinLockoutSnapshot> storedLockout() const
    {
        // Reads the storage directly and not through the guard, so a test can tell a written
        // record from counters held in memory. No entry gives nullopt, which differs from an entry
        // with zero counts.
        const auto found = secrets.values.find(sr::kPinLockoutEntry);
        if (found == secrets.values.end())
            return std::nullopt;
        return sr::readPinLockout(found->second);
    }

    // Sets an absolute time, and the parsed value is dereferenced unchecked, so the text has to be
    // a valid ISO instant.
    void setTime(const char *iso) { clock->set(*Instant::parseIso(QString::fromLatin1(iso))); }

    // The declaration order is needed: members are initialized from top to bottom, and guard's
    // initializer calls makeGuard(), which already uses channels, clock and hasher.
    platform::PlatformChannels channels;
    platform::testing::FakeSecureStorage secrets{channels};
    std::shared_ptr<ManualClock> clock
        = std::make_shared<ManualClock>(*Instant::parseIso(QStringLiteral("2026-03-01T10:00:00Z")));
    std::shared_ptr<SecretHasher> hasher
        = std::make_shared<SecretHasher>(SaltSource{}, quickPinDerivation);
    WorkstationSetup setup;
    std::shared_ptr<DevicePinGuard> guard = makeGuard();
};

struct LockoutStep
{
    const char *at;
    // A reference, so a row has to name a string that outlives the table, such as a file constant.
    const QString &pin;
    Outcome outcome;
    const char *message;  // nullptr: accepted
    qint64 failedAttempts;
    qint64 totalFailures;
    bool blocked;
    bool reset;
};

// The steps share one guard, so each row builds on the rows before it. The third failure at
// 10:00:00 blocks until 10:00:30 and puts failedAttempts back to 0, while totalFailures stays at
// 3. The second run of three brings the total to 6 and sets the reset. A day passes within that
// run, which shows that the counts do not fade with time.
TEST_F(DevicePinGuardTest, WrongPinsCoolDownThenRequireAReset)
{
    const QString wrong = kGuardWrongPin;
    const char *kWrong = session_texts::kWrongPin;
    const char *kThirty = "تلاش\u200Cهای نادرست زیاد بود. ۳۰ ثانیهٔ دیگر دوباره تلاش کنید.";
    // At 10:00:29.500 half a second is left, and the text says one second: the rest is rounded up,
    // so it never reads zero while the block holds. At 10:00:30 exactly the block is over and a
    // PIN is checked again.
    const char *kOneSecond = "تلاش\u200Cهای نادرست زیاد بود. ۱ ثانیهٔ دیگر دوباره تلاش کنید.";
    const std::vector<LockoutStep> steps{
        {"2026-03-01T09:59:50Z", wrong, Outcome::Refused, kWrong, 1, 1, false, false},
        {"2026-03-01T09:59:55Z", wrong, Outcome::Refused, kWrong, 2, 2, false, false},
        {"2026-03-01T10:00:00Z", wrong, Outcome::Refused, kThirty, 0, 3, true, false},
        // During the cooldown nothing is checked or counted, the right PIN included.
        {"2026-03-01T10:00:29.500Z", kGuardPin, Outcome::Refused, kOneSecond, 0, 3, true, false},
        {"2026-03-01T10:00:30Z", wrong, Outcome::Refused, kWrong, 1, 4, true, false},
        {"2026-03-01T11:00:00Z", wrong, Outcome::Refused, kWrong, 2, 5, true, false},
        {"2026-03-02T11:00:00Z",
         wrong,
         Outcome::Refused,
         session_texts::kTooManyWrongPins,
         3,
         6,
         true,
         true},
        {"2026-03-02T11:00:01Z",
         kGuardPin,
         Outcome::Refused,
         session_texts::kOnlineResetRequired,
         3,
         6,
         true,
         true},
    };
    for (const LockoutStep &step : steps) {
        setTime(step.at);
        const PinCheck result = check(step.pin);
        EXPECT_EQ(result.outcome, step.outcome) << step.at;
        EXPECT_EQ(result.message, pinTestText(step.message)) << step.at;
        const PinLockoutSnapshot &lockout = guard->lockout();
        EXPECT_EQ(lockout.failedAttempts, step.failedAttempts) << step.at;
        EXPECT_EQ(lockout.totalFailures, step.totalFailures) << step.at;
        // An ended cooldown leaves its time in place, so this stays true from the third step on,
        // even when PINs are being checked again.
        EXPECT_EQ(lockout.blockedUntil.has_value(), step.blocked) << step.at;
        EXPECT_EQ(lockout.requiresOnlineReset, step.reset) << step.at;
        // Memory and storage have to agree after every step, or a restart would bring back other
        // counts. A step that counts nothing leaves the former record standing.
        EXPECT_EQ(storedLockout(), lockout) << step.at;
    }
}

TEST_F(DevicePinGuardTest, ACooldownSurvivesARestart)
{
    for (int i = 0; i < 3; ++i)
        check(kGuardWrongPin);
    // 20 of the 30 seconds pass before the restart, so the new guard has to report the remaining
    // 10 and not a fresh 30.
    clock->advance(std::chrono::seconds(20));

    guard = makeGuard();
    waitForTask(guard->load());

    const PinCheck result = check(kGuardPin);
    EXPECT_EQ(result.message,
              pinTestText("تلاش\u200Cهای نادرست زیاد بود. ۱۰ ثانیهٔ دیگر دوباره تلاش کنید."));
    // The right PIN was held back by the cooldown, so it neither cleared nor raised the count.
    EXPECT_EQ(guard->lockout().totalFailures, 3);
}

// Only a well-formed PIN compared with a stored hash can count as wrong. Six Persian digits are
// refused as badly formed although they spell the right PIN, and a leading blank is not trimmed
// away.
TEST_F(DevicePinGuardTest, RefusalsThatAreNotWrongPinsCountNothing)
{
    struct Case
    {
        const char *name;
        QString pin;
        bool withSetup;
        bool signInRequired;
        const char *message;
    };
    const std::vector<Case> cases{
        {"persian_digits", QStringLiteral("۴۸۲۹۱۳"), true, false, session_texts::kPinNotSixDigits},
        {"five_digits", QStringLiteral("48291"), true, false, session_texts::kPinNotSixDigits},
        {"blank_around", QStringLiteral(" 482913"), true, false, session_texts::kPinNotSixDigits},
        {"no_setup", kGuardPin, false, false, session_texts::kNoSetup},
        {"sign_in_required", kGuardPin, true, true, session_texts::kSignInRequired},
    };
    for (const Case &c : cases) {
        const PinCheck result = waitForTask(guard->checkPin(
            c.pin, c.withSetup ? std::optional(setup) : std::nullopt, c.signInRequired));
        EXPECT_EQ(result.outcome, Outcome::Refused) << c.name;
        EXPECT_EQ(result.message, pinTestText(c.message)) << c.name;
        // All the rows use one guard, so a count made by an earlier row would show here too.
        EXPECT_EQ(guard->lockout(), PinLockoutSnapshot{}) << c.name;
    }
    EXPECT_FALSE(storedLockout().has_value());
}

TEST_F(DevicePinGuardTest, TheSignInRequirementComesBeforeTheResetAndTheCooldown)
{
    for (int i = 0; i < 3; ++i)
        check(kGuardWrongPin);
    EXPECT_EQ(guard->lockoutError(true), pinTestText(session_texts::kSignInRequired));
    // Only the start of the text is compared, because the remaining seconds follow it.
    EXPECT_TRUE(
        guard->lockoutError(false)->startsWith(pinTestText(session_texts::kCooldownBefore)));
    clock->advance(std::chrono::seconds(30));
    EXPECT_EQ(guard->lockoutError(false), std::nullopt) << "an expired cooldown stops counting";
    EXPECT_TRUE(guard->lockout().blockedUntil.has_value()) << "but stays until an unlock";
}

TEST_F(DevicePinGuardTest, ASecondSubmissionWhileOneIsCheckedIsIgnored)
{
    // The first one is still writing its count when the second comes.
    secrets.setDeferredReplies(true);
    auto first = guard->checkPin(kGuardWrongPin, setup, false);
    auto second = guard->checkPin(kGuardWrongPin, setup, false);

    // The second task is awaited first: it has to end by itself, without waiting for the first
    // one's deferred write.
    EXPECT_EQ(waitForTask(std::move(second)).outcome, Outcome::Ignored);
    EXPECT_EQ(waitForTask(std::move(first)).outcome, Outcome::Refused);
    EXPECT_EQ(guard->lockout().totalFailures, 1);
    EXPECT_FALSE(guard->isChecking());
    // This is the second counted failure, still below three, so the plain wrong-PIN text shows
    // that the guard accepts submissions again.
    EXPECT_EQ(check(kGuardWrongPin).message, pinTestText(session_texts::kWrongPin)) << "free again";
}

TEST_F(DevicePinGuardTest, TheRightPinIsAcceptedAndAnUnlockClearsTheCounters)
{
    check(kGuardWrongPin);
    EXPECT_EQ(check(kGuardPin).outcome, Outcome::Accepted);
    EXPECT_EQ(guard->lockout().totalFailures, 1) << "the unlock step clears, not the check";

    waitForTask(guard->clearAfterUnlock());
    EXPECT_EQ(guard->lockout(), PinLockoutSnapshot{});
    EXPECT_FALSE(storedLockout().has_value());

    // Nothing set: nothing is deleted.
    secrets.failAllCalls("unavailable");
    EXPECT_NO_THROW(waitForTask(guard->clearAfterUnlock()));
}

TEST_F(DevicePinGuardTest, AFailedCounterWriteCountsAndStartsACooldown)
{
    secrets.refuseWrites = true;
    // runToEnd lets the test ask whether the task ended with a value: the failed write has to end
    // as a refusal and not as an exception.
    const auto outcome = testing::runToEnd(guard->checkPin(kGuardWrongPin, setup, false));
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(outcome.value->outcome, Outcome::Refused);
    EXPECT_EQ(guard->lockout().totalFailures, 1);
    // A single wrong PIN would normally give the plain text. Here the refusal already carries the
    // cooldown's text, the same one that lockoutError gives at this moment.
    EXPECT_EQ(guard->lockoutError(false), outcome.value->message);
    EXPECT_EQ(check(kGuardPin).outcome, Outcome::Refused) << "the cooldown holds the next one";
    clock->advance(std::chrono::seconds(31));
    EXPECT_EQ(check(kGuardPin).outcome, Outcome::Accepted);
}

TEST_F(DevicePinGuardTest, ChangingThePinChecksTheCurrentOneAgainstTheSameLockout)
{
    // The new PIN's form first, before anything is counted.
    PinChange change
        = waitForTask(guard->changePin(kGuardWrongPin, QStringLiteral("12345"), setup, false));
    EXPECT_EQ(change.message, pinTestText(session_texts::kNewPinNotSixDigits));
    EXPECT_EQ(guard->lockout().totalFailures, 0);

    check(kGuardWrongPin);
    check(kGuardWrongPin);
    // Two failures from checkPin and this one from changePin make three, which starts the
    // cooldown. With separate counters a guesser would get extra tries through the change form.
    change = waitForTask(guard->changePin(kGuardWrongPin, QStringLiteral("123456"), setup, false));
    EXPECT_EQ(change.outcome, PinChange::Outcome::Refused);
    EXPECT_TRUE(change.message.startsWith(pinTestText(session_texts::kCooldownBefore)));
    EXPECT_EQ(guard->lockout().totalFailures, 3);

    clock->advance(std::chrono::seconds(30));
    change = waitForTask(guard->changePin(kGuardPin, QStringLiteral("123456"), setup, false));
    ASSERT_EQ(change.outcome, PinChange::Outcome::Changed);
    EXPECT_EQ(change.setup->clinicId, setup.clinicId);
    EXPECT_EQ(change.setup->ownerUserId, setup.ownerUserId);
    // The returned setup is also the stored one, so the caller has to go on with change.setup: the
    // local setup still holds the old PIN's hash.
    EXPECT_EQ(sr::readSetup(secrets.values.at(sr::kSetupEntry)), *change.setup);
    EXPECT_TRUE(waitForTask(hasher->verify(QStringLiteral("123456"), change.setup->pinHash)));
    EXPECT_EQ(guard->lockout().totalFailures, 3) << "a change does not reset the counters";

    EXPECT_EQ(
        waitForTask(guard->changePin(kGuardPin, QStringLiteral("123456"), std::nullopt, false))
            .message,
        pinTestText(session_texts::kNoSetup));
}

TEST_F(DevicePinGuardTest, ForgettingDeletesTheStoredCounters)
{
    check(kGuardWrongPin);
    ASSERT_TRUE(storedLockout().has_value());
    waitForTask(guard->forget());
    EXPECT_FALSE(storedLockout().has_value());
    EXPECT_EQ(guard->lockout(), PinLockoutSnapshot{});
}

}  // namespace
}  // namespace navira
