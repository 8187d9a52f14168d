/*
 * Checks what an online sign-in, by password or by one-time code, does to the lock's phase, its
 * visible state and the stored records. The tests share one pattern: store records, start a
 * controller, run one of its tasks to the end, then compare the state with the storage and the
 * requests the server saw. A new workstation is led through clinic, location and PIN; one with a
 * stored set-up returns to a PIN step. The remaining tests cover refusals, unreachable servers,
 * repeated submissions and a membership that was lost on the server.
 */
#include "features/auth/application/lock_controller.h"

#include "core/errors/error_texts.h"
#include "lock_controller_fixture.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

namespace sr = session_records;
using testing::LockControllerTest;
using testing::lockTestText;

const QString kDemoPassword = QString::fromLatin1(test::kDemoPassword);

class LockSignInTest : public LockControllerTest
{
protected:
    QString adminPhone() const { return QString::fromStdString(clinic->administrator().phone); }
    QString adminEmail() const { return QString::fromStdString(clinic->administrator().email); }
    QString adminId() const { return QString::fromStdString(clinic->administrator().userId); }

    void signInAsAdministrator()
    {
        // Returns after the whole sign-in has finished, so callers can read the state at once. A
        // controller must have been made before.
        run(controller->loginWithPassword(adminPhone(), kDemoPassword));
    }
};

TEST_F(LockSignInTest, PasswordSignInSetsTheWorkstationUp)
{
    // Set beforehand so that the sign-in has something to clear, both in the state and in the
    // storage.
    run(records->setFlag(SessionRecordStore::Flag::OnlineSignInRequired));
    makeController();

    signInAsAdministrator();

    EXPECT_EQ(lockState().phase, LockPhase::setupClinic);
    EXPECT_FALSE(lockState().isBusy);
    EXPECT_FALSE(lockState().onlineSignInRequired);
    EXPECT_FALSE(stored(sr::kOnlineSignInRequiredFlag));
    ASSERT_TRUE(lockState().signedInUser.has_value());
    EXPECT_EQ(lockState().signedInUser->id, adminId());
    EXPECT_EQ(lockState().signedInUser->tokenVersion, 1);
    ASSERT_EQ(lockState().knownUsers.size(), 1u);
    EXPECT_EQ(lockState().knownUsers[0].tokenVersion, 1);
    EXPECT_EQ(lockState().selectedOfflineUserId, adminId());
    // The password typed online is kept as a hash for later offline sign-ins, so it is verified
    // rather than compared.
    EXPECT_TRUE(run(hasher->verify(kDemoPassword, lockState().knownUsers[0].passwordHash)));
    const auto session = run(sessions->read());
    ASSERT_TRUE(session.has_value());
    EXPECT_TRUE(bearerIs(session->accessToken));
    // The session names no clinic until the set-up is finished; the same field is filled once the
    // PIN has been accepted below.
    EXPECT_EQ(session->activeClinicId, std::nullopt);
    ASSERT_EQ(lockState().clinicOptions.size(), 1u);

    run(controller->chooseClinic(lockState().clinicOptions[0]));
    // Choosing a clinic on a workstation without a set-up runs the sign-out hook once. Renewing
    // the PIN for the clinic already set up does not run it.
    EXPECT_EQ(signOutHookRuns, 1);
    EXPECT_EQ(lockState().phase, LockPhase::setupLocation);
    ASSERT_EQ(lockState().locationOptions.size(), 2u);

    // The second location, unlike the one demoSetup() uses, so the stored set-up shows that the
    // choice was carried through.
    controller->chooseLocation(lockState().locationOptions[1]);
    EXPECT_EQ(lockState().phase, LockPhase::setupPin);
    // Five digits give no set-up and only an error; the flow stays at this step, and the next call
    // completes it.
    EXPECT_EQ(run(controller->finalizeSetupPin("12345")), std::nullopt);
    EXPECT_EQ(lockState().error, lockTestText(session_texts::kPinNotSixDigits));

    const auto setup = run(controller->finalizeSetupPin(QString::fromLatin1(kPin)));
    ASSERT_TRUE(setup.has_value());
    EXPECT_EQ(lockState().phase, LockPhase::unlocked);
    EXPECT_EQ(setup->locationId, QString::fromStdString(clinic->locationId(1)));
    EXPECT_EQ(setup->ownerUserId, adminId());
    EXPECT_EQ(run(records->readSetup()), setup);
    EXPECT_EQ(run(sessions->read())->activeClinicId, QString::fromStdString(clinic->clinicId()));
    const auto actor = run(actors->resolveActor());
    EXPECT_EQ(actor, std::nullopt);  // no connection until the first bootstrap
}

