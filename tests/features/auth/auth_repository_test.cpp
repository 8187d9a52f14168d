/*
 * Checks AuthRepository against a fake clinic server through the shared API client, and then the
 * readers in auth_answers on JSON built by hand. The server-backed tests wait for a repository
 * call and look at its result, the request the server recorded and the token the client holds
 * afterwards. A sign-in leaves that token alone, while a successful refresh replaces it. A fixed
 * clock and a counting word source make the request keys predictable. The reader tests need no
 * server and show which gaps in an answer get defaults and which wrong types fail it.
 */
#include "features/auth/data/auth_repository.h"

#include "core/network/wire_protocol.h"
#include "support/case_name.h"
#include "support/fake_clinic_server/fake_clinic.h"
#include "support/network/api_client_fixture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <memory>
#include <string>
#include <vector>

namespace navira {
namespace {

using test::CannedReply;
using test::RecordedRequest;
using testing::ApiClientTest;
using testing::carriesBearer;
using testing::runToEnd;
using testing::waitForTask;

constexpr qint64 kNowMillis = 1'797'208'200'123;
const char kLostMembershipMessage[] = "عضویت در این کلینیک یافت نشد";

// The demo clinic behind the shared client. Tokens are compared, never printed.
class AuthRepositoryTest : public ApiClientTest
{
protected:
    // The base prepares the server and client first, since the clinic is built on the one and the
    // repository on the other. The third argument supplies the word that ends each key: the
    // counter gives 1 for a test's first sign-in, then 2, written in hexadecimal.
    void SetUp() override
    {
        ApiClientTest::SetUp();
        clinic = std::make_unique<test::FakeClinic>(server);
        repository = std::make_shared<AuthRepository>(client, clock, [this] { return ++draws; });
    }

    // The repository lets go of the client and the clock before the base tears down its part, and
    // the clinic is kept past that step because it was built on the base's server.
    void TearDown() override
    {
        repository.reset();
        ApiClientTest::TearDown();
        clinic.reset();
    }

    static QString phoneOf(const test::DemoAccount &account)
    {
        return QString::fromStdString(account.phone);
    }

    AuthLoginResult signIn(const test::DemoAccount &account)
    {
        return waitForTask(repository->loginWithPassword(phoneOf(account),
                                                         QString::fromLatin1(test::kDemoPassword)));
    }

    static std::optional<http::HttpError> httpFailureOf(const std::exception_ptr &failure)
    {
        return testing::failureAs<http::HttpError>(failure);
    }

