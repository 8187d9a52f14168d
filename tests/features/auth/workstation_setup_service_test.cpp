/*
 * Takes a workstation through its set-up against a fake clinic server and fake secure storage. A
 * signed-in administrator is offered clinics and locations, and completing the set-up activates
 * the chosen clinic on the server, stores a set-up record with the hashed PIN and then puts the
 * choice into the saved session. The tests pin down that order by failing single steps and looking
 * at what was left in storage. The session store and the record store share one fake storage, so
 * entries can also be read back raw.
 */
#include "features/auth/application/workstation_setup_service.h"
#include "core/errors/error_texts.h"

#include "core/config/secret_store.h"
#include "core/errors/error_texts.h"
#include "core/session/offline_accounts.h"
#include "core/session/session_texts.h"
#include "features/auth/auth_texts.h"
#include "foundation/crypto/sha256.h"
#include "support/fake_clinic_server/fake_clinic.h"
#include "support/network/api_client_fixture.h"
#include "support/platform/platform_fakes.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

namespace sr = session_records;
using test::CannedReply;
using testing::ApiClientTest;
using testing::waitForTask;

QString setupTestText(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// One HMAC pass is quick, and the same secret and salt give the same bytes, which a PIN check
// needs in order to recompute the hash.
QByteArray cheapSetupDerivation(const QByteArray &secret, const QByteArray &salt)
{
    return crypto::hmacSha256(salt, secret);
}

// Six ASCII digits, as completion demands; the same number in Persian digits is refused further
// down.
const QString kSetupPin = QStringLiteral("482913");

// The demo clinic's administrator has signed in; the session is stored without a clinic.
class WorkstationSetupServiceTest : public ApiClientTest
{
protected:
    void SetUp() override
    {
        // The fake clinic and the repository are built on the base fixture's server and client, so
        // the base is set up first.
        ApiClientTest::SetUp();
        clinic = std::make_unique<test::FakeClinic>(server);
        auth = std::make_shared<AuthRepository>(client, std::make_shared<SystemClock>());
        service = std::make_unique<WorkstationSetupService>(auth, sessions, records, hasher);
        signedIn = waitForTask(
            auth->loginWithPassword(QString::fromStdString(clinic->administrator().phone),
                                    QString::fromLatin1(test::kDemoPassword)));
        // Listing locations and completing the set-up depend on this stored session, whereas
        // clinicsForSetup is handed its access token as an argument.
        waitForTask(sessions->save(AuthSession{}.withTokens(signedIn.tokens())));
    }

    void TearDown() override
    {
        // Released from the user down: the service before the repository it was given. The fake
        // clinic goes last, so it still exists while the base fixture closes down.
        service.reset();
        auth.reset();
        ApiClientTest::TearDown();
        clinic.reset();
    }

    ClinicSummary demoClinic() const
    {
        // Only the id comes from the fake clinic, because the server has to recognise it on
        // activation; the name and the role are set here.
        return ClinicSummary{QString::fromStdString(clinic->clinicId()), "Ava", "ADMIN"};
    }
    LocationSummary demoLocation() const
    {
        return LocationSummary{QString::fromStdString(clinic->locationId(0)), "North"};
    }
    SetupCompletion complete(const QString &pin = kSetupPin)
    {
        return waitForTask(
            service->complete(pin,
                              demoClinic(),
                              demoLocation(),
                              QString::fromStdString(clinic->administrator().userId)));
    }

    // Must stay the first member: the initialisers below run in declaration order and all the
    // storage is built on these channels.
    platform::PlatformChannels channels;
    platform::testing::FakeSecureStorage secrets{channels};
    std::shared_ptr<AuthSessionStore> sessions
        = std::make_shared<AuthSessionStore>(createSecretStore(channels));
    // Shares the channels with the session store, so what it writes shows up in `secrets.values`,
    // where the tests look for sr::kSetupEntry.
    std::shared_ptr<SessionRecordStore> records
        = std::make_shared<SessionRecordStore>(createSecretStore(channels));
    std::shared_ptr<SecretHasher> hasher
        = std::make_shared<SecretHasher>(SaltSource{}, cheapSetupDerivation);
    std::unique_ptr<test::FakeClinic> clinic;
    std::shared_ptr<AuthRepository> auth;
    std::unique_ptr<WorkstationSetupService> service;
    AuthLoginResult signedIn;
};

TEST_F(WorkstationSetupServiceTest, OnlyTheAdministratorsClinicIsOffered)
{
    const auto clinics = waitForTask(service->clinicsForSetup(signedIn.accessToken));
    ASSERT_EQ(clinics.size(), 1u);
    EXPECT_EQ(clinics[0].id, QString::fromStdString(clinic->clinicId()));
    EXPECT_EQ(clinics[0].roles, "ADMIN");

    const AuthLoginResult reception
        = waitForTask(auth->loginWithPassword(QString::fromStdString(clinic->receptionist().phone),
                                              QString::fromLatin1(test::kDemoPassword)));
    // A receptionist gets an empty list, not an error.
    EXPECT_TRUE(waitForTask(service->clinicsForSetup(reception.accessToken)).empty());
}

TEST_F(WorkstationSetupServiceTest, RolesAreReadLooselyAndOnlyActiveMembershipsCount)
{
    // `active` is a Json value rather than a bool so that a row can also carry null, as c5 does.
    const auto membership = [](const char *id, Json roles, Json active) {
        return Json{
            {"clinic", {{"id", id}, {"name", id}}}, {"roles", roles}, {"is_active", active}};
    };
    // From here on the canned reply answers this path in place of the fake clinic.
    server.route("GET",
                 "/v1/users/me/clinics",
                 CannedReply::data(Json::array({
                     membership("c1", Json::array({" admin "}), true),
                     membership("c2", Json::array({"OWNER"}), false),
                     membership("c3", Json::array({"RECEPTIONIST", "THERAPIST"}), true),
                     membership("c4", Json::array({"THERAPIST", "Owner"}), true),
                     membership("c5", Json::array({"OWNER"}), nullptr),
                 })));

    const auto clinics = waitForTask(service->clinicsForSetup(signedIn.accessToken));

    // Two of five remain: c1, since " admin " matches once blanks and case are ignored, and c4
    // through its second role. c2 is inactive, c3 has no managing role, and the null of c5 does
    // not count as active. The roles come back as the server wrote them, joined by a comma.
    EXPECT_EQ(
        clinics,
        (std::vector<ClinicSummary>{{"c1", "c1", " admin "}, {"c4", "c4", "THERAPIST,Owner"}}));
}

TEST_F(WorkstationSetupServiceTest, LocationsAreTheClinicsActiveOnes)
{
    const auto locations
        = waitForTask(service->activeLocations(QString::fromStdString(clinic->clinicId())));
    ASSERT_EQ(locations.size(), 2u);
    EXPECT_EQ(locations[0].id, QString::fromStdString(clinic->locationId(0)));

    // l-2 has no is_active field and is still listed, while the explicit false of l-1 drops it.
    server.route("GET",
                 "/v1/clinic/locations",
                 CannedReply::data({{"items",
                                     Json::array({Json{{"id", "l-1"}, {"is_active", false}},
                                                  Json{{"id", "l-2"}, {"name", "South"}}})}}));
    EXPECT_EQ(waitForTask(service->activeLocations("c-1")),
              (std::vector<LocationSummary>{{"l-2", "South"}}));

    waitForTask(sessions->clear());
    // With the session cleared there is no token to ask with. runToEnd keeps the failed outcome,
    // so the exception's code and message can be examined.
    const auto outcome = testing::runToEnd(service->activeLocations("c-1"));
    const auto missing = outcome.error<AuthRepositoryException>();
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->code(), "AUTH_SESSION_MISSING");
    EXPECT_EQ(missing->message(), setupTestText(auth_texts::kSessionMissing));
}

