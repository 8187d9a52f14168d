/*
 * Checks how permission snapshots, stored as JSON text, are judged and read, and how a desk actor
 * is built from them. A table of snapshots goes through the strict validity check at one fixed
 * instant. Separate tests use the lenient readers, which pick out permissions, expiry, scope and
 * token version without requiring the whole snapshot to be valid. The last test passes a valid and
 * an expired snapshot through a grant record and a connection record, showing that validity
 * decides whether the listed permissions reach the actor.
 */
#include "core/session/permission_snapshot.h"
#include "core/session/desk_actor.h"

#include "support/case_name.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace navira {
namespace {

// Expiries are compared with this fixed instant rather than the real clock, so the one-second
// boundary cases give the same result on every run.
const Instant kNow = Instant::parseIso(u"2026-03-01T08:30:00Z").value();

struct ValidityCase
{
    const char *snapshot;
    bool valid;
};

class SnapshotValidityTest : public ::testing::TestWithParam<ValidityCase>
{};

TEST_P(SnapshotValidityTest, OnlyAWellFormedUnexpiredSnapshotIsValid)
{
    EXPECT_EQ(permissionSnapshotValid(QString::fromUtf8(GetParam().snapshot), kNow),
              GetParam().valid)
        << GetParam().snapshot;
}

// Arguments are pasted in as raw JSON, so the caller supplies any quotes: "1" becomes a number and
// "\"1\"" becomes text. That lets a row put a value of the wrong type in a field while the rest
// stays well formed.
#define NV_SNAPSHOT(perms, version, scope, expires)                                     \
    "{\"permissions\":" perms ",\"token_version\":" version ",\"scope_version\":" scope \
    ",\"expires_at\":" expires "}"

// Offsets count when expiry is compared: 09:00:00+03:30 is 05:30:00Z and already past, while
// 12:00:01+03:30 is 08:30:01Z, one second after kNow. The largest token_version here exceeds a
// signed 64-bit integer and must be refused, not wrapped.
INSTANTIATE_TEST_SUITE_P(
    Snapshots,
    SnapshotValidityTest,
    ::testing::Values(
        ValidityCase{NV_SNAPSHOT("[\"a\"]", "1", "\"s1\"", "\"2026-03-01T08:30:01Z\""), true},
        ValidityCase{NV_SNAPSHOT("[]", "7", "\"s1\"", "\"2026-03-01T09:00:00+03:30\""), false},
        ValidityCase{NV_SNAPSHOT("[]", "7", "\"s1\"", "\"2026-03-01T12:00:01+03:30\""), true},
        // The expiry boundary: equal is expired.
        ValidityCase{NV_SNAPSHOT("[]", "1", "\"s\"", "\"2026-03-01T08:30:00Z\""), false},
        ValidityCase{NV_SNAPSHOT("[]", "1", "\"s\"", "\"2026-03-01T08:29:59Z\""), false},
        ValidityCase{NV_SNAPSHOT("[]", "1", "\"s\"", "\"soon\""), false},
        ValidityCase{NV_SNAPSHOT("[]", "1", "\"s\"", "1893456000"), false},
        // token_version: an integer above zero, nothing else.
        ValidityCase{NV_SNAPSHOT("[]", "0", "\"s\"", "\"2030-01-01T00:00:00Z\""), false},
        ValidityCase{NV_SNAPSHOT("[]", "-1", "\"s\"", "\"2030-01-01T00:00:00Z\""), false},
        ValidityCase{NV_SNAPSHOT("[]", "1.0", "\"s\"", "\"2030-01-01T00:00:00Z\""), false},
        ValidityCase{NV_SNAPSHOT("[]", "1e0", "\"s\"", "\"2030-01-01T00:00:00Z\""), false},
        ValidityCase{NV_SNAPSHOT("[]", "\"1\"", "\"s\"", "\"2030-01-01T00:00:00Z\""), false},
        ValidityCase{NV_SNAPSHOT("[]", "18446744073709551615", "\"s\"", "\"2030-01-01T00:00:00Z\""),
                     false},
        // scope_version: non-empty text, not trimmed.
        ValidityCase{NV_SNAPSHOT("[]", "1", "\"\"", "\"2030-01-01T00:00:00Z\""), false},
        ValidityCase{NV_SNAPSHOT("[]", "1", "\" \"", "\"2030-01-01T00:00:00Z\""), true},
        ValidityCase{NV_SNAPSHOT("[]", "1", "3", "\"2030-01-01T00:00:00Z\""), false},
        // permissions: an array of text.
        ValidityCase{NV_SNAPSHOT("[\"a\",1]", "1", "\"s\"", "\"2030-01-01T00:00:00Z\""), false},
        ValidityCase{NV_SNAPSHOT("\"a\"", "1", "\"s\"", "\"2030-01-01T00:00:00Z\""), false},
        ValidityCase{NV_SNAPSHOT("null", "1", "\"s\"", "\"2030-01-01T00:00:00Z\""), false},
        ValidityCase{
            R"({"token_version":1,"scope_version":"s","expires_at":"2030-01-01T00:00:00Z"})",
            false},
        ValidityCase{"{}", false},
        ValidityCase{"[]", false},
        ValidityCase{"", false},
        ValidityCase{"{broken", false}),
    [](const auto &info) { return testing::caseName(info.index, info.param.snapshot); });

#undef NV_SNAPSHOT

TEST(PermissionSnapshotTest, KeysExpiryAndScope)
{
    // Decoding trims " b ", drops the empty text and the number, and merges the repeated "a",
    // leaving two permissions. The validity check refuses an array holding a number, so a
    // successful decode does not mean the snapshot is valid.
    const QString snapshot = QStringLiteral(
        R"({"permissions":["a"," b ","",7,"a"],"token_version":2,"scope_version":"v9",)"
        R"("expires_at":"2026-03-01T09:00:00Z"})");
    EXPECT_EQ(decodePermissionSnapshot(snapshot), (QSet<QString>{"a", "b"}));
    EXPECT_EQ(permissionSnapshotExpiry(snapshot), Instant::parseIso(u"2026-03-01T09:00:00Z"));
    EXPECT_EQ(permissionSnapshotScope(snapshot), std::optional<QString>("v9"));
    EXPECT_EQ(permissionSnapshotTokenVersion(snapshot), std::optional<qint64>(2));

    // Unreadable text, a non-object or a missing field gives an empty set or no value instead of
    // an exception.
    for (const char *empty : {"{}", "", "  ", "nope", "[]", R"({"permissions":"a"})"}) {
        const QString text = QString::fromUtf8(empty);
        EXPECT_TRUE(decodePermissionSnapshot(text).isEmpty()) << empty;
        EXPECT_EQ(permissionSnapshotExpiry(text), std::nullopt) << empty;
        EXPECT_EQ(permissionSnapshotScope(text), std::nullopt) << empty;
    }
    // Without a zone the expiry is local time.
    const QString local = QStringLiteral(R"({"expires_at":"2026-03-01T10:00:00"})");
    // Built in the machine's own zone, so the comparison holds wherever the test runs.
    const QDateTime expected(QDate(2026, 3, 1), QTime(10, 0), Qt::LocalTime);
    EXPECT_EQ(permissionSnapshotExpiry(local), Instant::fromDateTime(expected));
}

TEST(PermissionSnapshotTest, ActorsOfRowAndConnection)
{
    // Expires half an hour before kNow and lists "x", so an actor without permissions shows that
    // they were withheld, not that none were listed.
    const QString expired = QStringLiteral(
        R"({"permissions":["x"],"token_version":1,"scope_version":"s","expires_at":"2026-03-01T08:00:00Z"})");
    const QString valid = QStringLiteral(
        R"({"permissions":[],"token_version":1,"scope_version":"s","expires_at":"2026-03-01T09:00:00Z"})");

    const GrantRecord row{"u1", "c1", "Sara", "reception", valid, true, kNow, true};
    const DeskActor fromRow = DeskActor::fromRow(row, kNow);
    EXPECT_TRUE(fromRow.grantsValid);
    EXPECT_TRUE(fromRow.permissions.isEmpty());
    EXPECT_EQ(fromRow.displayName, "Sara");
    EXPECT_TRUE(fromRow.tookOverOffline);

    const ConnectionRecord connection{"dev", "c1", "l1", "u2", "owner", expired};
    const DeskActor fromConnection = DeskActor::fromConnection(connection, kNow);
    EXPECT_FALSE(fromConnection.grantsValid);
    EXPECT_TRUE(fromConnection.permissions.isEmpty()) << "an invalid snapshot grants nothing";
    // The expiry is still reported for an invalid snapshot, although its permissions are dropped.
    EXPECT_EQ(fromConnection.grantsExpireAt, Instant::parseIso(u"2026-03-01T08:00:00Z"));
    EXPECT_EQ(fromConnection.displayName, "");
    EXPECT_FALSE(fromConnection.tookOverOffline);
    EXPECT_EQ(fromConnection.role, "owner");

    const DeskActorGrantsMissingException missing("u7");
    EXPECT_STREQ(missing.what(), "No captured grants for user u7");
}

}  // namespace
}  // namespace navira