    std::shared_ptr<ManualClock> clock
        = std::make_shared<ManualClock>(Instant::fromMillis(kNowMillis));
    quint32 draws = 0;
    std::unique_ptr<test::FakeClinic> clinic;
    std::shared_ptr<AuthRepository> repository;
};

enum class SignInKind { Password, Code };

struct SignInCase
{
    const char *name;
    SignInKind kind;
    bool byEmail;
};

class SignInKindTest : public AuthRepositoryTest, public ::testing::WithParamInterface<SignInCase>
{};

// Four runs, two secrets times two identifiers, must end in the same user. The requests differ in
// the method, the name of the secret and, for codes, the extra request before the sign-in.
TEST_P(SignInKindTest, SignsInAndReadsTheUser)
{
    const SignInCase c = GetParam();
    const test::DemoAccount &admin = clinic->administrator();
    const QString identifier = c.byEmail ? QString::fromStdString(admin.email) : phoneOf(admin);

    AuthLoginResult result;
    if (c.kind == SignInKind::Password) {
        result = waitForTask(
            repository->loginWithPassword(identifier, QString::fromLatin1(test::kDemoPassword)));
    } else {
        // The code has to be requested first, and its request is read before the sign-in adds
        // another. In the e-mail case the body has the channel email, the address as target and
        // the purpose login.
        waitForTask(repository->sendOtp(identifier));
        const RecordedRequest codeRequest = lastRequestTo("/v1/auth/otp");
        EXPECT_EQ(codeRequest.header("X-Client-Type"), "desktop_windows");
        EXPECT_EQ(json::parse(codeRequest.body),
                  Json({{"channel", c.byEmail ? "email" : "phone"},
                        {"target", json::utf8(identifier)},
                        {"purpose", "login"}}));
        result = waitForTask(
            repository->loginWithOtp(identifier, QString::fromLatin1(test::kDemoOneTimeCode)));
    }

    EXPECT_FALSE(result.accessToken.isEmpty());
    EXPECT_FALSE(result.refreshToken.isEmpty());
    EXPECT_TRUE(result.accessExpiresAt.has_value());
    EXPECT_TRUE(result.refreshExpiresAt.has_value());
    EXPECT_EQ(result.user.id, QString::fromStdString(admin.userId));
    EXPECT_EQ(result.user.identifier, phoneOf(admin)) << "the phone wins over the e-mail address";
    EXPECT_EQ(result.user.displayName,
              QString::fromStdString(admin.firstName + " " + admin.lastName));
    EXPECT_EQ(result.user.timezone, "Asia/Tehran");
    EXPECT_EQ(result.user.tokenVersion, 1);

    const RecordedRequest sent = lastRequestTo("/v1/auth");
    EXPECT_EQ(sent.header("X-Client-Type"), "desktop_windows");
    // The key says pw where the body's method says password. For a password sign-in the whole key
    // is desk-pw-1797208200123-1. The code cases also end in 1, which shows that sendOtp takes no
    // word from the source.
    const char *kind = c.kind == SignInKind::Password ? "pw" : "otp";
    EXPECT_EQ(sent.header("Idempotency-Key"),
              "desk-" + std::string(kind) + "-" + std::to_string(kNowMillis) + "-1");
    const Json body = json::parse(sent.body);
    // The members are gathered in the order they were sent. The expected order is not
    // alphabetical, so a Json type that sorted its keys would fail here.
    std::vector<std::string> keys;
    for (const auto &member : body.items())
        keys.push_back(member.key());
    const std::string secret = c.kind == SignInKind::Password ? "password" : "code";
    EXPECT_EQ(keys, (std::vector<std::string>{"action", "method", "identifier", secret}));
    EXPECT_EQ(body["method"], c.kind == SignInKind::Password ? "password" : "otp");
    EXPECT_TRUE(clientBearerIs("access-1")) << "a sign-in leaves the client's token alone";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds,
    SignInKindTest,
    ::testing::Values(SignInCase{"password_phone", SignInKind::Password, false},
                      SignInCase{"password_email", SignInKind::Password, true},
                      SignInCase{"code_phone", SignInKind::Code, false},
                      SignInCase{"code_email", SignInKind::Code, true}),
    [](const auto &info) { return std::string(info.param.name); });

// A 401 on other calls leads the client to renew its session. A new token would not help a wrong
// password, so the refusal goes straight to the caller with the server's error code.
TEST_F(AuthRepositoryTest, RefusedSignInReachesTheCallerWithTheServersEnvelope)
{
    const auto outcome = runToEnd(repository->loginWithPassword(
        phoneOf(clinic->administrator()), QStringLiteral("not-the-password")));

    const auto failure = httpFailureOf(outcome.failure);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->status(), 401);
    EXPECT_EQ(wire::errorCode(failure->response()->json), "INVALID_CREDENTIALS");
    EXPECT_EQ(countRequests("/v1/auth/refresh"), 0u) << "sign-in refusals are never refreshed";
}

TEST_F(AuthRepositoryTest, EverySignInGetsItsOwnKeyEvenInTheSameMillisecond)
{
    // These show both lengths of the written word: zero becomes a single 0, without padding, and
    // the other takes eight digits. A third draw would throw from at().
    std::vector<quint32> words{0u, 0xdeadbeefu};
    std::size_t next = 0;
    AuthRepository sameMillisecond(client, clock, [&] { return words.at(next++); });

    EXPECT_EQ(sameMillisecond.signInIdempotencyKey("pw"),
              QStringLiteral("desk-pw-%1-0").arg(kNowMillis));
    EXPECT_EQ(sameMillisecond.signInIdempotencyKey("pw"),
              QStringLiteral("desk-pw-%1-deadbeef").arg(kNowMillis));

    // The operating system's source, in its written form.
    AuthRepository secure(client, clock);
    // A 32-bit word has at most eight hexadecimal digits and may have just one, so the pattern
    // takes one to eight. The word is not known in advance, so its form is checked instead of its
    // value.
    static const QRegularExpression form(QStringLiteral("^desk-otp-[0-9]+-[0-9a-f]{1,8}$"));
    EXPECT_TRUE(form.match(secure.signInIdempotencyKey("otp")).hasMatch());
}

TEST_F(AuthRepositoryTest, RefreshRenewsTheClientsTokenAndARefusedOneDoesNot)
{
    const AuthLoginResult first = signIn(clinic->administrator());

    const AuthLoginResult renewed = waitForTask(repository->refreshSession(first.refreshToken));

    EXPECT_NE(renewed.accessToken, first.accessToken);
    EXPECT_EQ(renewed.user.id, first.user.id);
    EXPECT_TRUE(clientBearerIs(renewed.accessToken.toStdString()));
    const RecordedRequest sent = lastRequestTo("/v1/auth/refresh");
    EXPECT_EQ(sent.header("X-Client-Type"), "desktop_windows");
    EXPECT_EQ(json::parse(sent.body), Json({{"refresh_token", json::utf8(first.refreshToken)}}));

    // The server rotates refresh tokens: the first one is spent.
    const auto refused = runToEnd(repository->refreshSession(first.refreshToken));
    const auto failure = httpFailureOf(refused.failure);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->status(), 401);
    // Still the token of the second pair: the refused refresh neither cleared it nor put the first
    // one back.
    EXPECT_TRUE(clientBearerIs(renewed.accessToken.toStdString()));
}

