/*
 * Sends requests to the fake clinic server's sign-in, refresh, clinic and device routes and checks
 * the status, error code and body of the replies. The tests share one fixture: `clinic` supplies
 * the demo accounts and changes server state, such as ending access tokens or revoking a device,
 * while advance() moves the time that expiry depends on. Headers start from signInHeaders(), and
 * two helpers add an idempotency key or a bearer token. Steps within a test depend on their order,
 * because sent codes, tokens and devices carry over from one request to the next.
 */
#include "clinic_client.h"

namespace navira::test::testing {
namespace {

using SignInTest = FakeClinicTest;

// Takes the headers by value, so the caller's own set stays unchanged. httplib::Headers is a
// multimap: adding a key to a set that already has one sends both instead of replacing the first.
httplib::Headers withKey(httplib::Headers headers, const std::string &key)
{
    headers.emplace("Idempotency-Key", key);
    return headers;
}

// Expects the bare token, since the "Bearer " scheme is added here.
httplib::Headers withBearer(httplib::Headers headers, const std::string &token)
{
    headers.emplace("Authorization", "Bearer " + token);
    return headers;
}

TEST_F(SignInTest, ErrorsCarryTheEnvelopeAndTheRequestId)
{
    const ClinicReply unknown = call("GET", "/v1/no/such/route", signInHeaders());
    const ClinicReply notJson = call("POST", "/v1/auth/otp", signInHeaders(), "{not json");
    // Goes out without headers and with a made-up refresh token: the missing client header must be
    // reported before the token is judged, hence 400 and not 401.
    const ClinicReply noClient = post("/v1/auth/refresh", {}, {{"refresh_token", "x"}});

    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.errorCode(), "NOT_FOUND");
    EXPECT_EQ(notJson.status, 400);
    EXPECT_EQ(notJson.errorCode(), "INVALID_JSON");
    EXPECT_EQ(noClient.status, 400);
    EXPECT_EQ(noClient.errorCode(), "CLIENT_HEADERS_REQUIRED");
    EXPECT_EQ(noClient.body["error"]["details"]["header"], "X-Client-Type");
    for (const ClinicReply *reply : {&notJson, &noClient}) {
        const Json &error = reply->body["error"];
        EXPECT_TRUE(error["message"].is_string());
        EXPECT_TRUE(error["details"].is_object());
        ASSERT_TRUE(error["request_id"].is_string());
        // The id inside the body must equal the one the reply itself carries, so that either can
        // be used to trace a request.
        EXPECT_EQ(error["request_id"], reply->requestId);
    }
    // A server that stamped one constant id on its replies would pass the loop above; this check
    // catches it.
    EXPECT_NE(notJson.requestId, noClient.requestId);
}

TEST_F(SignInTest, PasswordSignInAnswersTokensAndTheUser)
{
    const DemoAccount &admin = clinic->administrator();
    const ClinicReply reply = post("/v1/auth",
                                   withKey(signInHeaders(), "desk-pw-1-a"),
                                   {{"action", "login"},
                                    {"method", "password"},
                                    {"identifier", "Admin@Ava-Clinic.example"},
                                    {"password", kDemoPassword}});

    ASSERT_EQ(reply.status, 200);
    const Json &tokens = reply.data()["tokens"];
    EXPECT_FALSE(tokens["access_token"].get<std::string>().empty());
    EXPECT_FALSE(tokens["refresh_token"].get<std::string>().empty());
    // Compared as exact text, so the clock must stand still between the sign-in and this line: a
    // sign-in at 10:00 must answer 10:15.
    EXPECT_EQ(tokens["access_expires_at"], formatServerInstant(now() + std::chrono::minutes(15)));
    // Only the format is checked here. RefreshRotatesAndRefusesTheOldToken covers the end of a
    // refresh token's life.
    EXPECT_TRUE(parseServerInstant(tokens["refresh_expires_at"].get<std::string>()));
    const Json &user = reply.data()["user"];
    EXPECT_EQ(user["id"], admin.userId);
    EXPECT_EQ(user["phone"], admin.phone);
    EXPECT_EQ(user["timezone"], "Asia/Tehran");
    EXPECT_EQ(user["token_version"], 1);
}

TEST_F(SignInTest, RefusedSignInsLookAlikeAndNeedAKey)
{
    struct Case
    {
        const char *name;
        std::string identifier;
        std::string password;
        // False sends the request without an Idempotency-Key header.
        bool key;
        int status;
        const char *code;
    };
    // The last row has a known phone and the demo password, so the missing key alone must cause
    // its 400.
    const std::vector<Case> cases{
        {"wrong password",
         clinic->receptionist().phone,
         "not-the-password",
         true,
         401,
         "INVALID_CREDENTIALS"},
        {"unknown person", "+989129999999", kDemoPassword, true, 401, "INVALID_CREDENTIALS"},
        {"no idempotency key",
         clinic->receptionist().phone,
         kDemoPassword,
         false,
         400,
         "IDEMPOTENCY_KEY_REQUIRED"},
    };
    // Holds the distinct texts of the 401 replies. A wrong password and an unknown person must
    // leave exactly one entry, so the answer does not tell which numbers have an account. The 400
    // reply is kept out because it reports a different problem.
    std::set<std::string> messages;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const httplib::Headers headers = c.key ? withKey(signInHeaders(), "k") : signInHeaders();
        const ClinicReply reply = post("/v1/auth",
                                       headers,
                                       {{"action", "login"},
                                        {"method", "password"},
                                        {"identifier", c.identifier},
                                        {"password", c.password}});
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.errorCode(), c.code);
        if (c.status == 401)
            messages.insert(reply.body["error"]["message"].get<std::string>());
    }
    EXPECT_EQ(messages.size(), 1u);
    // Reuses the key "k" of the refused sign-ins with another body; the reply must still be about
    // this body's missing field.
    const ClinicReply missing = post(
        "/v1/auth", withKey(signInHeaders(), "k"), {{"action", "login"}, {"method", "password"}});
    EXPECT_EQ(missing.body["error"]["details"]["field"], "identifier");
}

