/*
 * Checks how the lock decides its phase at start-up and how PIN, biometrics, revocation, sign-out
 * and an offline takeover move it afterwards. The tests prepare records in the fake secure storage
 * and grants in the mirror, make a controller, run its tasks and compare the state with what is
 * stored. Several of them make a second controller to show which facts survive a restart. Time
 * moves only when a test advances the manual clock, so cooldowns are exact. The failed-PIN
 * counters are shared by unlocking, changing the PIN and the offline takeover.
 */
#include "features/auth/application/lock_controller.h"

#include "core/l10n/persian_numerals.h"
#include "core/session/offline_accounts.h"

#include "lock_controller_fixture.h"

#include <QFile>

#include <semaphore>

#include <gtest/gtest.h>

namespace navira {
namespace {

namespace sr = session_records;
using testing::LockControllerTest;
using testing::lockTestText;

const QString kAccountPassword = QStringLiteral("reception-pass-1");

QString cooldownText(int seconds)
{
    // The seconds are shown in Persian digits between two fixed texts: 30 becomes ۳۰.
    return lockTestText(session_texts::kCooldownBefore)
           + PersianNumerals::toPersian(QString::number(seconds))
           + lockTestText(session_texts::kCooldownAfter);
}

// --- Start-up -------------------------------------------------------------------------------

struct StartupCase
{
    // The name becomes the suffix of the generated test's name, so it is made of letters only. The
    // five flags after it say what is put into the storage before the start.
    const char *name;
    bool setup;
    bool signInRequiredFlag;
    bool revokedFlag;
    bool resetLockout;
    bool damagedLockout;
    // From here on the fields are expectations for the state after the start-up decision.
    LockPhase phase;
    bool setupInState;
    bool biometricAvailable;
};

class LockStartupTest : public LockControllerTest, public ::testing::WithParamInterface<StartupCase>
{};

TEST_P(LockStartupTest, PhaseComesFromTheStoredRecords)
{
    const StartupCase &c = GetParam();
    if (c.setup)
        storeSetup();
    if (c.signInRequiredFlag)
        run(records->setFlag(SessionRecordStore::Flag::OnlineSignInRequired));
    if (c.revokedFlag)
        run(records->setFlag(SessionRecordStore::Flag::DeviceRevoked));
    if (c.resetLockout)
        run(records->writePinLockout(PinLockoutSnapshot{3, 6, std::nullopt, true}));
    if (c.damagedLockout)
        fakes.secureStorage.values[sr::kPinLockoutEntry] = "{not json";

    makeController();

    EXPECT_TRUE(lockState().isLocked);
    EXPECT_FALSE(lockState().isBusy);
    EXPECT_EQ(lockState().phase, c.phase);
    EXPECT_EQ(lockState().setup.has_value(), c.setupInState);
    // The state must repeat each stored flag exactly, set or not, so these lines compare with the
    // inputs of the case.
    EXPECT_EQ(lockState().deviceRevoked, c.revokedFlag);
    EXPECT_EQ(lockState().onlineSignInRequired, c.signInRequiredFlag);
    EXPECT_EQ(lockState().requiresOnlineReset, c.resetLockout);
    EXPECT_EQ(lockState().biometricAvailable, c.biometricAvailable);
    EXPECT_EQ(lockState().secretStoreUnavailable, c.damagedLockout);
    if (c.damagedLockout)
        EXPECT_EQ(lockState().error, lockTestText(auth_texts::kSecretStoreUnavailable));
    else
        EXPECT_EQ(lockState().error, std::nullopt);
    // Nothing stored is repaired or deleted.
    EXPECT_EQ(stored(sr::kSetupEntry), c.setup);
    // A reset lockout and a damaged one share one entry, and either must still be there after the
    // start.
    EXPECT_EQ(stored(sr::kPinLockoutEntry), c.resetLockout || c.damagedLockout);
}

// The values are positional: five inputs, then the phase, whether the set-up is in the state, and
// whether biometrics are offered. "Revoked" stores a set-up and the revoked flag and expects the
// online sign-in with the set-up left out, although it is still stored. "ResetRequired" keeps the
// set-up in the state but offers no biometrics, while "SignInRequired" keeps both.
INSTANTIATE_TEST_SUITE_P(
    Records,
    LockStartupTest,
    ::testing::Values(
        StartupCase{"NewWorkstation",
                    false,
                    false,
                    false,
                    false,
                    false,
                    LockPhase::onlineLogin,
                    false,
                    false},
        StartupCase{
            "SetUp", true, false, false, false, false, LockPhase::pinForExistingSetup, true, true},
        StartupCase{
            "SignInRequired", true, true, false, false, false, LockPhase::onlineLogin, true, true},
        StartupCase{
            "ResetRequired", true, false, false, true, false, LockPhase::onlineLogin, true, false},
        StartupCase{
            "Revoked", true, false, true, false, false, LockPhase::onlineLogin, false, false},
        StartupCase{"UnreadableStore",
                    true,
                    false,
                    false,
                    false,
                    true,
                    LockPhase::onlineLogin,
                    false,
                    false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LockControllerTest, StartsLoadingAndBusyUntilTheDecision)
{
    // With deferred replies the storage answers later, and passing false skips the usual wait.
    // Both are needed to see the controller before it has decided.
    fakes.secureStorage.setDeferredReplies(true);
    makeController(false);

    EXPECT_EQ(lockState().phase, LockPhase::loading);
    EXPECT_TRUE(lockState().isBusy);
    run(controller->startupDecided());
    EXPECT_EQ(lockState().phase, LockPhase::onlineLogin);
    EXPECT_FALSE(lockState().isBusy);
    EXPECT_EQ(lockState().error, std::nullopt);
}

TEST_F(LockControllerTest, AStoredSessionPutsTheBearerHeaderBeforeAnyUnlock)
{
    run(sessions->save(AuthSession{}.withTokens({"stored-access", "stored-refresh", {}, {}})));
    makeController();
    EXPECT_TRUE(bearerIs("stored-access"));

    // The client outlives the controller, so the first header is removed by hand; otherwise it
    // would still be there and hide what the second start does.
    client->removeDefaultHeader("Authorization");
    // An empty access token must not become a header, even though a refresh token is stored.
    run(sessions->save(AuthSession{}.withTokens({"", "stored-refresh", {}, {}})));
    makeController();
    EXPECT_FALSE(bearerIsSet());
}

// --- Lock and unlock ------------------------------------------------------------------------

TEST_F(LockControllerTest, PinUnlocksWithTheCapturedGrantsAndLockForgetsTheOnlineUser)
{
    storeSetup();
    captureAdministratorGrants();
    makeController();

    run(controller->verifyPinForOnlineUser(QString::fromLatin1(kPin)));
    EXPECT_FALSE(lockState().isLocked);
    EXPECT_EQ(lockState().phase, LockPhase::unlocked);

    // Locking is immediate, with no task to wait for. The set-up stays, so the next step is the
    // PIN and not the online sign-in.
    controller->lock();
    EXPECT_TRUE(lockState().isLocked);
    EXPECT_EQ(lockState().phase, LockPhase::pinForExistingSetup);
    EXPECT_EQ(lockState().signedInUser, std::nullopt);
}

TEST_F(LockControllerTest, PinWithoutValidGrantsAsksForAnOnlineSignIn)
{
    storeSetup();
    makeController();

    // The PIN is right, but no grants were captured. The controller stays locked, and the need for
    // an online sign-in is stored as well as shown, so a restart does not lose it.
    run(controller->verifyPinForOnlineUser(QString::fromLatin1(kPin)));

    EXPECT_TRUE(lockState().isLocked);
    EXPECT_EQ(lockState().phase, LockPhase::onlineLogin);
    EXPECT_TRUE(lockState().onlineSignInRequired);
    EXPECT_EQ(lockState().error, lockTestText(session_texts::kSignInRequired));
    EXPECT_EQ(fakes.secureStorage.values[sr::kOnlineSignInRequiredFlag], sr::kFlagSet);
    // While the sign-in is required, the PIN is refused without being counted.
    run(controller->verifyPinForOnlineUser(QString::fromLatin1(kWrongPin)));
    EXPECT_EQ(lockState().error, lockTestText(session_texts::kSignInRequired));
    EXPECT_EQ(lockState().totalFailures, 0);
}

TEST_F(LockControllerTest, RequireSignInLocksAtOnceEvenWhenTheGrantsCannotBeEmptied)
{
    storeSetup();
    captureAdministratorGrants();
    makeController();
    run(controller->verifyPinForOnlineUser(QString::fromLatin1(kPin)));
    ASSERT_EQ(lockState().phase, LockPhase::unlocked);

    run(controller->requireSignIn());
    EXPECT_EQ(lockState().phase, LockPhase::onlineLogin);
    // Besides locking, the call makes the captured grants invalid in the mirror; the actor can
    // still be resolved.
    EXPECT_FALSE(run(actors->resolveActor())->grantsValid);

    // A mirror that cannot be opened: the lock and the stored flag happen all the same.
    run(records->clearFlag(SessionRecordStore::Flag::OnlineSignInRequired));
    // A plain file stands where a folder would be needed, so the mirror path below it cannot be
    // opened.
    QFile blocker(folder.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto broken = openDatabase(folder.filePath("blocker/mirror"));
    // The running controller asks for the repository through a function, so it meets the broken
    // one at its next use.
    actors = std::make_shared<DeskActorRepository>(broken, clock);
    // Leaves the online sign-in step first. Otherwise the phase expected below would already hold
    // before the call.
    controller->goToOfflineLogin();

    // The task is expected to fail, so its outcome is collected. The failure comes from the
    // grants; the lock and the flag must be in place in spite of it.
    const auto outcome = testing::runToEnd(controller->requireSignIn());
    EXPECT_TRUE(outcome.failure);
    EXPECT_TRUE(lockState().isLocked);
    EXPECT_EQ(lockState().phase, LockPhase::onlineLogin);
    EXPECT_EQ(fakes.secureStorage.values[sr::kOnlineSignInRequiredFlag], sr::kFlagSet);
    // Gives the fixture its working repository back before the test ends.
    actors = std::make_shared<DeskActorRepository>(database, clock);
}

// --- Revocation and sign-out ----------------------------------------------------------------

TEST_F(LockControllerTest, RevocationShowsTheNoticeUntilAcknowledgedAndAFailedWipeCanBeRepeated)
{
    storeSetup();
    run(sessions->save(AuthSession{}.withTokens({"access", "refresh", {}, {}})));
    makeController();
    ASSERT_TRUE(bearerIsSet());

    // Marking the device drops the session and the bearer header at once. The set-up stays stored
    // until the notice is acknowledged.
    run(controller->markDeviceRevoked());
    EXPECT_TRUE(lockState().deviceRevoked);
    EXPECT_EQ(lockState().phase, LockPhase::onlineLogin);
    EXPECT_EQ(fakes.secureStorage.values[sr::kDeviceRevokedFlag], sr::kFlagSet);
    EXPECT_FALSE(stored(sr::kSessionEntry));
    EXPECT_FALSE(bearerIsSet());

    // A restart shows the notice; password sign-in is ignored meanwhile.
    makeController();
    EXPECT_TRUE(lockState().deviceRevoked);
    EXPECT_EQ(lockState().setup, std::nullopt);
    run(controller->loginWithPassword(QString::fromStdString(clinic->administrator().phone),
                                      QString::fromLatin1(test::kDemoPassword)));
    EXPECT_EQ(requestsTo("/v1/auth"), 0u);

    failSignOutHook = true;
    // The wipe fails in the hook. The flag and the set-up must remain, or the notice would vanish
    // with the clinic's data still on the device.
    EXPECT_TRUE(testing::runToEnd(controller->acknowledgeDeviceRevocation()).failure);
    EXPECT_TRUE(lockState().deviceRevoked);
    EXPECT_EQ(lockState().error, lockTestText(auth_texts::kLocalWipeFailed));
    EXPECT_FALSE(lockState().isBusy);
    EXPECT_TRUE(stored(sr::kSetupEntry));
    EXPECT_TRUE(stored(sr::kDeviceRevokedFlag));

    failSignOutHook = false;
    run(controller->acknowledgeDeviceRevocation());
    // Two runs: the one that failed and the one that succeeded.
    EXPECT_EQ(signOutHookRuns, 2);
    EXPECT_FALSE(lockState().deviceRevoked);
    EXPECT_EQ(lockState().phase, LockPhase::onlineLogin);
    EXPECT_FALSE(stored(sr::kSetupEntry));
    EXPECT_FALSE(stored(sr::kDeviceRevokedFlag));
    // Another restart shows that the acknowledgement reached the storage and not just the state.
    makeController();
    EXPECT_FALSE(lockState().deviceRevoked);
    EXPECT_EQ(lockState().setup, std::nullopt);
}

TEST_F(LockControllerTest, SignOutWipesEverythingButTheSetUp)
{
    storeSetup();
    captureAdministratorGrants();
    run(sessions->save(AuthSession{}.withTokens({"access", "refresh", {}, {}})));
    // Gives the sign-out a saved account to remove; its fields only need to be present.
    run(records->writeOfflineUsers(
        {OfflineUserCredential{"u", "U", "+989350000000", "h", "t", 1}}));
    makeController();
    // One wrong PIN creates the lockout entry that the sign-out has to delete.
    run(controller->verifyPinForOnlineUser(QString::fromLatin1(kWrongPin)));
    ASSERT_TRUE(stored(sr::kPinLockoutEntry));
    // Stores the sign-in flag, which has to survive: signing out does not cancel the need for an
    // online sign-in.
    run(controller->requireSignIn());

    run(controller->clearStoredAuth());

    EXPECT_EQ(signOutHookRuns, 1);
    EXPECT_EQ(lockState().phase, LockPhase::onlineLogin);
    EXPECT_FALSE(lockState().isBusy);
    EXPECT_TRUE(lockState().knownUsers.empty());
    EXPECT_EQ(lockState().selectedOfflineUserId, QString());
    for (const char *gone : {sr::kSessionEntry, sr::kOfflineUsersEntry, sr::kPinLockoutEntry})
        EXPECT_FALSE(stored(gone)) << gone;
    EXPECT_TRUE(stored(sr::kSetupEntry));
    EXPECT_TRUE(stored(sr::kOnlineSignInRequiredFlag));
    EXPECT_FALSE(bearerIsSet());
    // The fixture's hook only counts its runs, so the empty grants table is the controller's own
    // work.
    EXPECT_TRUE(run(database->read([](sql::Connection &c) {
                    return db::select<db::DeskActorGrantsTable>(c);
                })).empty());

    // The next start opens at the PIN step of the kept set-up; without grants it asks for an
    // online sign-in.
    run(records->clearFlag(SessionRecordStore::Flag::OnlineSignInRequired));
    // The flag had to be cleared before this start, because with it the controller would open at
    // the online sign-in.
    makeController();
    EXPECT_EQ(lockState().phase, LockPhase::pinForExistingSetup);
    run(controller->verifyPinForOnlineUser(QString::fromLatin1(kPin)));
    EXPECT_EQ(lockState().phase, LockPhase::onlineLogin);
    EXPECT_TRUE(lockState().onlineSignInRequired);
}

// --- PIN lockout ----------------------------------------------------------------------------

struct PinStep
{
    // One entry at the lock. The clock advances by advanceMs before the PIN is entered, and the
    // remaining fields describe the state after it.
    const char *pin;
    qint64 advanceMs;
    QString message;
    qint64 failedAttempts;
    qint64 totalFailures;
    bool reset;
};

TEST_F(LockControllerTest, WrongPinsCoolDownThenRequireAnOnlineReset)
{
    storeSetup();
    captureAdministratorGrants();
    makeController();
    const QString wrong = lockTestText(session_texts::kWrongPin);
    // The third wrong PIN starts a 30-second cooldown and sets the round's count back to 0, while
    // the total stays 3. After 29'500 ms the 500 ms left are shown as 1 second, so the rest is
    // rounded up. Another 500 ms ends the cooldown exactly, and the next wrong PIN counts as 1 and
    // 4. Five digits, or six Persian ones, are refused without being counted. The sixth failure
    // requires the reset, and an hour's wait does not lift it, even for the right PIN.
    const std::vector<PinStep> steps{
        {kWrongPin, 0, wrong, 1, 1, false},
        {kWrongPin, 0, wrong, 2, 2, false},
        {kWrongPin, 0, cooldownText(30), 0, 3, false},
        // During the cooldown even the right PIN is refused, and nothing is counted.
        {kPin, 29'500, cooldownText(1), 0, 3, false},
        {kWrongPin, 500, wrong, 1, 4, false},
        {"12345", 0, lockTestText(session_texts::kPinNotSixDigits), 1, 4, false},
        {"۴۸۲۹۱۳", 0, lockTestText(session_texts::kPinNotSixDigits), 1, 4, false},
        {kWrongPin, 0, wrong, 2, 5, false},
        {kWrongPin, 0, lockTestText(session_texts::kTooManyWrongPins), 3, 6, true},
        {kPin, 3'600'000, lockTestText(session_texts::kOnlineResetRequired), 3, 6, true},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const PinStep &step = steps[i];
        clock->advance(std::chrono::milliseconds(step.advanceMs));
        run(controller->verifyPinForOnlineUser(QString::fromUtf8(step.pin)));
        EXPECT_EQ(lockState().error, step.message) << "step " << i;
        EXPECT_EQ(lockState().failedAttempts, step.failedAttempts) << "step " << i;
        EXPECT_EQ(lockState().totalFailures, step.totalFailures) << "step " << i;
        EXPECT_EQ(lockState().requiresOnlineReset, step.reset) << "step " << i;
        // No step may open the lock, including the two that enter the right PIN at the wrong time.
        EXPECT_TRUE(lockState().isLocked) << "step " << i;
    }

    // The counters survive a restart: the reset is still required.
    makeController();
    EXPECT_EQ(lockState().phase, LockPhase::onlineLogin);
    EXPECT_TRUE(lockState().requiresOnlineReset);
    EXPECT_EQ(lockState().totalFailures, 6);
}

TEST_F(LockControllerTest, TwoQuickWrongPinsAreNeverCountedAsOne)
{
    storeSetup();
    // Each derivation waits until the test lets it through, so the first PIN is still being
    // checked when the second arrives.
    auto gate = std::make_shared<std::counting_semaphore<8>>(0);
    // Replaced after storeSetup(), whose own hashing would otherwise wait at the closed gate for
    // ever, and before makeController(), which hands the hasher over. The lambda shares ownership
    // of the gate, so a derivation still waiting keeps it alive.
    hasher = std::make_shared<SecretHasher>(
        SaltSource{}, [gate](const QByteArray &secret, const QByteArray &salt) {
            gate->acquire();
            return cheapDerivation(secret, salt);
        });
    makeController();

    // Returns while its derivation waits at the gate, so the check is still open when the next
    // line submits the second PIN.
    auto first = controller->verifyPinForOnlineUser(QString::fromLatin1(kWrongPin));
    // Finishes although the gate is closed, so this PIN was never derived: it is ignored, not
    // queued, and no failure is recorded for it.
    run(controller->verifyPinForOnlineUser(QString::fromLatin1(kWrongPin)));
    EXPECT_EQ(lockState().totalFailures, 0);
    // Lets exactly one derivation through, and exactly one failure is counted.
    gate->release();
    run(std::move(first));
    EXPECT_EQ(lockState().totalFailures, 1);

    // Released ahead of the call, since run() would otherwise wait for a derivation that cannot
    // finish. This PIN arrives after the first check has ended and is counted normally.
    gate->release();
    run(controller->verifyPinForOnlineUser(QString::fromLatin1(kWrongPin)));
    EXPECT_EQ(lockState().totalFailures, 2);
}

TEST_F(LockControllerTest, ChangingThePinSharesTheLockout)
{
    storeSetup();
    makeController();
    const QString newPin = QStringLiteral("246802");

    // changePin() returns the message to show, or nothing on success. This wrong current PIN is
    // the first failure.
    EXPECT_EQ(run(controller->changePin(QString::fromLatin1(kWrongPin), newPin)),
              lockTestText(session_texts::kWrongPin));
    EXPECT_EQ(lockState().error, lockTestText(session_texts::kWrongPin));
    // The current PIN is right and the new one malformed, which is not counted. The wrong unlock
    // that follows is therefore failure two, and the next wrong change is failure three, which
    // starts the cooldown.
    EXPECT_EQ(run(controller->changePin(QString::fromLatin1(kPin), "12345")),
              lockTestText(session_texts::kNewPinNotSixDigits));
    run(controller->verifyPinForOnlineUser(QString::fromLatin1(kWrongPin)));
    EXPECT_EQ(run(controller->changePin(QString::fromLatin1(kWrongPin), newPin)), cooldownText(30));
    EXPECT_EQ(lockState().totalFailures, 3);
    // During the cooldown the right PIN is refused here too, and the total does not move.
    EXPECT_EQ(run(controller->changePin(QString::fromLatin1(kPin), newPin)), cooldownText(30));
    EXPECT_EQ(lockState().totalFailures, 3);

    // Exactly the length of the cooldown, after which the same call succeeds.
    clock->advance(std::chrono::seconds(30));
    EXPECT_EQ(run(controller->changePin(QString::fromLatin1(kPin), newPin)), std::nullopt);
    const auto changed = run(records->readSetup());
    ASSERT_TRUE(changed.has_value());
    EXPECT_TRUE(run(hasher->verify(newPin, changed->pinHash)));
    // The state must carry the new hash as well, or the running controller would go on checking
    // against the old PIN.
    EXPECT_EQ(lockState().setup, changed);
    // A successful change does not reset the counters.
    EXPECT_EQ(lockState().totalFailures, 3);
}

// --- Biometrics -----------------------------------------------------------------------------

struct BiometricCase
{
    const char *name;
    bool supported;
    bool accepted;
    bool unlocked;
    // Null stands for no error at all, as after an accepted check.
    const char *message;
};

TEST_F(LockControllerTest, BiometricUnlockGoesThroughThePlatformCheck)
{
    storeSetup();
    captureAdministratorGrants();
    const BiometricCase cases[] = {
        {"accepted", true, true, true, nullptr},
        {"refused", true, false, false, auth_texts::kBiometricRefused},
        {"unsupported", false, true, false, auth_texts::kBiometricUnavailable},
    };
    for (const BiometricCase &c : cases) {
        // The fake is set before the controller is made because the start-up decision already
        // looks at whether biometrics are available.
        fakes.localAuthentication.deviceSupported = c.supported;
        fakes.localAuthentication.authenticateResult = c.accepted;
        // A new controller for each case: it starts locked again after the accepted one and
        // carries no error over.
        makeController();
        run(controller->authenticateWithBiometrics());
        EXPECT_EQ(lockState().phase == LockPhase::unlocked, c.unlocked) << c.name;
        EXPECT_EQ(lockState().error,
                  c.message ? std::optional(lockTestText(c.message)) : std::nullopt)
            << c.name;
        // A refused or unavailable biometric check must not use up PIN attempts.
        EXPECT_EQ(lockState().totalFailures, 0) << c.name;
    }
    // The fake keeps the reasons it was asked with, and the first must be the app's own text. The
    // emptiness check comes before it because front() needs an element.
    ASSERT_FALSE(fakes.localAuthentication.reasons.empty());
    EXPECT_EQ(fakes.localAuthentication.reasons.front(), auth_texts::kBiometricReason);
}

// --- Offline takeover -----------------------------------------------------------------------

// The administrator's workstation, where the receptionist's account was saved at an earlier
// online sign-in and the last bootstrap captured the receptionist's grants.
class OfflineTakeoverTest : public LockControllerTest
{
protected:
    void SetUp() override
    {
        // The base comes first: the records below need its running clinic, hasher and open mirror.
        LockControllerTest::SetUp();
        storeSetup();
        captureAdministratorGrants();
        captureGrantsOf(clinic->receptionist(), 1);
    }

    void saveReceptionistAccount(qint64 tokenVersion)
    {
        const test::DemoAccount &r = clinic->receptionist();
        // Saves through a separate object over the same stores. Call this before makeController(),
        // so that the controller finds the account at its start. The grants captured in SetUp have
        // token version 1, so another version here creates a mismatch.
        OfflineAccounts accounts(records, hasher, actors, clock);
        run(accounts.save({},
                          SignedInUser{QString::fromStdString(r.userId),
                                       QString::fromStdString(r.phone),
                                       QStringLiteral("Reception"),
                                       tokenVersion},
                          kAccountPassword));
    }
};

TEST_F(OfflineTakeoverTest, AnotherSavedAccountTakesTheDeskOverAndItsActionsWait)
{
    saveReceptionistAccount(1);
    makeController();
    controller->goToOfflineLogin();
    // The one saved account is already selected, so the test need not choose it.
    ASSERT_EQ(lockState().selectedOfflineUserId,
              QString::fromStdString(clinic->receptionist().userId));

    // The PIN is right and the account password wrong. Only wrong PINs count towards the lockout,
    // so the total stays 0.
    run(controller->verifyOfflineCredentials("wrong password", QString::fromLatin1(kPin)));
    EXPECT_EQ(lockState().error, lockTestText(session_texts::kWrongAccountPassword));
    EXPECT_EQ(lockState().totalFailures, 0);

    run(controller->verifyOfflineCredentials(kAccountPassword, QString::fromLatin1(kWrongPin)));
    EXPECT_EQ(lockState().error, lockTestText(session_texts::kWrongPin));
    EXPECT_EQ(lockState().totalFailures, 1);

    // The takeover succeeds and sets the counted failure back to 0. It is an offline unlock, so
    // there is still no signed-in online user.
    run(controller->verifyOfflineCredentials(kAccountPassword, QString::fromLatin1(kPin)));
    EXPECT_EQ(lockState().phase, LockPhase::unlocked);
    EXPECT_EQ(lockState().signedInUser, std::nullopt);
    EXPECT_EQ(lockState().totalFailures, 0);
    const auto actor = run(actors->resolveActor());
    ASSERT_TRUE(actor.has_value());
    EXPECT_EQ(actor->userId, QString::fromStdString(clinic->receptionist().userId));
    EXPECT_TRUE(actor->tookOverOffline);
    // The receptionist's queued actions are held: pushes go out as the connection's user until
    // the receptionist signs in online.
    EXPECT_EQ(run(actors->resolvePushSessionUserId()),
              QString::fromStdString(clinic->administrator().userId));
}

TEST_F(OfflineTakeoverTest, TheSavedTokenVersionMustBeTheCapturedOne)
{
    // Saved with version 2 against the captured version 1. Password and PIN are both right below,
    // so the mismatch alone causes the refusal.
    saveReceptionistAccount(2);
    makeController();
    controller->goToOfflineLogin();

    run(controller->verifyOfflineCredentials(kAccountPassword, QString::fromLatin1(kPin)));

    EXPECT_TRUE(lockState().isLocked);
    EXPECT_EQ(lockState().error, lockTestText(session_texts::kOfflineAccessInvalid));
    // The refusal leaves the mirror untouched: the actor is still resolved, but not as a takeover.
    EXPECT_FALSE(run(actors->resolveActor())->tookOverOffline);
}

TEST_F(OfflineTakeoverTest, WithoutASavedAccountThereIsNothingToTakeOver)
{
    makeController();
    // Selecting a user does not require a saved account. Set-up and grants are present, so the
    // missing account is what the check reports.
    controller->selectOfflineUser(QString::fromStdString(clinic->receptionist().userId));
    run(controller->verifyOfflineCredentials(kAccountPassword, QString::fromLatin1(kPin)));
    EXPECT_EQ(lockState().error, lockTestText(session_texts::kNoSavedAccount));
}

}  // namespace
}  // namespace navira