// The repository asks for eligible clinics and the server does the filtering, so the receptionist
// gets an empty list and no error. Both sign-ins come first, and each call carries the token it is
// given, not the one the client holds.
TEST_F(AuthRepositoryTest, OnlyClinicsEligibleForSetUpAreListed)
{
    const AuthLoginResult admin = signIn(clinic->administrator());
    const AuthLoginResult reception = signIn(clinic->receptionist());

    const auto memberships = waitForTask(repository->listMyClinics(admin.accessToken));
    ASSERT_EQ(memberships.size(), 1u);
    EXPECT_EQ(memberships[0].clinic.id, QString::fromStdString(clinic->clinicId()));
    EXPECT_FALSE(memberships[0].clinic.name.isEmpty());
    EXPECT_EQ(memberships[0].roles, QStringList{"ADMIN"});
    EXPECT_TRUE(memberships[0].isActive);
    const RecordedRequest sent = lastRequestTo("/v1/users/me/clinics");
    EXPECT_EQ(sent.param("setup_eligible_only"), "true");
    EXPECT_EQ(sent.header("X-Client-Type"), "desktop_windows");
    EXPECT_TRUE(carriesBearer(sent, admin.accessToken.toStdString()));

    EXPECT_TRUE(waitForTask(repository->listMyClinics(reception.accessToken)).empty());
}

// The same call is made twice with the same token, and the membership is removed in between, so
// the 403 comes from the lost membership and not from the token.
TEST_F(AuthRepositoryTest, ActiveClinicIsConfirmedUntilTheMembershipIsLost)
{
    const test::DemoAccount &account = clinic->administrator();
    const AuthLoginResult admin = signIn(account);
    const QString clinicId = QString::fromStdString(clinic->clinicId());

    waitForTask(repository->resolveActiveClinic(admin.accessToken, clinicId));
    const RecordedRequest sent = lastRequestTo("/v1/users/me/active-clinic");
    EXPECT_EQ(json::parse(sent.body), Json({{"clinic_id", clinic->clinicId()}}));
    EXPECT_TRUE(carriesBearer(sent, admin.accessToken.toStdString()));
    EXPECT_EQ(sent.header("X-Client-Type"), "desktop_windows");

    clinic->removeMembership(account.userId);
    const auto outcome = runToEnd(repository->resolveActiveClinic(admin.accessToken, clinicId));
    const auto failure = httpFailureOf(outcome.failure);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->status(), 403);
    EXPECT_EQ(json::optional<std::string>(failure->response()->json["error"], "message"),
              kLostMembershipMessage);
    // The token is still accepted here: losing the membership ends access to the clinic, not the
    // session.
    EXPECT_TRUE(waitForTask(repository->listMyClinics(admin.accessToken)).empty());
}

TEST_F(AuthRepositoryTest, LocationsOfTheClinicAreListed)
{
    const AuthLoginResult admin = signIn(clinic->administrator());

    const auto locations = waitForTask(repository->listClinicLocations(
        admin.accessToken, QString::fromStdString(clinic->clinicId())));

    ASSERT_EQ(locations.size(), 2u);
    EXPECT_EQ(locations[0].id, QString::fromStdString(clinic->locationId(0)));
    EXPECT_EQ(locations[1].id, QString::fromStdString(clinic->locationId(1)));
    EXPECT_TRUE(locations[0].isActive);
    const RecordedRequest sent = lastRequestTo("/v1/clinic/locations");
    EXPECT_EQ(sent.param("active_only"), "true");
    EXPECT_EQ(sent.param("require_active"), "true");
    // The clinic travels in a header for this call, while resolveActiveClinic puts it in the body.
    EXPECT_EQ(sent.header("X-Clinic-ID"), clinic->clinicId());
    EXPECT_TRUE(carriesBearer(sent, admin.accessToken.toStdString()));
}