TEST_F(LockSignInTest, ACodeSignInSavesTheOfflinePasswordWithTheServersTokenVersion)
{
    storeSetup();
    makeController();

    // The identifier is checked before anything is sent, which the request count of zero below
    // proves.
    EXPECT_FALSE(run(controller->sendLoginOtp("not an identifier")));
    EXPECT_EQ(lockState().error, lockTestText(auth_texts::kInvalidIdentifier));
    EXPECT_EQ(requestsTo("/v1/auth/otp"), 0u);

    EXPECT_TRUE(run(controller->sendLoginOtp(adminEmail())));
    EXPECT_TRUE(lockState().otpSent);
    EXPECT_EQ(lockState().otpSentIdentifier, adminEmail());

    // The code 246810 typed in Persian digits is accepted. PINs are stricter and take ASCII digits
    // only.
    run(controller->loginWithOtp(lockState().otpSentIdentifier, "۲۴۶۸۱۰"));
    EXPECT_EQ(lockState().phase, LockPhase::collectOfflinePasswordAfterOtp);
    // The access token is held as pending while the offline password is asked for, and the client
    // already sends it.
    ASSERT_TRUE(lockState().pendingOnlineLoginAccessToken.has_value());
    EXPECT_TRUE(bearerIs(*lockState().pendingOnlineLoginAccessToken));

    // A password that is too short costs the user nothing: the phase and the stored session stay,
    // so another can be entered without a new code.
    run(controller->saveOfflinePasswordAfterOtp("short"));
    EXPECT_EQ(lockState().error, lockTestText(auth_texts::kPasswordTooShort));
    EXPECT_EQ(lockState().phase, LockPhase::collectOfflinePasswordAfterOtp);
    EXPECT_TRUE(stored(sr::kSessionEntry));

    run(controller->saveOfflinePasswordAfterOtp(kDemoPassword));
    // The workstation already has a set-up, so the sign-in ends at its PIN step and does not
    // unlock by itself.
    EXPECT_EQ(lockState().phase, LockPhase::pinForExistingSetup);
    const auto saved = run(records->readOfflineUsers());
    ASSERT_EQ(saved.size(), 1u);
    // Saved with the version the server gave at this sign-in, so it works offline.
    EXPECT_EQ(saved[0].tokenVersion, 1);

    controller->resetLoginOtp();
    EXPECT_FALSE(lockState().otpSent);
    EXPECT_EQ(lockState().otpSentIdentifier, QString());
}

TEST_F(LockSignInTest, RefusedSignInsShowTheirMessageAndKeepThePhase)
{
    makeController();
    struct Case
    {
        QString identifier;
        QString password;
        QString message;
    };
    // Both inputs fail the local check of their form, so no request may reach the server.
    const Case cases[] = {
        {"nobody", kDemoPassword, lockTestText(auth_texts::kInvalidIdentifier)},
        {adminPhone(), "short", lockTestText(auth_texts::kPasswordTooShort)},
    };
    for (const Case &c : cases) {
        run(controller->loginWithPassword(c.identifier, c.password));
        EXPECT_EQ(lockState().error, c.message);
        EXPECT_EQ(lockState().phase, LockPhase::onlineLogin);
    }
    EXPECT_EQ(requestsTo("/v1/auth"), 0u);

    // This password has a valid form and is sent. The wording of the refusal is left open here;
    // what counts is that there is one and that nobody is signed in.
    run(controller->loginWithPassword(adminPhone(), "a wrong password"));
    EXPECT_EQ(lockState().phase, LockPhase::onlineLogin);
    EXPECT_FALSE(lockState().isBusy);
    ASSERT_TRUE(lockState().error.has_value());
    EXPECT_FALSE(lockState().error->isEmpty());
    EXPECT_EQ(lockState().signedInUser, std::nullopt);
}