TEST_F(WorkstationSetupServiceTest, CompletionStoresTheSetUpAndTheChosenClinic)
{
    const SetupCompletion done = complete();

    // On failure the message says which step refused, so it is printed.
    ASSERT_TRUE(done.setup.has_value()) << done.message.toStdString();
    EXPECT_EQ(done.setup->clinicId, demoClinic().id);
    EXPECT_EQ(done.setup->locationName, "North");
    EXPECT_EQ(done.setup->ownerUserId, QString::fromStdString(clinic->administrator().userId));
    EXPECT_TRUE(waitForTask(hasher->verify(kSetupPin, done.setup->pinHash)));
    // The raw entry must read back as the very record that was returned, so the caller and the
    // next start see the same set-up.
    EXPECT_EQ(sr::readSetup(secrets.values.at(sr::kSetupEntry)), *done.setup);
    const auto session = waitForTask(sessions->read());
    EXPECT_EQ(session->activeClinicId, demoClinic().id);
    EXPECT_EQ(session->activeLocationId, demoLocation().id);
    // Adding the clinic and the location must not disturb the tokens already in the session.
    EXPECT_EQ(session->accessToken, signedIn.accessToken);
    EXPECT_EQ(countRequests("/v1/users/me/active-clinic"), 1u);
}