TEST_F(AuthRepositoryTest, AnExpiredTokenOfItsOwnIsRefreshedLikeAnyOther)
{
    // The stored session is the one the interceptor renews; the call's own token, also the
    // client's, has expired.
    const AuthLoginResult admin = signIn(clinic->administrator());
    // The interceptor takes the refresh token from this store, so the store must hold the pair the
    // server issued.
    store->setTokens(admin.tokens());
    client->setDefaultHeader("Authorization", wire::bearer(admin.accessToken));
    clinic->expireAccessTokens();

    const auto memberships = waitForTask(repository->listMyClinics(admin.accessToken));

    EXPECT_EQ(memberships.size(), 1u);
    EXPECT_EQ(countRequests("/v1/auth/refresh"), 1u);
}

// Answers without a usable token pair, on both calls that read one.
struct TokenlessCase
{
    const char *name;
    Json body;
};

class TokenlessAnswerTest :
    public AuthRepositoryTest,
    public ::testing::WithParamInterface<TokenlessCase>
{};

// Both routes answer 200, so the failure comes from reading the body and not from the status. The
// phone number, password and refresh token have no bearing on the result, because the replies are
// fixed.
TEST_P(TokenlessAnswerTest, FailsWithTokenMissing)
{
    server.route("POST", "/v1/auth", CannedReply::json(200, GetParam().body));
    server.route("POST", "/v1/auth/refresh", CannedReply::json(200, GetParam().body));

    const auto signedIn = runToEnd(repository->loginWithPassword(
        QStringLiteral("+989121110001"), QString::fromLatin1(test::kDemoPassword)));
    const auto refreshed = runToEnd(repository->refreshSession(QStringLiteral("refresh-1")));

    for (const auto *failure : {&signedIn.failure, &refreshed.failure}) {
        const auto error = testing::failureAs<AuthRepositoryException>(*failure);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code(), "AUTH_TOKEN_MISSING");
        EXPECT_EQ(error->message(), "Desktop auth response is missing token pair.");
    }
    EXPECT_TRUE(clientBearerIs("access-1")) << "a failed refresh keeps the client's token";
}

// A usable pair that one case places directly under data, one level too high, where it must not be
// found.
const Json kTokenPair{{"access_token", "a"}, {"refresh_token", "r"}};

// One bad token is enough to refuse the pair. Null and empty count as missing, just as an absent
// token does, and so do a token with a space in it and one of 9000 characters. A number in place
// of a token fails differently, with a JsonError, as a later test shows.
INSTANTIATE_TEST_SUITE_P(
    Answers,
    TokenlessAnswerTest,
    ::testing::Values(
        TokenlessCase{"no_body_members", Json::object()},
        TokenlessCase{"user_only", {{"data", {{"user", {{"id", "u"}}}}}}},
        TokenlessCase{"no_refresh_token", {{"data", {{"tokens", {{"access_token", "a"}}}}}}},
        TokenlessCase{
            "null_access_token",
            {{"data", {{"tokens", {{"access_token", nullptr}, {"refresh_token", "r"}}}}}}},
        TokenlessCase{"empty_access_token",
                      {{"data", {{"tokens", {{"access_token", ""}, {"refresh_token", "r"}}}}}}},
        TokenlessCase{"tokens_not_an_object", {{"data", {{"tokens", "a r"}}}}},
        TokenlessCase{"pair_outside_tokens", {{"data", kTokenPair}}},
        // Tokens no header could carry are as good as none, and never reach the client.
        TokenlessCase{
            "access_token_with_a_line_break",
            {{"data", {{"tokens", {{"access_token", "a\r\nX-Evil: 1"}, {"refresh_token", "r"}}}}}}},
        TokenlessCase{"refresh_token_with_a_space",
                      {{"data", {{"tokens", {{"access_token", "a"}, {"refresh_token", "r r"}}}}}}},
        TokenlessCase{
            "overlong_access_token",
            {{"data",
              {{"tokens", {{"access_token", std::string(9000, 'a')}, {"refresh_token", "r"}}}}}}}),
    [](const auto &info) { return std::string(info.param.name); });