TEST_F(SignInTest, OneTimeCodeWorksOnceAfterItWasSentAndExpires)
{
    const std::string phone = clinic->receptionist().phone;
    const Json login{
        {"action", "login"}, {"method", "otp"}, {"identifier", phone}, {"code", kDemoOneTimeCode}};
    const Json send{{"channel", "phone"}, {"target", phone}, {"purpose", "login"}};

    // No code has been sent yet, so even the right demo code must be refused.
    EXPECT_EQ(post("/v1/auth", withKey(signInHeaders(), "k1"), login).errorCode(), "INVALID_OTP");
    ASSERT_EQ(post("/v1/auth/otp", signInHeaders(), send).status, 200);
    // A wrong guess must not use up the code that was sent: k2 is refused, and k3 still signs in
    // with the right one.
    Json wrong = login;
    wrong["code"] = "000000";
    EXPECT_EQ(post("/v1/auth", withKey(signInHeaders(), "k2"), wrong).errorCode(), "INVALID_OTP");
    EXPECT_EQ(post("/v1/auth", withKey(signInHeaders(), "k3"), login).status, 200);
    // The sign-in under k3 spent the code. A fresh key makes this a new request and not a repeat
    // of k3, so the refusal comes from the spent code.
    EXPECT_EQ(post("/v1/auth", withKey(signInHeaders(), "k4"), login).errorCode(), "INVALID_OTP");

    // Sends a code again so that the next refusal can only come from its age; the earlier one was
    // already spent.
    ASSERT_EQ(post("/v1/auth/otp", signInHeaders(), send).status, 200);
    advance(std::chrono::minutes(6));
    EXPECT_EQ(post("/v1/auth", withKey(signInHeaders(), "k5"), login).errorCode(), "INVALID_OTP");
    // An unknown number is answered like a known one.
    EXPECT_EQ(post("/v1/auth/otp",
                   signInHeaders(),
                   {{"channel", "phone"}, {"target", "+989120000000"}, {"purpose", "login"}})
                  .status,
              200);
}

TEST_F(SignInTest, RefreshRotatesAndRefusesTheOldToken)
{
    const auto [access, refresh] = signIn(clinic->receptionist());
    // Refreshing needs no bearer token, which fits its use: the access token has usually expired
    // by then.
    const httplib::Headers clientTypeOnly{{"X-Client-Type", "desktop_windows"}};

    // Ends the access tokens without moving the clock, so the refresh token is still good for the
    // renewal below.
    clinic->expireAccessTokens();
    const ClinicReply expired
        = call("GET", "/v1/users/me/clinics", withBearer(signInHeaders(), access));
    const ClinicReply renewed
        = post("/v1/auth/refresh", clientTypeOnly, {{"refresh_token", refresh}});
    // Presents the same refresh token a second time. The renewal above replaced it, so this must
    // fail although no time has passed.
    const ClinicReply replayed
        = post("/v1/auth/refresh", clientTypeOnly, {{"refresh_token", refresh}});

    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.errorCode(), "TOKEN_EXPIRED");
    ASSERT_EQ(renewed.status, 200);
    const std::string newAccess = renewed.data()["tokens"]["access_token"];
    const std::string newRefresh = renewed.data()["tokens"]["refresh_token"];
    EXPECT_NE(newAccess, access);
    EXPECT_NE(newRefresh, refresh);
    EXPECT_EQ(renewed.data()["user"]["id"], clinic->receptionist().userId);
    EXPECT_EQ(replayed.status, 401);
    EXPECT_EQ(replayed.errorCode(), "REFRESH_TOKEN_INVALID");
    // The forced expiry touches only tokens issued before it; the renewed one must work.
    EXPECT_EQ(call("GET", "/v1/users/me/clinics", withBearer(signInHeaders(), newAccess)).status,
              200);

    // Moves 744 hours ahead. The new refresh token has not been used yet, so its refusal shows age
    // at work and not rotation.
    advance(std::chrono::hours(24 * 31));
    EXPECT_EQ(post("/v1/auth/refresh", clientTypeOnly, {{"refresh_token", newRefresh}}).status,
              401);
}

