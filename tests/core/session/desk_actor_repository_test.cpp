/*
 * Tests how DeskActorRepository decides who is acting at the desk and with which rights. The
 * answer comes from two kinds of rows in the mirror: the active clinic connection and the grants
 * captured per user, of which one may be marked as the active actor. Tests write connections
 * through the fixture, change grants through the repository and then compare the stored rows with
 * what the resolve methods return. Validity depends on time, so the manual clock is moved where
 * expiry or a timestamp matters. Rows are written by the time await() returns, so the next line
 * can read them.
 */
#include "desk_actor_fixture.h"

#include "core/errors/desk_exception.h"
#include "core/session/permission_snapshot.h"

namespace navira {
namespace {

using Grants = db::DeskActorGrantsTable;

class DeskActorRepositoryTest : public DeskActorFixture
{};

TEST_F(DeskActorRepositoryTest, WithoutAnActiveConnectionNothingResolves)
{
    addConnection("dev-old", "c1", "u1", snapshot(), /*active=*/false);
    // The grants are stored even though no connection is active, so the empty answers below come
    // from the missing connection and not from missing grants.
    await(repository->captureGrants("c1", snapshot(), "reception", "u1"));

    EXPECT_EQ(await(repository->resolveActor()), std::nullopt);
    EXPECT_EQ(await(repository->resolvePushSessionUserId()), std::nullopt);
    EXPECT_FALSE(await(repository->canTakeOver("u1")));
    // A takeover reports the missing connection as missing grants, while an action context below
    // reports it as a state error with its own message.
    EXPECT_THROW(await(repository->setActiveActor("u1", 1, "Sara")),
                 DeskActorGrantsMissingException);
    try {
        await(repository->resolveActionContext());
        FAIL() << "an action got a context without a connection";
    } catch (const DeskStateException &error) {
        EXPECT_EQ(error.message(), "No active clinic connection is available.");
    }
}

TEST_F(DeskActorRepositoryTest, CapturingMakesTheFirstUserTheActorAndKeepsTheActiveOne)
{
    addConnection("dev", "c1", "u1", snapshot());
    await(repository->captureGrants("c1", snapshot(), "", ""));
    EXPECT_TRUE(grantRows().empty()) << "an empty user identifier captures nothing";

    await(repository->captureGrants("c1", snapshot(), "reception", "u1"));
    const auto first = grantRow("u1");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isActiveActor);
    EXPECT_EQ(first->role, "reception");
    // An exact comparison works because the manual clock stands still between calls to advance().
    EXPECT_EQ(first->activeSince, clock->now());

    advance(60);
    // Another user is active by now, so u2 is stored as inactive and without a start time.
    await(repository->captureGrants("c1", snapshot("s1", 1, "2026-03-01T10:00:00Z"), "", "u2"));
    EXPECT_FALSE(grantRow("u2")->isActiveActor);
    EXPECT_FALSE(grantRow("u2")->activeSince.has_value());
    EXPECT_TRUE(grantRow("u1")->isActiveActor);