TEST_F(WorkstationSetupServiceTest, CompletionRefusesWithoutWritingAnything)
{
    struct Case
    {
        const char *name;
        QString pin;
        // When false, only the location is left out; the clinic is still passed.
        bool choices;
        bool session;
        const char *message;
    };
    // The row without a session has to stay last: its clear() is not undone, so a later row would
    // run without a session as well.
    const std::vector<Case> cases{
        {"persian_pin", QStringLiteral("۴۸۲۹۱۳"), true, true, session_texts::kPinNotSixDigits},
        {"missing_choice", kSetupPin, false, true, auth_texts::kSetupIncomplete},
        {"no_session", kSetupPin, true, false, auth_texts::kSessionMissing},
    };
    for (const Case &c : cases) {
        if (!c.session)
            waitForTask(sessions->clear());
        const SetupCompletion done = waitForTask(service->complete(
            c.pin, demoClinic(), c.choices ? std::optional(demoLocation()) : std::nullopt, "u"));
        EXPECT_FALSE(done.setup.has_value()) << c.name;
        EXPECT_EQ(done.message, setupTestText(c.message)) << c.name;
    }
    // Checked once for all three rows: a refusal comes before the server is asked and before
    // anything is stored.
    EXPECT_FALSE(secrets.values.count(sr::kSetupEntry));
    EXPECT_EQ(countRequests("/v1/users/me/active-clinic"), 0u);
}

TEST_F(WorkstationSetupServiceTest, ALostMembershipShowsTheServersMessage)
{
    // The membership ends after the sign-in, so the session is still stored and the refusal comes
    // from the server when the clinic is activated.
    clinic->removeMembership(clinic->administrator().userId);

    const SetupCompletion done = complete();

    EXPECT_FALSE(done.setup.has_value());
    EXPECT_EQ(done.message, setupTestText("عضویت در این کلینیک یافت نشد"));
    // Activation comes before the set-up is written, so a refused clinic leaves no record behind.
    EXPECT_FALSE(secrets.values.count(sr::kSetupEntry));
}