TEST_F(LockSignInTest, AServerThatIsNotReachedIsNotBlamedOnTheUser)
{
    makeController();
    const QString checkInput = lockTestText(auth_texts::kLoginFailed);
    struct Case
    {
        const char *name;
        test::CannedReply reply;
        QString message;
    };
    // A reply without a message gets the text for its status, or the one for a lost connection; a
    // message from the server is shown as it came.
    const Case cases[] = {
        {"server error without a message",
         test::CannedReply::json(503, Json::object()),
         error_texts::kHttp503},
        {"bad gateway", test::CannedReply::json(502, Json::object()), error_texts::kHttp502},
        {"dropped connection", test::CannedReply::dropped(), error_texts::kInternetDown},
        {"the server's own words",
         test::CannedReply::apiError(503, "MAINTENANCE", "تعمیرات"),
         QStringLiteral("تعمیرات")},
        // A refusal of what was typed, without the server's words: the fallback still asks the
        // user to check their input.
        {"refused credentials", test::CannedReply::json(401, Json::object()), checkInput},
    };
    for (const Case &c : cases) {
        // Each pass replaces the answer to this route and keeps the controller, so a message left
        // over from the previous case would fail the next one.
        server.route("POST", "/v1/auth", c.reply);
        run(controller->loginWithPassword(adminPhone(), kDemoPassword));
        EXPECT_EQ(lockState().error, c.message) << c.name;
        EXPECT_EQ(lockState().phase, LockPhase::onlineLogin) << c.name;
        EXPECT_FALSE(lockState().isBusy) << c.name;
    }

    // The server stopped: the right password is not called wrong.
    server.stop();
    run(controller->loginWithPassword(adminPhone(), kDemoPassword));
    EXPECT_EQ(lockState().error, error_texts::kInternetDown);
    run(controller->sendLoginOtp(adminPhone()));
    EXPECT_EQ(lockState().error, error_texts::kInternetDown);
}

TEST_F(LockSignInTest, ASecondSubmissionWhileOneIsCheckedIsIgnored)
{
    makeController();
    // A QCoro task starts running when it is called, so the first sign-in is already under way
    // when the second is submitted. The single request at the end shows that the second was
    // dropped, not queued.
    auto first = controller->loginWithPassword(adminPhone(), kDemoPassword);
    auto second = controller->loginWithPassword(adminPhone(), kDemoPassword);
    run(std::move(second));
    run(std::move(first));

    EXPECT_EQ(requestsTo("/v1/auth"), 1u);
    EXPECT_EQ(lockState().phase, LockPhase::setupClinic);
}

TEST_F(LockSignInTest, AnOnlineSignInLeadsOutOfARequiredResetToANewPin)
{
    storeSetup();
    captureAdministratorGrants();
    // The state after six wrong PINs: three in the current round, six in total, no cooldown
    // running, and an online reset required.
    run(records->writePinLockout(PinLockoutSnapshot{3, 6, std::nullopt, true}));
    makeController();
    ASSERT_EQ(lockState().phase, LockPhase::onlineLogin);

    signInAsAdministrator();

    EXPECT_EQ(lockState().phase, LockPhase::setupPin);
    // A copy, because finalizeSetupPin() replaces the set-up held in the state and the old one is
    // compared with the new below.
    const WorkstationSetup before = *lockState().setup;
    EXPECT_EQ(lockState().selectedClinic->id, before.clinicId);
    EXPECT_EQ(lockState().selectedLocation->id, before.locationId);
    EXPECT_EQ(signOutHookRuns, 0);  // the same clinic: nothing is wiped

    const QString newPin = QStringLiteral("135790");
    const auto renewed = run(controller->finalizeSetupPin(newPin));
    // The new PIN lifts the lockout in the state and deletes its stored entry, while clinic,
    // location and owner stay as they were.
    ASSERT_TRUE(renewed.has_value());
    EXPECT_EQ(lockState().phase, LockPhase::unlocked);
    EXPECT_FALSE(lockState().requiresOnlineReset);
    EXPECT_EQ(lockState().totalFailures, 0);
    EXPECT_FALSE(stored(sr::kPinLockoutEntry));
    EXPECT_EQ(renewed->clinicId, before.clinicId);
    EXPECT_EQ(renewed->locationId, before.locationId);
    EXPECT_EQ(renewed->ownerUserId, before.ownerUserId);
    EXPECT_TRUE(run(hasher->verify(newPin, run(records->readSetup())->pinHash)));
}

