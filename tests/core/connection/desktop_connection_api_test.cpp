/*
 * Drives DesktopConnectionApi against a canned server and checks both directions: the headers,
 * bearer and body a request carries, and the result or exception its reply turns into. A test
 * registers a route, waits for the call to finish and then looks at the recorded request. Replies
 * that report a revoked device or changed access run as a table over two endpoints, because they
 * override the usual reading of the status, even a 200. Conflict resolution is the opposite case:
 * there a 409 can be a normal result.
 */
#include "core/connection/desktop_connection_api.h"
#include "core/network/desktop_connection_exceptions.h"

#include "support/network/api_client_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace navira {
namespace {

using test::CannedReply;
using test::RecordedRequest;
using testing::ApiClientTest;
using testing::carriesBearer;
using testing::waitForTask;

using Json = json::Json;

constexpr char kBootstrapRoute[] = "/v1/desktop/offline/bootstrap";

// A package that parses as it stands. The cursor is required, which the malformed package test
// shows by erasing it, and the clinic sits inside reference_data, where clinic() has to find it.
Json bootstrapPackage()
{
    return {{"server_time", "2026-12-14T08:00:00Z"},
            {"sync_contract_version", "1"},
            {"cursor", "cur-1"},
            {"reference_data", {{"clinic", {{"id", "c-1"}}}}}};
}

// Adds the api under test to the server and client that ApiClientTest provides. The clock moves
// only by hand, so times and request bodies can be compared exactly.
class DesktopConnectionApiTest : public ApiClientTest
{
protected:
    void SetUp() override
    {
        // Must run first, as the api is built on the client the base fixture provides.
        ApiClientTest::SetUp();
        api = std::make_unique<DesktopConnectionApi>(client, "2.0.0+8", clock);
    }

    void TearDown() override
    {
        // The api goes before the base fixture tears down the client it was built on.
        api.reset();
        ApiClientTest::TearDown();
    }

    // Builds a new request on each call. With the clock standing still two calls give the same
    // JSON, so a test may send one and compare the sent body with another.
    DesktopBootstrapRequest bootstrapRequest() const
    {
        return DesktopBootstrapRequest::defaultReception(
            QStringLiteral("c-1"), QStringLiteral("l-1"), *clock);
    }

