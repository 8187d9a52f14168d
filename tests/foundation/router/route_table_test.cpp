/*
 * Checks how location text is parsed and matched against a table of route patterns.
 * Location::parse splits and normalises path and query, and RouteTable::match then compares the
 * path with the patterns and returns a status, the pattern and the captured parameters. Patterns
 * are validated when the table is built, so matching deals with well-formed ones.
 */
#include "foundation/router/route_table.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QString>

#include <stdexcept>

namespace navira::router {
namespace {

// "/patients/new" stands ahead of "/patients/:id", which would also fit that path, with id "new".
const QList<Route> kTableRoutes{
    {"/"},
    {"/lock"},
    {"/front-desk"},
    {"/patients/new"},
    {"/patients/:id"},
    {"/patients/:id/calls/:callId"},
};

TEST(RouteTableTest, MatchesPathsAndCapturesParameters)
{
    struct Case
    {
        const char *location;
        MatchStatus status;
        const char *pattern;
        QMap<QString, QString> parameters;
    };
    // Slashes at the ends or doubled make no difference, and an empty text means "/". The number
    // of segments must agree: "/patients/7/calls" has three, and the patterns here have none, one,
    // two or four.
    const Case cases[] = {
        {"/lock", MatchStatus::Matched, "/lock", {}},
        {"/front-desk?date=2025-03-01&action=book", MatchStatus::Matched, "/front-desk", {}},
        {"/front-desk/", MatchStatus::Matched, "/front-desk", {}},
        {"//front-desk", MatchStatus::Matched, "/front-desk", {}},
        {"front-desk", MatchStatus::Matched, "/front-desk", {}},
        {"/front-desk#top", MatchStatus::Matched, "/front-desk", {}},
        {"", MatchStatus::Matched, "/", {}},
        {"/patients/new", MatchStatus::Matched, "/patients/new", {}},  // declared first
        {"/patients/p-42", MatchStatus::Matched, "/patients/:id", {{"id", "p-42"}}},
        {"/patients/%D8%B9%D9%84%DB%8C", MatchStatus::Matched, "/patients/:id", {{"id", "علی"}}},
        {"/patients/7/calls/9",
         MatchStatus::Matched,
         "/patients/:id/calls/:callId",
         {{"id", "7"}, {"callId", "9"}}},
        {"/patients", MatchStatus::NotFound, "", {}},
        {"/patients/7/calls", MatchStatus::NotFound, "", {}},
        {"/Lock", MatchStatus::NotFound, "", {}},  // paths are case-sensitive
        {"/nowhere/at/all", MatchStatus::NotFound, "", {}},
        {"https://example.org/lock", MatchStatus::NotFound, "", {}},
    };
    const RouteTable table(kTableRoutes);
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.location);
        const RouteMatch match = table.match(Location::parse(QString::fromUtf8(tc.location)));
        EXPECT_EQ(match.status, tc.status);
        EXPECT_EQ(match.pattern, QString::fromUtf8(tc.pattern));
        EXPECT_EQ(match.pathParameters, tc.parameters);
        // A location that matched nothing carries a negative route index.
        EXPECT_EQ(match.isMatched(), match.routeIndex >= 0);
    }
}

TEST(RouteTableTest, RefusesMalformedPatterns)
{
    // In order: no leading slash, a parameter without a name, a name used twice, a query, a
    // fragment.
    const char *patterns[] = {"lock", "/a/:", "/a/:x/b/:x", "/a?b=1", "/a#b"};
    for (const char *pattern : patterns) {
        SCOPED_TRACE(pattern);
        EXPECT_THROW(RouteTable({{pattern}}), std::invalid_argument);
    }
}

TEST(LocationTest, ReadsQueryParameters)
{
    // The query is split at "&" before it is decoded, so "a%26b" stays one value and becomes
    // "a&b". A key without a value reads as empty text, a missing key as nullopt.
    const Location location = Location::parse("/patients?q=a%26b&q=second&flag&empty=&sp=%20x+y");
    EXPECT_EQ(location.path(), "/patients");
    EXPECT_EQ(location.queryParameter("q"), "a&b");  // the first of a repeated key
    EXPECT_EQ(location.queryParameter("flag"), "");
    EXPECT_EQ(location.queryParameter("empty"), "");
    EXPECT_EQ(location.queryParameter("sp"), " x+y");  // "+" is not a space here
    EXPECT_EQ(location.queryParameter("missing"), std::nullopt);
}

TEST(LocationTest, TextRoundTrips)
{
    // The values hold the separators themselves, so toString must escape them or parse would cut
    // the text in the wrong places.
    const Location locations[] = {
        Location("/front-desk"),
        Location("/patients", {{"q", "علی رضایی"}}),
        Location("/payments", {{"q", "a&b=c?d#e"}, {"n", "2"}}),
        Location("/", {{"", ""}}),
    };
    for (const Location &location : locations) {
        SCOPED_TRACE(location.toString().toStdString());
        EXPECT_EQ(Location::parse(location.toString()), location);
    }
    // Equality works on the normalised path, so a trailing slash does not count, while the query
    // does.
    EXPECT_EQ(Location::parse("/front-desk/?n=1"), Location::parse("/front-desk?n=1"));
    EXPECT_NE(Location::parse("/front-desk?n=1"), Location::parse("/front-desk?n=2"));
}

}  // namespace
}  // namespace navira::router
