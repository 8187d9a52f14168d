/*
 * Pins down how the desk builds its requests and reads the server's JSON answers: paths, headers,
 * the data, error and token parts of a body, and which text counts as a bearer token. The
 * functions tested are called straight with literal bodies, so no network or shared state is
 * involved. Missing or wrongly shaped parts mostly give an empty object or nullopt, and a thrown
 * JsonError is the expected answer in one case, a code that is not text.
 */
#include "core/network/wire_protocol.h"

#include <gtest/gtest.h>

namespace navira::wire {
namespace {

using Json = json::Json;

TEST(WireProtocolTest, PathsAndAuthPrefix)
{
    EXPECT_EQ(offlineActionPath(QStringLiteral("a-1")),
              QStringLiteral("/desktop/offline/actions/a-1"));
    EXPECT_EQ(conflictResolvePath(QStringLiteral("c-9")),
              QStringLiteral("/desktop/offline/conflicts/c-9/resolve"));
    for (const QString &path : {kAuthPath, kAuthOtpPath, kAuthRefreshPath, kAuthDevicesPath})
        EXPECT_TRUE(isAuthPath(path)) << path.toStdString();
    for (const QString &path : {kMyClinicsPath, kOfflineBootstrapPath, kClinicLocationsPath})
        EXPECT_FALSE(isAuthPath(path)) << path.toStdString();
}

TEST(WireProtocolTest, ExtractDataTakesTheDataObjectElseTheBody)
{
    EXPECT_EQ(extractData(Json{{"data", {{"a", 1}}}}), Json({{"a", 1}}));
    // A "data" that is an array does not count as the data object, so the whole body comes back,
    // sibling "b" included.
    EXPECT_EQ(extractData(Json{{"data", Json::array()}, {"b", 2}}),
              Json({{"data", Json::array()}, {"b", 2}}));
    // A null or array body still yields an empty object, so callers can look up fields without
    // checking the type first.
    EXPECT_EQ(extractData(Json()), Json::object());
    EXPECT_EQ(extractData(Json::array({1})), Json::object());
}

TEST(WireProtocolTest, ErrorCodeComesFromTheErrorObjectElseTheTopLevel)
{
    EXPECT_EQ(errorCode(Json{{"error", {{"code", "X"}}}, {"code", "Y"}}), "X");
    EXPECT_EQ(errorCode(Json{{"code", "Y"}}), "Y");
    // An "error" that is plain text is passed over and the top-level code is used.
    EXPECT_EQ(errorCode(Json{{"error", "text"}, {"code", "Y"}}), "Y");
    EXPECT_EQ(errorCode(Json::array()), std::nullopt);
    EXPECT_EQ(errorCode(Json{{"error", Json::object()}}), std::nullopt);
    try {
        errorCode(Json{{"error", {{"code", 7}}}});
        // Reached only when errorCode returns normally, so a missing exception fails the test
        // instead of passing silently.
        ADD_FAILURE() << "a numeric code was accepted";
    } catch (const json::JsonError &error) {
        EXPECT_EQ(error.field(), "code");
    }
}

TEST(WireProtocolTest, ErrorDetailsAreAnObjectOrTheObjectOfTheirText)
{
    const Json wipe = {{"wipe_required", true}};
    EXPECT_EQ(errorDetails(Json{{"error", {{"details", wipe}}}}), wipe);
    EXPECT_EQ(errorDetails(Json{{"error", {{"details", json::dump(wipe)}}}}), wipe);
    EXPECT_EQ(errorDetails(Json{{"error", {{"details", "{not json"}}}}), Json::object());
    EXPECT_EQ(errorDetails(Json{{"error", {{"details", "[1]"}}}}), Json::object());
    // Unlike the code, details have no top-level fallback.
    EXPECT_EQ(errorDetails(Json{{"details", wipe}}), Json::object());
}

TEST(WireProtocolTest, DeviceRevokedRefusalIsReadOnlyFromTheErrorObject)
{
    EXPECT_TRUE(isDeviceRevokedErrorBody(Json{{"error", {{"code", "DEVICE_REVOKED"}}}}));
    EXPECT_FALSE(isDeviceRevokedErrorBody(Json{{"code", "DEVICE_REVOKED"}}));
    // The same numeric code that makes errorCode throw must simply answer false here.
    EXPECT_FALSE(isDeviceRevokedErrorBody(Json{{"error", {{"code", 1}}}}));
}

TEST(WireProtocolTest, TokenObjectIsFoundInEveryAcceptedShape)
{
    const Json tokens = {{"access_token", "a"}, {"refresh_token", "r"}};
    // From the most nested shape to the bare one: data.tokens, data, tokens, then the body itself.
    for (const Json &body : {Json{{"data", {{"tokens", tokens}}}},
                             Json{{"data", tokens}},
                             Json{{"tokens", tokens}},
                             tokens})
        EXPECT_EQ(tokenObjectOf(body), tokens);
    EXPECT_EQ(tokenObjectOf(Json()), Json::object());
}

TEST(WireProtocolTest, DesktopHeadersComeInOrderAndOnlyWhenGiven)
{
    const http::Headers full = desktopHeaders({QStringLiteral("dev-1"),
                                               "2.0.0+8",
                                               QStringLiteral("c-1"),
                                               QStringLiteral("k-1"),
                                               QStringLiteral("t")});
    QList<QByteArray> names;
    for (const auto &field : full.fields())
        names.append(field.first);
    EXPECT_EQ(names,
              (QList<QByteArray>{"X-Client-Type",
                                 "X-Device-Id",
                                 "X-App-Version",
                                 "X-Clinic-ID",
                                 "Idempotency-Key",
                                 "Authorization"}));
    EXPECT_EQ(full.value("X-Client-Type"), "desktop_windows");

    const http::Headers bare = desktopHeaders({QStringLiteral("dev-1"), "2.0.0+8", {}, {}, {}});
    // Client type, device id and app version remain; the three empty values leave no header
    // behind.
    EXPECT_EQ(bare.size(), 3);
    EXPECT_FALSE(bare.contains("Authorization"));
}

}  // namespace
}  // namespace navira::wire

namespace navira {
namespace {

TEST(WireProtocolTest, OnlyToken68TextIsATokenTheDeskKeeps)
{
    // Token68 text is one or more letters, digits or -._~+/ characters, with "=" allowed just as
    // trailing padding. Hence "abc==" passes, while "==" has no body and "ab=c" has padding in the
    // middle. A line break has to be refused because it would end the Authorization header and
    // begin another.
    const struct
    {
        QString token;
        bool accepted;
    } cases[] = {
        {QStringLiteral("eyJhbGciOi.J9-_~+/x"), true},
        {QStringLiteral("abc=="), true},
        {QString(wire::kMaxTokenLength, QLatin1Char('a')), true},
        {QString(wire::kMaxTokenLength + 1, QLatin1Char('a')), false},
        {QString(), false},
        {QStringLiteral("=="), false},
        {QStringLiteral("ab=c"), false},
        {QStringLiteral("a\r\nX-Evil: 1"), false},
        {QStringLiteral("a b"), false},
        {QStringLiteral("a\tb"), false},
        {QStringLiteral("a\u00e9"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wire::isToken68(c.token), c.accepted) << c.token.size();
}

}  // namespace
}  // namespace navira