// --- answers read on their own --------------------------------------------------------------

Json loginAnswer(Json user)
{
    Json data{{"tokens",
               {{"access_token", "a"},
                {"refresh_token", "r"},
                {"access_expires_at", "2026-12-14T10:00:00Z"}}}};
    // A null argument leaves the user out altogether, while an empty object is stored as a user
    // with no fields. The reader has to treat both the same way.
    if (!user.is_null())
        data["user"] = std::move(user);
    return Json{{"data", data}};
}

struct ProfileCase
{
    const char *name;
    Json answer;
    AuthUserProfile expected;
};

class ProfileTest : public ::testing::TestWithParam<ProfileCase>
{};

TEST_P(ProfileTest, ReadsTheUser)
{
    const AuthLoginResult result = auth_answers::loginResultOf(GetParam().answer);
    EXPECT_EQ(result.user, GetParam().expected);
    EXPECT_EQ(result.accessExpiresAt, std::optional<QString>("2026-12-14T10:00:00Z"));
    EXPECT_EQ(result.refreshExpiresAt, std::nullopt);
}

// The user's fields on the data object itself, beside `user` when one is given.
Json userWithoutMember(Json user)
{
    // With no phone and no first name, these fields give the e-mail address as identifier and the
    // last name alone as display name.
    Json answer = loginAnswer(std::move(user));
    answer["data"]["id"] = "u-9";
    answer["data"]["email"] = "x@y.example";
    answer["data"]["last_name"] = "Rahimi";
    answer["data"]["token_version"] = 3;
    return answer;
}

// Missing fields fall back to Asia/Tehran, version 0 or empty text. A null phone gives way to the
// e-mail address, and Sara with no last name stays Sara, without a trailing space. An empty or
// absent user sends the reader to the data object, and when there is no data the body itself takes
// its place.
INSTANTIATE_TEST_SUITE_P(
    Users,
    ProfileTest,
    ::testing::Values(
        ProfileCase{"full",
                    loginAnswer({{"id", "u-1"},
                                 {"phone", "+989121110001"},
                                 {"email", "a@b.example"},
                                 {"first_name", "Sara"},
                                 {"last_name", "Karimi"},
                                 {"timezone", "Asia/Dubai"},
                                 {"token_version", 4}}),
                    {"u-1", "+989121110001", "Sara Karimi", "Asia/Dubai", 4}},
        ProfileCase{"null_phone_gives_email",
                    loginAnswer({{"id", "u-2"}, {"phone", nullptr}, {"email", "a@b.example"}}),
                    {"u-2", "a@b.example", "", "Asia/Tehran", 0}},
        ProfileCase{"first_name_alone",
                    loginAnswer({{"first_name", "Sara"}, {"last_name", nullptr}}),
                    {"", "", "Sara", "Asia/Tehran", 0}},
        ProfileCase{"empty_user_reads_the_data",
                    userWithoutMember(Json::object()),
                    {"u-9", "x@y.example", "Rahimi", "Asia/Tehran", 3}},
        ProfileCase{"no_user_at_all",
                    userWithoutMember(nullptr),
                    {"u-9", "x@y.example", "Rahimi", "Asia/Tehran", 3}},
        ProfileCase{
            "body_without_data",
            Json{{"tokens", loginAnswer(nullptr)["data"]["tokens"]}, {"user", {{"id", "u-3"}}}},
            {"u-3", "", "", "Asia/Tehran", 0}}),
    [](const auto &info) { return std::string(info.param.name); });

// Null counts as absent in ProfileTest, but a value of the wrong type is neither converted nor
// defaulted. The text "1" is no version, and nor is 1.0, although it equals a whole number.
TEST(AuthAnswersTest, AMemberOfAnotherTypeFailsTheWholeAnswer)
{
    const std::vector<std::pair<const char *, Json>> cases{
        {"token_version", "1"},
        {"token_version", 1.0},
        {"phone", 989121110001},
        {"first_name", Json::array()},
        {"timezone", false},
    };
    for (const auto &[field, value] : cases) {
        try {
            // The tokens in loginAnswer are valid, so the field under test is what fails, and the
            // error must name it.
            auth_answers::loginResultOf(loginAnswer({{field, value}}));
            ADD_FAILURE() << field << " of the wrong type was accepted";
        } catch (const json::JsonError &error) {
            EXPECT_EQ(error.field(), field);
        }
    }
    // A number as token is a type error, not the missing-token failure that null or empty text
    // gives.
    EXPECT_THROW(auth_answers::loginResultOf(
                     Json{{"data", {{"tokens", {{"access_token", 7}, {"refresh_token", "r"}}}}}}),
                 json::JsonError);
}