    // Capturing the active user again keeps its activity; the name survives a capture.
    await(repository->establishOnlineActor("c1", "  Sara  ", "u1"));
    // Kept for comparison. The capture below runs at 08:32, after two steps of 60 seconds, so a
    // start time written anew would differ from this one.
    const Instant onlineSince = grantRow("u1")->activeSince.value();
    advance(60);
    await(repository->captureGrants("c1", snapshot("s2"), "owner", "u1"));
    const auto recaptured = grantRow("u1");
    EXPECT_TRUE(recaptured->isActiveActor);
    EXPECT_EQ(recaptured->activeSince, onlineSince);
    // The spaces around the name were trimmed when it was stored.
    EXPECT_EQ(recaptured->displayName, "Sara");
    EXPECT_EQ(recaptured->permissionsJson, snapshot("s2"));
    EXPECT_EQ(recaptured->grantsCapturedAt, clock->now());
}

TEST_F(DeskActorRepositoryTest, CaptureJoinsTheCallersTransaction)
{
    addConnection("dev", "c1", "u1", snapshot());
    EXPECT_THROW(await(database->transaction([&](sql::Connection &c) {
                     // Writes through the connection of the running transaction, so the captured
                     // row belongs to it and disappears when the exception rolls it back.
                     captureGrantsWithin(c, "c1", snapshot(), "r", "u1", clock->now());
                     throw std::runtime_error("the bootstrap failed after the capture");
                 })),
                 std::runtime_error);
    EXPECT_TRUE(grantRows().empty());
}

TEST_F(DeskActorRepositoryTest, OnlineSignInEmptiesTheGrantsAndRefusesActions)
{
    addConnection("dev", "c1", "u1", snapshot());
    await(repository->captureGrants("c1", snapshot(), "reception", "u2"));
    // The actor is u2 although the connection belongs to u1: clinic, location and connection come
    // from the connection row, and the user from the active grant row.
    EXPECT_EQ(await(repository->resolveActionContext()),
              (DeskActionContext{"c1", "loc-c1", "dev", "u2"}));

    await(repository->establishOnlineActor("c1", " Reza ", "u1"));
    const auto u1 = grantRow("u1");
    EXPECT_TRUE(u1->isActiveActor);
    EXPECT_FALSE(u1->tookOverOffline);
    // Signing in online leaves an empty snapshot. It has no expiry and no permissions, which is
    // why the actor below is known but has no valid grants.
    EXPECT_EQ(u1->permissionsJson, "{}");
    EXPECT_EQ(u1->displayName, "Reza");
    EXPECT_FALSE(grantRow("u2")->isActiveActor);

    const auto actor = await(repository->resolveActor());
    ASSERT_TRUE(actor);
    EXPECT_EQ(actor->userId, "u1");
    EXPECT_FALSE(actor->grantsValid);
    EXPECT_EQ(actor->grantsExpireAt, std::nullopt);
    try {
        await(repository->resolveActionContext());
        FAIL() << "an actor without grants got a context";
    } catch (const DeskActorGrantsMissingException &error) {
        // The exception names the user, so the caller knows whose grants are missing.
        EXPECT_EQ(error.userId(), "u1");
    }

    // A user whose grants were captured before signs in: they are emptied too.
    await(repository->establishOnlineActor("c1", "Sara", "u2"));
    EXPECT_EQ(grantRow("u2")->permissionsJson, "{}");
    // Just the permissions are emptied; the role from the earlier capture stays.
    EXPECT_EQ(grantRow("u2")->role, "reception");
}

TEST_F(DeskActorRepositoryTest, AnActiveRowOfAnotherClinicGivesTheConnectionsActor)
{
    addConnection("dev", "c1", "owner-1", snapshot());
    // The row belongs to c2 while the connection is for c1, so it is passed over and the actor is
    // built from the connection row: its user, its role and its snapshot, with an empty name.
    await(repository->captureGrants("c2", snapshot(), "reception", "u2"));
    const auto actor = await(repository->resolveActor());
    ASSERT_TRUE(actor);
    EXPECT_EQ(actor->userId, "owner-1");
    EXPECT_EQ(actor->displayName, "");
    EXPECT_EQ(actor->role, "owner");
    EXPECT_FALSE(actor->tookOverOffline);
    EXPECT_TRUE(actor->grantsValid);
    EXPECT_EQ(actor->permissions, QSet<QString>{"appointments.*"});
    EXPECT_EQ(await(repository->resolvePushSessionUserId()), std::optional<QString>("owner-1"));
}

TEST_F(DeskActorRepositoryTest, OfflineTakeoverChecksClinicScopeExpiryAndTokenVersion)
{
    // The user identifier is stored with spaces around it, and the push session check at the end
    // expects it trimmed.
    addConnection("dev", "c1", " owner-1 ", snapshot("s1"));
    // The first capture makes owner-1 the active actor, so the rows that follow are candidates for
    // a takeover.
    await(repository->captureGrants("c1", snapshot("s1"), "owner", "owner-1"));
    // The one candidate that passes. Its token version 4 matters later, when the takeover is tried
    // with 3 and then with 4.
    await(repository->captureGrants("c1", snapshot("s1", 4), "reception", "u2"));
    // From here each row breaks one condition: u3 has scope s0 instead of s1, u4 belongs to clinic
    // c2, u5 expires exactly now and u6 has an empty snapshot.
    await(repository->captureGrants("c1", snapshot("s0"), "reception", "u3"));
    await(repository->captureGrants("c2", snapshot("s1"), "reception", "u4"));
    await(repository->captureGrants("c1", snapshot("s1", 1, kNow), "reception", "u5"));
    await(repository->captureGrants("c1", "{}", "reception", "u6"));

    EXPECT_TRUE(await(repository->canTakeOver("u2")));
    // The last two have no row at all: an unknown user and an empty identifier are refused in the
    // same way, without an exception.
    for (const char *refused : {"u3", "u4", "u5", "u6", "nobody", ""})
        EXPECT_FALSE(await(repository->canTakeOver(refused))) << refused;

    // The token version is compared only by the takeover itself.
    EXPECT_THROW(await(repository->setActiveActor("u2", 3, "Sara")),
                 DeskActorGrantsMissingException);
    EXPECT_TRUE(grantRow("owner-1")->isActiveActor) << "a refused takeover writes nothing";
    EXPECT_EQ(grantRow("u2")->displayName, "");

    // Moves the clock so that the start of the takeover differs from the time of the captures.
    advance(5);
    const DeskActor actor = await(repository->setActiveActor("u2", 4, "  Sara "));
    EXPECT_EQ(actor.userId, "u2");
    EXPECT_EQ(actor.displayName, "Sara");
    EXPECT_TRUE(actor.tookOverOffline);
    EXPECT_TRUE(actor.grantsValid);
    const auto row = grantRow("u2");
    EXPECT_TRUE(row->isActiveActor);
    EXPECT_TRUE(row->tookOverOffline);
    EXPECT_EQ(row->displayName, "Sara");
    EXPECT_EQ(row->activeSince, clock->now());
    const auto owner = grantRow("owner-1");
    // The switch also clears the old actor's flag and start time, so one row stays active.
    EXPECT_FALSE(owner->isActiveActor);
    EXPECT_FALSE(owner->activeSince.has_value());

    // After a takeover the outbox is pushed under the connection's user.
    EXPECT_EQ(await(repository->resolvePushSessionUserId()), std::optional<QString>("owner-1"));
    // Actions now run as u2 while the push still uses owner-1, so the two identifiers must not be
    // swapped for each other.
    EXPECT_EQ(await(repository->resolveActionContext()).actorUserId, "u2");
}

// Grants that expired while the desk was running stay expired when the clock is set back: they
// are judged at the latest time the desk already recorded (here its last start).
TEST_F(DeskActorRepositoryTest, AClockSetBackDoesNotReviveExpiredGrants)
{
    addConnection("dev", "c1", "owner-1", snapshot("s1"));
    await(repository->captureGrants("c1", snapshot("s1"), "owner", "owner-1"));
    await(repository->captureGrants("c1", snapshot("s1", 4), "reception", "u2"));
    // Shows that the takeover was possible at 08:30, so the refusal later is due to time alone.
    ASSERT_TRUE(await(repository->canTakeOver("u2")));

    advance(2 * 3600);  // past the grants' expiry at 09:30
    const Instant started = clock->now();
    // Stores 10:30 as the last start. This is the recorded time that the clock cannot take back.
    await(database->write([=](sql::Connection &c) {
        db::DeskInstallationsCompanion row;
        row.installationId = QStringLiteral("inst-1");
        row.hostPlatform = QStringLiteral("linux");
        row.machineName = QStringLiteral("desk");
        row.hostUserIdHash = QStringLiteral("h");
        row.createdAt = started;
        row.lastStartedAt = started;
        row.appVersion = QStringLiteral("2.0.0");
        row.dbSchemaVersion = 18;
        db::insert<db::DeskInstallationsTable>(c, row);
    }));
    // At 08:40 the snapshot's expiry of 09:30 lies ahead again, and the clock alone would call it
    // valid. Judged at the recorded 10:30 it stays expired.
    advance(-2 * 3600 + 600);  // the clock is put back to 08:40

    EXPECT_FALSE(await(repository->canTakeOver("u2")));
    EXPECT_THROW(await(repository->setActiveActor("u2", 4, "Sara")),
                 DeskActorGrantsMissingException);
    const auto actor = await(repository->resolveActor());
    ASSERT_TRUE(actor.has_value());
    // The same rule holds for the actor already in place: owner-1 is still resolved but without
    // valid grants.
    EXPECT_FALSE(actor->grantsValid);
}

TEST_F(DeskActorRepositoryTest, InvalidatingEmptiesEveryGrantButKeepsTheActor)
{
    addConnection("dev", "c1", "u1", snapshot());
    // An inactive connection is added because invalidating has to reach it as well as the active
    // one.
    addConnection("dev-old", "c0", "u1", snapshot(), false);
    await(repository->captureGrants("c1", snapshot(), "reception", "u1"));
    await(repository->captureGrants("c1", snapshot(), "reception", "u2"));

    await(repository->invalidateGrants());
    for (const auto &row : grantRows())
        EXPECT_EQ(row.permissionsJson, "{}");
    const auto connections = await(database->read(
        [](sql::Connection &c) { return db::select<db::ClinicConnectionsTable>(c); }));
    ASSERT_EQ(connections.size(), 2u);
    for (const auto &connection : connections) {
        // Only the scope version last in force stays, so the grants are no longer valid.
        EXPECT_EQ(connection.permissionsJson, R"({"scope_version":"s1"})");
        EXPECT_FALSE(permissionSnapshotValid(connection.permissionsJson, clock->now()));
        // The fixture gave both connections a time here, so an empty value shows that it was
        // cleared.
        EXPECT_FALSE(connection.cacheValidUntil.has_value());
    }
    const auto actor = await(repository->resolveActor());
    // The active mark survives, so the desk still knows its user while the grants are gone.
    EXPECT_EQ(actor->userId, "u1");
    EXPECT_FALSE(actor->grantsValid);
    EXPECT_TRUE(grantRow("u1")->isActiveActor);

    // Goes further than invalidating and deletes the grant rows, but the connections stay and dev
    // is still the active one.
    await(repository->clearAll());
    EXPECT_TRUE(grantRows().empty());
    EXPECT_EQ(await(resolveActiveConnection(*database))->id, "dev");
}

TEST_F(DeskActorRepositoryTest, ActiveClinicScopeReadsOnlyTheActiveClinicsRows)
{
    addConnection("dev", "c1", "u1", snapshot());
    addConnection("dev-old", "c0", "u1", snapshot(), false);
    await(repository->captureGrants("c1", snapshot(), "", "u1"));
    // The clinic c0 has a connection that is not active, and c3 below has none. Neither may show
    // up in the result.
    await(repository->captureGrants("c0", snapshot(), "", "u2"));
    await(repository->captureGrants("c3", snapshot(), "", "u3"));
    const auto rows = await(database->read([](sql::Connection &c) {
        // The scope is given the column that holds the clinic and becomes the condition of the
        // select, so of the three rows the one for c1 is read.
        return db::select<Grants>(c, activeClinicScope<Grants>(Grants::clinicId));
    }));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].userId, "u1");
}

}  // namespace
}  // namespace navira
