/*
 * Checks what a permission snapshot or a device revocation does to a mirror that holds a patient
 * and an unsent outbox row. A snapshot of the same scope rewrites the connection and the grants,
 * one of another scope demands a new sign-in and wipes the mirror, and one that does not fit the
 * user, clinic or time is refused without a change. Revocation marks the connections and leaves
 * the data. The recorded hook calls show whether a wipe began, and the patient and outbox rows
 * show whether data was lost.
 */
#include "bootstrap_fixture.h"

#include "core/network/desktop_connection_exceptions.h"
#include "core/session/desk_actor_repository.h"

namespace navira {
namespace {

using json::Json;

class DesktopPermissionSnapshotsTest : public BootstrapFixture
{
public:
    // The outbox row stands for work the server has not received. It is what a wipe by mistake
    // would destroy, so most tests below count it.
    void SetUp() override
    {
        bootstrap(Json{{"patients", Json::array({patient("pat-1")})}});
        addOutboxRow("act-1");
    }
};

TEST_F(DesktopPermissionSnapshotsTest, SameScopeUpdatesTheConnectionAndGrantsOnly)
{
    const auto patientBefore = row<db::PatientsTable>("pat-1");
    Json newer = snapshot("scope-1", "user-1", "2026-03-01T12:00:00Z");
    newer["permissions"] = Json::array({"appointments.read", "payments.write"});
    // Moves past the bootstrap's time, so that grantsCapturedAt == now() can hold only if the
    // grants were written again.
    clock->advance(std::chrono::minutes(1));

    await(repository->applyPermissionSnapshot(kClinic, newer));

    // The connection and the grants store the same serialized text, so both are compared with one
    // dump of the snapshot.
    const QString text = QString::fromStdString(json::dump(newer));
    const db::ClinicConnection c = rows<db::ClinicConnectionsTable>().front();
    EXPECT_EQ(c.permissionsJson, text);
    EXPECT_EQ(c.cacheValidUntil, at("2026-03-01T12:00:00Z"));
    const auto grants = rows<db::DeskActorGrantsTable>();
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants.front().permissionsJson, text);
    EXPECT_EQ(grants.front().grantsCapturedAt, now());
    EXPECT_EQ(row<db::PatientsTable>("pat-1")->localUpdatedAt, patientBefore->localUpdatedAt);
    EXPECT_EQ(rows<db::SyncOutboxTable>().size(), 1u);
    // No hook ran, which means that no step of a wipe was started.
    EXPECT_TRUE(calls.empty());
}

// The snapshot is for the same clinic but another scope, so the cached rows may no longer match
// what the user may see. The call still ends in an error, although the wipe itself is carried out.
TEST_F(DesktopPermissionSnapshotsTest, NewScopeDemandsSignInWipesAndFails)
{
    const auto result = outcome(repository->applyPermissionSnapshot(kClinic, snapshot("scope-2")));

    EXPECT_TRUE(result.error<DesktopAccessChangedException>());
    // The order is part of the check: the sign-in demand comes before the wipe's own four steps.
    EXPECT_EQ(calls,
              (std::vector<std::string>{
                  "access-changed", "reset-clock", "print-jobs", "pause-files", "staged-files"}));
    EXPECT_TRUE(rows<db::PatientsTable>().empty());
    EXPECT_TRUE(rows<db::SyncOutboxTable>().empty());
    EXPECT_TRUE(rows<db::DeskActorGrantsTable>().empty());
    EXPECT_TRUE(rows<db::ClinicConnectionsTable>().empty());
}

// clinicId is the clinic the snapshot is applied to, given apart from the snapshot so that the two
// can disagree.
struct RefusedSnapshotCase
{
    const char *name;
    Json snapshot;
    const char *clinicId;
};

class RefusedSnapshotTest :
    public DesktopPermissionSnapshotsTest,
    public ::testing::WithParamInterface<RefusedSnapshotCase>
{};

// The case's snapshot must be turned down before the scope is acted on: a refusal asks for a
// sign-in but, unlike a new scope, costs no data.
TEST_P(RefusedSnapshotTest, DemandsSignInAndChangesNothing)
{
    const RefusedSnapshotCase &c = GetParam();
    const auto connectionBefore = rows<db::ClinicConnectionsTable>();
    const auto grantsBefore = rows<db::DeskActorGrantsTable>();

    EXPECT_TRUE(
        outcome(repository->applyPermissionSnapshot(QString::fromLatin1(c.clinicId), c.snapshot))
            .error<DesktopSignInRequiredException>());

    EXPECT_EQ(rows<db::ClinicConnectionsTable>().front().permissionsJson,
              connectionBefore.front().permissionsJson);
    EXPECT_EQ(rows<db::DeskActorGrantsTable>().front().permissionsJson,
              grantsBefore.front().permissionsJson);
    EXPECT_EQ(rows<db::SyncOutboxTable>().size(), 1u);
    EXPECT_TRUE(calls.empty());
}

// Each case breaks one condition. The expired one ends at 08:00 while the clock stands at 08:30.
// The snapshot builders are named through the fixture class because the values are made outside
// any test.
INSTANTIATE_TEST_SUITE_P(
    Snapshots,
    RefusedSnapshotTest,
    ::testing::Values(
        RefusedSnapshotCase{
            "another_user", BootstrapFixture::snapshot("scope-1", "user-2"), "clinic-1"},
        RefusedSnapshotCase{"another_clinic", BootstrapFixture::snapshot(), "clinic-2"},
        RefusedSnapshotCase{"empty", Json::object(), "clinic-1"},
        RefusedSnapshotCase{"expired",
                            BootstrapFixture::snapshot("scope-1", "user-1", "2026-03-01T08:00:00Z"),
                            "clinic-1"}),
    BootstrapCaseName());

TEST_F(DesktopPermissionSnapshotsTest, SnapshotWithoutRoleRollsBackTheConnectionUpdate)
{
    // The expiry is moved to 12:00 so that a connection update left behind would be visible. It
    // stays at the bootstrap's 09:30.
    Json noRole = snapshot("scope-1", "user-1", "2026-03-01T12:00:00Z");
    noRole.erase("role");
    EXPECT_TRUE(
        outcome(repository->applyPermissionSnapshot(kClinic, noRole)).error<json::JsonError>());
    EXPECT_EQ(rows<db::ClinicConnectionsTable>().front().cacheValidUntil,
              at("2026-03-01T09:30:00Z"));
}

TEST_F(DesktopPermissionSnapshotsTest, RevocationMarksEveryConnectionAndDeletesNothing)
{
    // A second device id adds a second connection, so a revocation that marked just one row would
    // be noticed.
    await(repository->applyBootstrap(package(), QStringLiteral("dev-2"), kLocation));
    // Drops what the bootstraps recorded, leaving the revocation's calls alone in the list.
    calls.clear();

    await(repository->markDeviceRevoked(true));

    EXPECT_EQ(calls, std::vector<std::string>{"pause-files"});
    const auto connections = rows<db::ClinicConnectionsTable>();
    ASSERT_EQ(connections.size(), 2u);
    for (const db::ClinicConnection &c : connections) {
        EXPECT_FALSE(c.isActive);
        // The marks are merged into the stored policy: max_offline_hours is still there beside
        // them. wipe_required carries the argument given to markDeviceRevoked().
        const Json policy = json::parse(c.mobilePolicyJson);
        EXPECT_EQ(policy["max_offline_hours"], 72);
        EXPECT_EQ(policy["device_revoked"], true);
        EXPECT_EQ(policy["wipe_required"], true);
        EXPECT_EQ(policy["revoked_seen_at"], "2026-03-01T08:30:00.000Z");
    }
    // wipe_required is recorded and not acted on here, so unsent work is still present.
    EXPECT_TRUE(row<db::PatientsTable>("pat-1"));
    EXPECT_EQ(rows<db::SyncOutboxTable>().size(), 1u);
    EXPECT_EQ(rows<db::DeskActorGrantsTable>().size(), 1u);
}

TEST_F(DesktopPermissionSnapshotsTest, RevocationOverAPolicyThatIsNotJsonRollsBack)
{
    await(database->write([](sql::Connection &c) {
        // The marks can be merged only into a policy that parses, so this text makes the call fail
        // with a JsonError.
        db::ClinicConnectionsCompanion broken;
        broken.mobilePolicyJson = QStringLiteral("{not json");
        db::update<db::ClinicConnectionsTable>(
            c,
            broken,
            db::Where<db::ClinicConnectionsTable>::eq(db::ClinicConnectionsTable::id, kDevice));
    }));
    EXPECT_TRUE(outcome(repository->markDeviceRevoked(false)).error<json::JsonError>());
    // Still active: the connection is not left half revoked, inactive but without the marks that
    // say why.
    EXPECT_TRUE(rows<db::ClinicConnectionsTable>().front().isActive);
}

TEST_F(DesktopPermissionSnapshotsTest, RefusedSessionDoesNotTurnTheNextSnapshotIntoAWipe)
{
    // Takes the grants away while the mirror stays. The next snapshot of the same scope must
    // restore them, and must not read the missing grants as a change of scope.
    await(DeskActorRepository(database, clock).invalidateGrants());
    await(repository->applyPermissionSnapshot(kClinic, snapshot()));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(rows<db::SyncOutboxTable>().size(), 1u);
    EXPECT_EQ(rows<db::DeskActorGrantsTable>().front().permissionsJson,
              QString::fromStdString(json::dump(snapshot())));
}

}  // namespace
}  // namespace navira