// Four entries give three memberships: the bare string is dropped and the others keep their order.
// Within an entry the number 1 in roles becomes the text "1", and is_active has to be the JSON
// value true, so the text "true" leaves the membership inactive.
TEST(AuthAnswersTest, ClinicListKeepsMembershipsInOrderAndSkipsTheRest)
{
    const Json body{
        {"data",
         Json::array({Json{{"clinic", {{"id", "c-1"}, {"name", "Ava"}}},
                           {"roles", Json::array({1, "ADMIN"})},
                           {"is_active", true},
                           {"clinic_member_id", "m-1"}},
                      "not a membership",
                      Json{{"clinic", "c-2"}, {"roles", "OWNER"}, {"is_active", "true"}},
                      Json{{"clinic", {{"id", "c-3"}, {"name", nullptr}}},
                           {"clinic_member_id", nullptr}}})}};

    const auto memberships = auth_answers::membershipsOf(body);

    ASSERT_EQ(memberships.size(), 3u);
    EXPECT_EQ(memberships[0],
              (UserClinicMembership{{"c-1", "Ava"}, QStringList{"1", "ADMIN"}, true}));
    EXPECT_EQ(memberships[1], (UserClinicMembership{{"", ""}, {}, false}))
        << "a clinic that is no object and roles that are no list give nothing";
    EXPECT_EQ(memberships[2], (UserClinicMembership{{"c-3", ""}, {}, false}))
        << "no is_active is inactive";

    // A wrong type inside an object fails the list, where a wrong shape was tolerated above.
    // clinic_member_id is checked although the expected memberships do not show it. These lists
    // are bare arrays without data and are still read, or nothing would throw.
    EXPECT_THROW(auth_answers::membershipsOf(Json::array({{{"clinic", {{"id", 5}}}}})),
                 json::JsonError);
    EXPECT_THROW(auth_answers::membershipsOf(Json::array({{{"clinic_member_id", 5}}})),
                 json::JsonError);
}

// Locations default the other way from memberships: with is_active absent, as for l-1, or null, as
// for l-3, the location is active, and an explicit false turns it off. The entry 7 is skipped.
TEST(AuthAnswersTest, LocationListReadsItemsAndDefaultsToActive)
{
    const Json body{{"data",
                     {{"items",
                       Json::array({Json{{"id", "l-1"}, {"name", "North"}},
                                    Json{{"id", "l-2"}, {"name", "South"}, {"is_active", false}},
                                    7,
                                    Json{{"id", "l-3"}, {"is_active", nullptr}}})}}}};

    EXPECT_EQ(auth_answers::locationsOf(body),
              (std::vector<ClinicLocation>{
                  {"l-1", "North", true}, {"l-2", "South", false}, {"l-3", "", true}}));
    // A top-level items list, without data, is read as well, and a number as name fails it.
    EXPECT_THROW(auth_answers::locationsOf(Json{{"items", Json::array({{{"name", 1}}})}}),
                 json::JsonError);
}

TEST(AuthAnswersTest, ListsOfTheWrongShapeAreEmpty)
{
    const std::vector<Json> clinicAnswers{
        Json{{"data", {{"clinic", {{"id", "c-1"}}}}}},
        Json{{"data", "c-1"}},
        Json(nullptr),
        Json{{"items", Json::array()}},
    };
    for (const Json &answer : clinicAnswers)
        EXPECT_TRUE(auth_answers::membershipsOf(answer).empty()) << json::dump(answer);

    // A list directly under data gives nothing here, although membershipsOf reads exactly that
    // shape. Locations must sit under items, and an object in that place is no list.
    const std::vector<Json> locationAnswers{
        Json{{"data", Json::array({{{"id", "l-1"}}})}},
        Json{{"data", {{"items", {{"id", "l-1"}}}}}},
        Json(nullptr),
        Json::array(),
    };
    for (const Json &answer : locationAnswers)
        EXPECT_TRUE(auth_answers::locationsOf(answer).empty()) << json::dump(answer);
}

}  // namespace
}  // namespace navira