TEST_F(WorkstationSetupServiceTest, FailuresWithoutAServerMessageShowTheFallbacks)
{
    // The reply has an error status but no message to pass on, which brings out the service's own
    // text.
    server.route("POST", "/v1/users/me/active-clinic", CannedReply::json(422, Json::object()));
    EXPECT_EQ(complete().message, setupTestText(auth_texts::kClinicNotActivated));
    // A server failing itself is no refusal of the clinic: its own words say so.
    server.route("POST", "/v1/users/me/active-clinic", CannedReply::json(500, Json::object()));
    EXPECT_EQ(complete().message, error_texts::kHttp500);
    // Activation has to succeed again, or the next part would never get as far as storing
    // anything.
    server.route("POST", "/v1/users/me/active-clinic", CannedReply::data(Json::object()));

    // The session lives in a store of its own, which fails its next call once the PIN is being
    // hashed: the set-up is written, the session with the chosen clinic is not.
    platform::PlatformChannels sessionChannels;
    platform::testing::FakeSecureStorage sessionSecrets{sessionChannels};
    auto ownSessions = std::make_shared<AuthSessionStore>(createSecretStore(sessionChannels));
    waitForTask(ownSessions->save(AuthSession{}.withTokens(signedIn.tokens())));
    auto failingSalts = std::make_shared<SecretHasher>(
        [&](qsizetype count) {
            // Arming the failure during hashing lets the earlier use of the session store succeed
            // and hits the first call after it. Armed before complete(), it would strike too
            // early.
            sessionSecrets.failNextCall("unavailable");
            return QByteArray(count, 's');
        },
        cheapSetupDerivation);
    // Shares the fixture's record store, so its set-up entry lands in `secrets`, which does not
    // fail.
    WorkstationSetupService failing(auth, ownSessions, records, failingSalts);

    const SetupCompletion done = waitForTask(
        failing.complete(kSetupPin, demoClinic(), demoLocation(), QStringLiteral("owner")));

    EXPECT_FALSE(done.setup.has_value());
    EXPECT_EQ(done.message, setupTestText(auth_texts::kSetupNotSaved));
    EXPECT_TRUE(secrets.values.count(sr::kSetupEntry)) << "a set-up written before stays";
    // The failure was used up by the one call, so this read works and shows the session as it was
    // before, without a clinic.
    EXPECT_FALSE(waitForTask(ownSessions->read())->activeClinicId.has_value());
}

TEST_F(WorkstationSetupServiceTest, TheSetUpsOwnChoicesRenewItsPin)
{
    const WorkstationSetup first = *complete().setup;

    // A stored set-up is turned back into the choices that completion takes, so a new PIN goes
    // through the same steps as a first set-up. The clinic, the location and its name must come
    // out unchanged.
    const SetupCompletion renewed
        = waitForTask(service->complete(QStringLiteral("135790"),
                                        WorkstationSetupService::clinicOf(first),
                                        WorkstationSetupService::locationOf(first),
                                        first.ownerUserId));

    ASSERT_TRUE(renewed.setup.has_value());
    EXPECT_EQ(renewed.setup->clinicId, first.clinicId);
    EXPECT_EQ(renewed.setup->locationId, first.locationId);
    EXPECT_EQ(renewed.setup->locationName, first.locationName);
    // The new record's hash must answer to the new PIN, which shows that the old hash was not
    // carried over.
    EXPECT_TRUE(waitForTask(hasher->verify(QStringLiteral("135790"), renewed.setup->pinHash)));
}

}  // namespace
}  // namespace navira

namespace navira {
namespace {

// The account saved after a one-time-code sign-in carries the server's token version, so it
// passes the offline step's version check like one saved after a password sign-in.
TEST_F(WorkstationSetupServiceTest, AnAccountSavedAfterACodeSignInWorksOffline)
{
    const QString phone = QString::fromStdString(clinic->receptionist().phone);
    waitForTask(auth->sendOtp(phone));
    const AuthLoginResult byCode
        = waitForTask(auth->loginWithOtp(phone, QString::fromLatin1(test::kDemoOneTimeCode)));
    // Works on the fixture's record store and hasher, so the saved account can be read back raw
    // from `secrets`.
    OfflineAccounts accounts(records, hasher, nullptr, std::make_shared<SystemClock>());

    const auto saved = waitForTask(
        accounts.save({}, byCode.user.signedInUser(), QStringLiteral("a saved password")));

    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].id, QString::fromStdString(clinic->receptionist().userId));
    EXPECT_EQ(saved[0].identifier, phone);
    EXPECT_EQ(saved[0].tokenVersion, 1);
    // save() returns the list it has stored, so the caller need not read it again.
    EXPECT_EQ(sr::readOfflineUsers(secrets.values.at(sr::kOfflineUsersEntry)), saved);
}

}  // namespace
}  // namespace navira