TEST_F(SignInTest, OnlyTheAdministratorIsOfferedTheClinicForSetUp)
{
    const std::string adminToken = signIn(clinic->administrator()).first;
    const std::string receptionToken = signIn(clinic->receptionist()).first;
    const std::string path = "/v1/users/me/clinics?setup_eligible_only=true";

    const ClinicReply admin = call("GET", path, withBearer(signInHeaders(), adminToken));
    const ClinicReply reception = call("GET", path, withBearer(signInHeaders(), receptionToken));
    // The same account without the filter. It lists the clinic, which shows that the empty list
    // above comes from the set-up filter and not from a missing membership.
    const ClinicReply receptionAll
        = call("GET", "/v1/users/me/clinics", withBearer(signInHeaders(), receptionToken));

    // Asserted, not just expected, because the next lines read element 0.
    ASSERT_EQ(admin.data().size(), 1u);
    EXPECT_EQ(admin.data()[0]["clinic"]["id"], clinic->clinicId());
    EXPECT_FALSE(admin.data()[0]["clinic"]["name"].get<std::string>().empty());
    EXPECT_EQ(admin.data()[0]["roles"], Json::array({"ADMIN"}));
    EXPECT_EQ(admin.data()[0]["is_active"], true);
    EXPECT_TRUE(reception.data().empty());
    ASSERT_EQ(receptionAll.data().size(), 1u);
    EXPECT_EQ(receptionAll.data()[0]["roles"], Json::array({"RECEPTIONIST"}));
    EXPECT_EQ(call("GET", path, signInHeaders()).status, 401);
}

TEST_F(SignInTest, ActiveClinicAndLocationsNeedTheClinic)
{
    const std::string token = signIn(clinic->administrator()).first;
    httplib::Headers clinicHeaders = withBearer(signInHeaders(), token);
    clinicHeaders.emplace("X-Clinic-ID", clinic->clinicId());

    EXPECT_EQ(post("/v1/users/me/active-clinic",
                   withBearer(signInHeaders(), token),
                   {{"clinic_id", clinic->clinicId()}})
                  .status,
              200);
    // A clinic id the account does not belong to gets the same error code as a request without a
    // clinic header, further down.
    EXPECT_EQ(post("/v1/users/me/active-clinic",
                   withBearer(signInHeaders(), token),
                   {{"clinic_id", "other"}})
                  .errorCode(),
              "CLINIC_ACCESS_DENIED");
    const ClinicReply locations
        = call("GET", "/v1/clinic/locations?active_only=true&require_active=true", clinicHeaders);
    ASSERT_EQ(locations.status, 200);
    ASSERT_EQ(locations.data()["items"].size(), 2u);
    EXPECT_EQ(locations.data()["items"][0]["id"], clinic->locationId(0));
    EXPECT_EQ(locations.data()["items"][1]["is_active"], true);
    // The active-clinic call above succeeded for this token, yet it does not stand in for the
    // X-Clinic-ID header: leaving the header out is still refused.
    EXPECT_EQ(call("GET", "/v1/clinic/locations", withBearer(signInHeaders(), token)).errorCode(),
              "CLINIC_ACCESS_DENIED");
}

TEST_F(SignInTest, AWorkstationKeepsItsDeviceUntilRevoked)
{
    const auto [token, deviceId] = setUpWorkstation(clinic->administrator());
    // A second set-up by the same account must find the existing device and not register another.
    const auto again = setUpWorkstation(clinic->administrator());
    ASSERT_FALSE(deviceId.empty());
    EXPECT_EQ(again.second, deviceId);

    // The flag passed here comes back to the client as `wipe_required` in the refusal.
    clinic->revokeDevice(deviceId, true);
    const ClinicReply refused
        = post("/v1/desktop/offline/bootstrap", deskHeaders(token, deviceId), bootstrapRequest());
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.errorCode(), "DEVICE_REVOKED");
    EXPECT_EQ(refused.body["error"]["details"]["wipe_required"], true);
    // After the revocation a set-up succeeds again but under a new id; the revoked one is not
    // revived.
    EXPECT_NE(setUpWorkstation(clinic->administrator()).second, deviceId);

    // The token of the first set-up still gets as far as the field check, so the revocation blocks
    // the device and not the account's token.
    const ClinicReply incomplete
        = post("/v1/auth/devices", withBearer(signInHeaders(), token), {{"device_token", "x"}});
    EXPECT_EQ(incomplete.status, 400);
    EXPECT_EQ(incomplete.body["error"]["details"]["field"], "platform");
}

}  // namespace
}  // namespace navira::test::testing