TEST_F(LockSignInTest, ALostMembershipOffersTheSetUpRestart)
{
    storeSetup();
    makeController();
    // With a stored set-up the controller starts at the PIN step, so the test moves to the online
    // sign-in itself.
    controller->goToOnlineLogin();
    clinic->removeMembership(clinic->administrator().userId);

    signInAsAdministrator();

    EXPECT_EQ(lockState().phase, LockPhase::onlineLogin);
    EXPECT_EQ(lockState().error, lockTestText(auth_texts::kMembershipNotFound));
    // The credentials were right and only the membership is missing. The token is therefore kept,
    // so the restart needs no second sign-in.
    ASSERT_TRUE(lockState().membershipRestartAccessToken.has_value());
    EXPECT_TRUE(bearerIs(*lockState().membershipRestartAccessToken));

    run(controller->restartSetupAfterMembershipLost());

    EXPECT_EQ(signOutHookRuns, 1);
    EXPECT_FALSE(stored(sr::kSetupEntry));
    EXPECT_FALSE(stored(sr::kOfflineUsersEntry));
    EXPECT_EQ(lockState().setup, std::nullopt);
    EXPECT_TRUE(lockState().knownUsers.empty());
    // The administrator no longer belongs to any clinic that could be set up here.
    EXPECT_EQ(lockState().error, lockTestText(auth_texts::kSetupNotAllowed));
    EXPECT_FALSE(lockState().isBusy);
    // The restart removes the old set-up and the offline accounts but keeps the session.
    EXPECT_TRUE(stored(sr::kSessionEntry));
}

TEST_F(LockSignInTest, AFailedRestartKeepsTheTokenForAnotherTry)
{
    storeSetup();
    makeController();
    controller->goToOnlineLogin();
    clinic->removeMembership(clinic->administrator().userId);
    signInAsAdministrator();
    ASSERT_TRUE(lockState().membershipRestartAccessToken.has_value());
    const QString kept = *lockState().membershipRestartAccessToken;

    // The hook throws during the restart. The stored set-up and the token must both survive, or
    // the user could not try again.
    failSignOutHook = true;
    run(controller->restartSetupAfterMembershipLost());
    EXPECT_EQ(lockState().membershipRestartAccessToken, kept);
    EXPECT_EQ(lockState().error, lockTestText(auth_texts::kSetupRestartFailed));
    EXPECT_TRUE(stored(sr::kSetupEntry));

    controller->goToOnlineLogin();
    // Going back to the online sign-in gives the token up. Without it the restart does nothing:
    // the hook count stays at the one failed run.
    EXPECT_EQ(lockState().membershipRestartAccessToken, std::nullopt);
    run(controller->restartSetupAfterMembershipLost());
    EXPECT_EQ(signOutHookRuns, 1);
}

TEST_F(LockSignInTest, ASignInAfterAnUnreadableStoreReadsTheSetUpAgain)
{
    storeSetup();
    // Only the lockout entry is damaged, yet the start reports the whole store as unavailable and
    // leaves the intact set-up out of the state.
    fakes.secureStorage.values[sr::kPinLockoutEntry] = "{not json";
    makeController();
    ASSERT_TRUE(lockState().secretStoreUnavailable);
    ASSERT_EQ(lockState().setup, std::nullopt);

    signInAsAdministrator();

    EXPECT_FALSE(lockState().secretStoreUnavailable);
    EXPECT_TRUE(lockState().setup.has_value());
    EXPECT_EQ(lockState().phase, LockPhase::pinForExistingSetup);
}

}  // namespace
}  // namespace navira