    // This is 00:30 UTC on the day of the package's server_time, which says 08:00. The gap lets a
    // test tell the local time of receipt from the server's time.
    std::shared_ptr<ManualClock> clock
        = std::make_shared<ManualClock>(Instant::fromUnixSeconds(1'797'208'200));
    std::unique_ptr<DesktopConnectionApi> api;
};

TEST_F(DesktopConnectionApiTest, BootstrapSendsTheRequestWithTheDesktopHeaders)
{
    server.route("POST", kBootstrapRoute, CannedReply::data(bootstrapPackage()));

    const DesktopBootstrapPackage package = waitForTask(
        api->bootstrap(QStringLiteral("access-x"), QStringLiteral("dev-1"), bootstrapRequest()));

    EXPECT_EQ(package.cursor, QStringLiteral("cur-1"));
    // The time of receipt comes from the injected clock and not from server_time in the package.
    EXPECT_EQ(package.receivedAt, clock->now());
    EXPECT_EQ(package.clinic(), Json({{"id", "c-1"}}));
    const RecordedRequest sent = lastRequestTo(kBootstrapRoute);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.header("X-Client-Type"), "desktop_windows");
    EXPECT_EQ(sent.header("X-Device-Id"), "dev-1");
    EXPECT_EQ(sent.header("X-App-Version"), "2.0.0+8");
    EXPECT_EQ(sent.header("X-Clinic-ID"), "c-1");
    // Bootstrap sends no idempotency key; resolving a conflict does.
    EXPECT_FALSE(sent.header("Idempotency-Key").has_value());
    EXPECT_TRUE(carriesBearer(sent, "access-x"));
    EXPECT_EQ(json::parse(sent.body), bootstrapRequest().toJson());
}

// An empty token means the api adds no bearer of its own, so the one the client already carries,
// access-1, goes out. In the test above, the token passed in took its place.
TEST_F(DesktopConnectionApiTest, BootstrapWithoutATokenUsesTheClientsBearer)
{
    server.route("POST", kBootstrapRoute, CannedReply::data(bootstrapPackage()));

    waitForTask(api->bootstrap(QString(), QStringLiteral("dev-1"), bootstrapRequest()));

    EXPECT_TRUE(carriesBearer(lastRequestTo(kBootstrapRoute), "access-1"));
}

TEST_F(DesktopConnectionApiTest, MalformedPackageFailsNamingTheKey)
{
    Json package = bootstrapPackage();
    package.erase("cursor");
    server.route("POST", kBootstrapRoute, CannedReply::data(package));

    try {
        waitForTask(api->bootstrap(QString(), QStringLiteral("dev-1"), bootstrapRequest()));
        ADD_FAILURE() << "a package without a cursor was accepted";
    } catch (const json::JsonError &error) {
        // The error has to name the missing key, so that a bad package can be traced to its field.
        EXPECT_EQ(error.field(), "cursor");
    }
}

// Folds the possible failures into plain values a table row can hold. A revocation counts as two
// outcomes, since whether local data must be wiped matters as much as the revocation itself.
enum class Outcome { revokedWithWipe, revokedWithoutWipe, accessChanged, httpFailure, parseError };

// One server reply and the outcome it must lead to. Both endpoints get the same reply and are held
// to the same outcome.
struct VerdictCase
{
    const char *name;
    int status;
    Json body;
    Outcome expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// VerdictCase. Failures then show the row's name in place of a dump of its bytes.
void PrintTo(const VerdictCase &c, std::ostream *out)
{
    *out << c.name;
}

// The details may be an object or a string, as one row passes JSON written as text. Left out, they
// are an empty object, which carries no wipe_required and so expects a revocation without a wipe.
Json errorBody(const char *code, Json details = Json::object())
{
    return {
        {"error", {{"code", code}, {"message", "m"}, {"details", details}, {"request_id", "r-1"}}}};
}

// Runs the call and sorts the exception it throws. An exception of another type is not caught and
// fails the test by itself.
Outcome outcomeOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const DesktopDeviceRevokedException &revoked) {
        return revoked.wipeRequired() ? Outcome::revokedWithWipe : Outcome::revokedWithoutWipe;
    } catch (const DesktopAccessChangedException &) {
        return Outcome::accessChanged;
    } catch (const http::HttpError &) {
        return Outcome::httpFailure;
    } catch (const json::JsonError &) {
        return Outcome::parseError;
    }
    // A call that returns normally is a failure for every row. The value returned next is there
    // only because one is needed: the recorded failure stands even where the row expects
    // httpFailure.
    ADD_FAILURE() << "the call succeeded";
    return Outcome::httpFailure;
}

// Uses WithParamInterface because the fixture already derives from GoogleTest's Test class;
// TestWithParam would bring in a second copy of that base.
class AccessVerdictTest :
    public DesktopConnectionApiTest,
    public ::testing::WithParamInterface<VerdictCase>
{};

TEST_P(AccessVerdictTest, ReplacesTheAnswerOrTheFailure)
{
    const VerdictCase &c = GetParam();
    server.route("POST", kBootstrapRoute, CannedReply::json(c.status, c.body));
    // Device registration answers the same way, so the check is shown to cover both calls and not
    // bootstrap alone.
    server.route("POST", "/v1/auth/devices", CannedReply::json(c.status, c.body));

    EXPECT_EQ(
        outcomeOf([&] {
            waitForTask(api->bootstrap(QString(), QStringLiteral("dev-1"), bootstrapRequest()));
        }),
        c.expected);
    EXPECT_EQ(outcomeOf([&] {
                  waitForTask(api->registerDevice(
                      defaultDeviceRegistrationRequest(
                          QStringLiteral("inst-1"), QStringLiteral("pc"), "2.0.0+8"),
                      QString()));
              }),
              c.expected);
    // Revocation is never answered by a token refresh.
    EXPECT_EQ(server.requestCount(), 2u);
}

// The code in the body decides, not the status: DESKTOP_ACCESS_CHANGED gives the same outcome with
// 200 and with 409. The code may also stand at the top level, outside an error object. A wipe
// needs a real JSON true, whether the details are an object or that object as text; the string
// "true" does not count. A code that is not text, such as 5, is a parse error and not a verdict,
// and an unrelated code on a 500 stays an ordinary HTTP failure.
INSTANTIATE_TEST_SUITE_P(
    Bodies,
    AccessVerdictTest,
    ::testing::Values(
        VerdictCase{"AccessChangedOnSuccess",
                    200,
                    errorBody("DESKTOP_ACCESS_CHANGED"),
                    Outcome::accessChanged},
        VerdictCase{"TopLevelRevokedOnSuccess",
                    200,
                    {{"code", "DEVICE_REVOKED"}},
                    Outcome::revokedWithoutWipe},
        VerdictCase{"RevokedWithWipeObject",
                    403,
                    errorBody("DEVICE_REVOKED", {{"wipe_required", true}}),
                    Outcome::revokedWithWipe},
        VerdictCase{"RevokedWithWipeText",
                    403,
                    errorBody("DEVICE_REVOKED", R"({"wipe_required":true})"),
                    Outcome::revokedWithWipe},
        VerdictCase{"RevokedWithWipeAsText",
                    403,
                    errorBody("DEVICE_REVOKED", {{"wipe_required", "true"}}),
                    Outcome::revokedWithoutWipe},
        VerdictCase{"RevokedOn401", 401, errorBody("DEVICE_REVOKED"), Outcome::revokedWithoutWipe},
        VerdictCase{"AccessChangedOnConflict",
                    409,
                    errorBody("DESKTOP_ACCESS_CHANGED"),
                    Outcome::accessChanged},
        VerdictCase{"OtherError", 500, errorBody("INTERNAL"), Outcome::httpFailure},
        VerdictCase{"CodeNotText", 200, {{"error", {{"code", 5}}}}, Outcome::parseError}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DesktopConnectionApiTest, RegistrationSendsItsOwnBearerOnlyWithAToken)
{
    server.route("POST", "/v1/auth/devices", CannedReply::data({{"id", "dev-9"}}));
    // Without this the client's own bearer would be sent, and the first call could not show that
    // registration adds none when its token is empty.
    client->removeDefaultHeader("Authorization");
    const auto request = defaultDeviceRegistrationRequest(
        QStringLiteral("inst-1"), QStringLiteral("pc"), "2.0.0+8");

    EXPECT_EQ(waitForTask(api->registerDevice(request, QString())).id, QStringLiteral("dev-9"));
    const RecordedRequest anonymous = lastRequestTo("/v1/auth/devices");
    EXPECT_FALSE(anonymous.header("Authorization").has_value());
    EXPECT_EQ(json::parse(anonymous.body), request.toJson());

    // The default header is still gone, so the bearer seen here can only come from the token
    // passed in.
    waitForTask(api->registerDevice(request, QStringLiteral("access-x")));
    const RecordedRequest signedIn = lastRequestTo("/v1/auth/devices");
    EXPECT_TRUE(carriesBearer(signedIn, "access-x"));
    EXPECT_EQ(signedIn.header("X-Client-Type"), "desktop_windows");
    EXPECT_EQ(signedIn.header("X-App-Version"), "2.0.0+8");
}

// A 409 that carries a result in data is returned, not thrown, so the caller can go on with the
// new conflict.
TEST_F(DesktopConnectionApiTest, ConflictVerdictOn409IsAnAnswer)
{
    const std::string route = "/v1/desktop/offline/conflicts/cf-1/resolve";
    // The reply names no client action, yet the result below has a-1, so that id is filled in from
    // the request. The new conflict, cf-2, differs from cf-1 in the path, which shows that the
    // result's conflict is read from the body.
    server.route(
        "POST",
        route,
        CannedReply::json(
            409,
            {{"data",
              {{"status", "conflict"},
               {"entity_type", "appointment"},
               {"conflict",
                {{"conflict_id", "cf-2"}, {"type", "slot_taken"}, {"severity", "high"}}}}}}));
    const DesktopConflictResolutionRequest resolution{QStringLiteral("a-1"),
                                                      QStringLiteral("keep_local"),
                                                      QStringLiteral("client_wins"),
                                                      std::nullopt};

    const SyncPushResult result = waitForTask(api->resolveConflict(QStringLiteral("c-1"),
                                                                   QStringLiteral("cf-1"),
                                                                   QStringLiteral("dev-1"),
                                                                   QStringLiteral("idem-1"),
                                                                   resolution));

    EXPECT_EQ(result.status, SyncPushStatus::conflict);
    EXPECT_EQ(result.clientActionId, QStringLiteral("a-1"));
    ASSERT_TRUE(result.conflict.has_value());
    EXPECT_EQ(result.conflict->conflictId, QStringLiteral("cf-2"));
    const RecordedRequest sent = lastRequestTo(route);
    // The clinic is sent twice, as a parameter and as a header, and both must agree.
    EXPECT_EQ(sent.param("clinic_id"), "c-1");
    EXPECT_EQ(sent.header("Idempotency-Key"), "idem-1");
    EXPECT_EQ(sent.header("X-Clinic-ID"), "c-1");
    EXPECT_EQ(sent.header("X-Device-Id"), "dev-1");
    EXPECT_EQ(json::parse(sent.body), resolution.toJson());
}

// Only the conflict answer is let through as a result. A 422 still throws and keeps its status, so
// a refused option cannot pass for a resolved conflict.
TEST_F(DesktopConnectionApiTest, ConflictResolutionFailsOnOtherErrorStatuses)
{
    server.route("POST",
                 "/v1/desktop/offline/conflicts/cf-1/resolve",
                 CannedReply::apiError(422, "INVALID_OPTION", "Unknown option"));

    try {
        waitForTask(api->resolveConflict(
            QStringLiteral("c-1"),
            QStringLiteral("cf-1"),
            QStringLiteral("dev-1"),
            QString(),
            {QStringLiteral("a-1"), QStringLiteral("k"), QStringLiteral("s"), std::nullopt}));
        ADD_FAILURE() << "a 422 was taken as an answer";
    } catch (const http::HttpError &error) {
        EXPECT_EQ(error.status(), 422);
    }
}

}  // namespace
}  // namespace navira
