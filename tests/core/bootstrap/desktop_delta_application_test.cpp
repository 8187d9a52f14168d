/*
 * Applies delta pages and manifests to a mirror that has been bootstrapped first, then reads the
 * tables back. applyDelta() treats a page as one unit: upserts go in before tombstones, and a
 * failure on the way leaves rows, cursor, cached reference data and grants as they were. A dirty
 * row is passed by, and the version it missed lands later through applySkippedServerRecords().
 * reconcileFromManifest() works from the opposite side and removes local rows that the server no
 * longer lists. Timestamps are compared with the test's own clock, so where a test advances it
 * decides what a time check can tell apart.
 */
#include "bootstrap_fixture.h"

#include "core/db/server_rows/skipped_server_records.h"
#include "core/errors/desk_exception.h"
#include "core/network/desktop_connection_exceptions.h"

namespace navira {
namespace {

using json::Json;

// Each test starts from a bootstrapped mirror whose cursor is "cursor-1" and whose connection has
// no delta time yet.
class DesktopDeltaApplicationTest : public BootstrapFixture
{
public:
    void SetUp() override { bootstrap(); }

    // The deletion time is fixed at 08:00, so a test can tell the server's time of deletion from
    // the local time at which the page was applied.
    static DesktopTombstone tombstone(const char *type, const char *id)
    {
        return DesktopTombstone{
            QString::fromLatin1(type), QString::fromLatin1(id), at("2026-03-01T08:00:00Z")};
    }
    // Reads the first connection row without checking that there is one, so it may be called only
    // after a bootstrap.
    std::optional<Instant> lastDeltaAt()
    {
        return rows<db::ClinicConnectionsTable>().front().lastDeltaAt;
    }
};

TEST_F(DesktopDeltaApplicationTest, CursorMovesOnlyWhenAskedWhileLastDeltaAlwaysMoves)
{
    // The order matters: the round that leaves the cursor alone has to run first, because after
    // the other one "cursor-1" is gone for good.
    for (const bool advance : {false, true}) {
        // Without a step of the clock the second round would find the first round's lastDeltaAt
        // equal to now() and pass even if nothing had been written.
        clock->advance(std::chrono::minutes(1));
        await(repository->applyDelta(advance, kClinic, page({}, "cursor-2"), kLocation));
        EXPECT_EQ(cursor()->cursor, advance ? "cursor-2" : "cursor-1") << advance;
        EXPECT_EQ(lastDeltaAt(), now()) << advance;
    }
    EXPECT_EQ(cursor()->completedAt, now());
}

// A page that has to pass a dirty row by keeps the newest version it brought, and that version
// lands once the row is clean again, unless the row already holds as new a revision.
TEST_F(DesktopDeltaApplicationTest, AVersionPassedByLandsOnceTheRowIsCleanAgain)
{
    // Builds a page body for the same appointment each time; the revision decides which version is
    // newer, and the status shows which one is in the row.
    const auto version = [](const char *status, qint64 revision) {
        Json a = appointment("apt-1");
        a["status"] = status;
        a["server_revision"] = revision;
        return Json{{"appointments", Json::array({a})}};
    };
    bootstrap(version("SCHEDULED", 3));
    // Dirty stands for a local edit, which a page may not overwrite. Both pages below therefore
    // have to be held back instead of written.
    setSyncState<db::AppointmentsTable>(QStringLiteral("apt-1"), "dirty");
    const auto heldBack = [this] {
        return await(database->read([](sql::Connection &c) {
            return c.queryValue("SELECT count(*) FROM skipped_server_records")->toInt64();
        }));
    };
    // now() is taken at each call, not when the lambda is made, so a later landing would carry a
    // later time.
    const auto landHeldBack = [this] {
        await(database->transaction(
            [t = now()](sql::Connection &c) { db::applySkippedServerRecords(c, t); }));
    };

    await(repository->applyDelta(true, kClinic, page(version("CANCELLED", 7)), kLocation));
    // An older version arriving later (a page served out of order) keeps the newer one.
    await(repository->applyDelta(true, kClinic, page(version("CONFIRMED", 5)), kLocation));
    EXPECT_EQ(row<db::AppointmentsTable>(QStringLiteral("apt-1"))->status, u"SCHEDULED");
    // Two pages were passed by but one record is held: revision 7 replaced nothing, and revision 5
    // was dropped because 5 < 7.
    EXPECT_EQ(heldBack(), 1);

    landHeldBack();
    EXPECT_EQ(row<db::AppointmentsTable>(QStringLiteral("apt-1"))->status, u"SCHEDULED")
        << "still dirty: the version waits";
    EXPECT_EQ(heldBack(), 1);

    setSyncState<db::AppointmentsTable>(QStringLiteral("apt-1"), "clean");
    landHeldBack();
    const auto landed = row<db::AppointmentsTable>(QStringLiteral("apt-1"));
    EXPECT_EQ(landed->status, u"CANCELLED");
    EXPECT_EQ(landed->serverRevision, 7);
    EXPECT_EQ(landed->syncState, u"clean");
    // Landing uses the record up; if it stayed, a later run could bring the same version back over
    // newer data.
    EXPECT_EQ(heldBack(), 0);

    // Held back at 8, but the row reached 9 by another way (its own verdict): dropped unwritten.
    setSyncState<db::AppointmentsTable>(QStringLiteral("apt-1"), "dirty");
    // The row is at 7 and dirty again, so revision 8 is newer but has to wait like the first one
    // did.
    await(repository->applyDelta(true, kClinic, page(version("NO_SHOW", 8)), kLocation));
    // Raises the row past the held version and cleans it in one statement, so no landing can
    // happen in between. There is no WHERE clause: it touches every appointment in the mirror.
    await(database->write([](sql::Connection &c) {
        c.execute("UPDATE appointments SET server_revision = 9, sync_state = 'clean'");
    }));
    landHeldBack();
    // The held revision 8 is below the row's 9, so NO_SHOW is not written and CANCELLED stays, yet
    // the record is removed as settled.
    EXPECT_EQ(row<db::AppointmentsTable>(QStringLiteral("apt-1"))->status, u"CANCELLED");
    EXPECT_EQ(heldBack(), 0);
}

// A deletion from the server wins over a local edit, unlike an upsert, which a dirty row holds
// off.
TEST_F(DesktopDeltaApplicationTest, TombstonesMarkDeletedWhateverTheLocalState)
{
    await(repository->applyDelta(
        false,
        kClinic,
        page(Json{{"appointments", Json::array({appointment("apt-1"), appointment("apt-2")})},
                  {"patients", Json::array({patient("pat-1")})}}),
        kLocation));
    setSyncState<db::AppointmentsTable>("apt-1", "dirty");
    clock->advance(std::chrono::minutes(1));

    DesktopDeltaPackage p = page(Json{{"patients", Json::array({patient("pat-1", "Changed")})}});
    // The last two must be passed over without failing the page: one has a type the mirror does
    // not know but the id of a real appointment, the other a known type and an id that no row has.
    p.deletes = {tombstone("appointment", "apt-1"),
                 tombstone("patient", "pat-1"),
                 tombstone("unknown_thing", "apt-2"),
                 tombstone("appointment", "apt-missing")};
    await(repository->applyDelta(false, kClinic, std::move(p), kLocation));

    const auto dirty = row<db::AppointmentsTable>("apt-1");
    // The row is kept and marked. serverDeletedAt comes from the tombstone (08:00), while
    // localUpdatedAt is the clock's time when the page was applied.
    EXPECT_EQ(dirty->syncState, "deleted");
    EXPECT_EQ(dirty->serverDeletedAt, at("2026-03-01T08:00:00Z"));
    EXPECT_EQ(dirty->localUpdatedAt, now());
    // The page's own change of the patient comes first, then its deletion.
    EXPECT_EQ(row<db::PatientsTable>("pat-1")->firstName, "Changed");
    EXPECT_EQ(row<db::PatientsTable>("pat-1")->syncState, "deleted");
    // An unknown type is not matched by id alone, so apt-2 is untouched.
    EXPECT_EQ(row<db::AppointmentsTable>("apt-2")->syncState, "clean");
}

TEST_F(DesktopDeltaApplicationTest, FileTombstoneRemovesOnlyUploadedFilesAndThePageStillApplies)
{
    // local_path here is a path named by the server. It points at a file that exists on the host,
    // so the test can show that removing the row does not remove what that path names.
    const auto file = [](const char *id) {
        return Json{{"id", id},
                    {"owner_user_id", "user-1"},
                    {"file_kind", "DOCUMENT"},
                    {"local_path", "/etc/passwd"},
                    {"sha256", "abc"},
                    {"mime_type", "application/pdf"},
                    {"size_bytes", 10},
                    {"created_at", "2026-03-01T08:00:00Z"}};
    };
    await(repository->applyDelta(
        false,
        kClinic,
        page(Json{{"local_files", Json::array({file("file-1"), file("file-2")})}}),
        kLocation));
    ASSERT_EQ(rows<db::LocalFilesTable>().size(), 2u);
    // A document this workstation still has to upload.
    await(database->write([](sql::Connection &c) {
        // From here on the two files differ in upload status, which is what decides the outcome of
        // their identical tombstones.
        db::LocalFilesCompanion staged;
        staged.uploadStatus = QStringLiteral("staged");
        db::update<db::LocalFilesTable>(
            c,
            staged,
            db::Where<db::LocalFilesTable>::eq(db::LocalFilesTable::id, QStringLiteral("file-2")));
    }));

    DesktopDeltaPackage p = page(Json{{"patients", Json::array({patient("pat-1")})}});
    p.deletes = {tombstone("file", "file-1"), tombstone("file", "file-2")};
    await(repository->applyDelta(true, kClinic, std::move(p), kLocation));

    EXPECT_FALSE(row<db::LocalFilesTable>("file-1"));
    // The staged document may exist nowhere else, so its row outlives the tombstone, and the rest
    // of the page, cursor included, is still applied.
    EXPECT_TRUE(row<db::LocalFilesTable>("file-2"));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("/etc/passwd")));
    EXPECT_TRUE(row<db::PatientsTable>("pat-1"));
    EXPECT_EQ(cursor()->cursor, "cursor-2");
}

TEST_F(DesktopDeltaApplicationTest, AvailabilityMergeKeepsOrderDropsDeletedAndSlotsBeforeFrom)
{
    // One slot for each case: s1 starts before the scope's from_at, s2 has no start, s3 will be
    // deleted by the page, and s4 has a start that cannot be parsed.
    cache("data:bookable_slots",
          R"([{"id":"s1","start_at":"2026-03-01T07:30:00Z"},{"id":"s2"},)"
          R"({"id":"s3","start_at":"2026-03-01T09:00:00Z"},{"id":"s4","start_at":"bad"}])");
    cache("data:therapist_availability_windows",
          R"([{"id":"w1","start_at":"2026-02-01T00:00:00Z"}])");
    // The third slot has no id, so there is nothing to merge it by and it is left out of the
    // result.
    DesktopDeltaPackage p
        = page(Json{{"bookable_slots",
                     Json::array({{{"id", "s3"}, {"server_deleted_at", "2026-03-01T08:00:00Z"}},
                                  {{"id", "s2"}, {"capacity", 2}},
                                  {{"start_at", "2026-03-01T10:00:00Z"}},
                                  {{"id", "s5"}, {"start_at", "2026-03-01T10:00:00Z"}}})},
                    {"therapist_availability_windows", Json::array({{{"id", "w2"}}})},
                    {"therapist_booking_defaults", Json::array({{{"id", "d1"}}})}});
    p.availabilityScope = Json{{"from_at", "2026-03-01T08:00:00Z"}};
    await(repository->applyDelta(false, kClinic, std::move(p), kLocation));

    // With from_at 08:00, s1 (07:30) falls away and s3 goes because of server_deleted_at. s2 is
    // replaced where it stood, s4 stays since its start cannot be compared, and s5 is appended.
    // The check is on exact text, so it fixes key order too.
    EXPECT_EQ(cached("data:bookable_slots"),
              R"([{"id":"s2","capacity":2},{"id":"s4","start_at":"bad"},)"
              R"({"id":"s5","start_at":"2026-03-01T10:00:00Z"}])");
    // The cut at from_at applies to slots and not to windows: w1 starts a month earlier and stays.
    EXPECT_EQ(cached("data:therapist_availability_windows"),
              R"([{"id":"w1","start_at":"2026-02-01T00:00:00Z"},{"id":"w2"}])");
    EXPECT_EQ(cached("therapist_booking_defaults"), R"([{"id":"d1"}])");
    EXPECT_EQ(cached("data:availability_scope"), R"({"from_at":"2026-03-01T08:00:00Z"})");
}

TEST_F(DesktopDeltaApplicationTest, ReferenceDataTombstoneClearsTheScopeButTheOffsetIsWrittenAgain)
{
    // The page brings a slot and also clears the reference data. The slot is gone afterwards,
    // because deletes run after upserts.
    DesktopDeltaPackage p = page(Json{{"bookable_slots", Json::array({{{"id", "s1"}}})}});
    p.serverTime = now() - std::chrono::seconds(2);
    p.deletes = {tombstone("reference_data", "clinic-1")};
    await(repository->applyDelta(false, kClinic, std::move(p), kLocation));

    EXPECT_EQ(cached("clinic"), std::nullopt);
    EXPECT_EQ(cached("therapists"), std::nullopt);
    EXPECT_EQ(cached("data:bookable_slots"), std::nullopt);
    // Server time minus local time is -2 s, stored as -2000000 microseconds. It has to be written
    // after the clearing, or the tombstone would take it away as well.
    EXPECT_EQ(cached("server_clock_offset_us"), "-2000000");
}

TEST_F(DesktopDeltaApplicationTest, FailingThirdPageKeepsEarlierPagesAndTheCursor)
{
    await(repository->applyDelta(false,
                                 kClinic,
                                 page(Json{{"patients", Json::array({patient("pat-1")})}}, "c-1"),
                                 kLocation));
    clock->advance(std::chrono::minutes(1));
    await(repository->applyDelta(false,
                                 kClinic,
                                 page(Json{{"patients", Json::array({patient("pat-2")})}}, "c-2"),
                                 kLocation));
    // Kept before the clock moves on, so that a delta time written by the failing page would
    // differ from it.
    const auto secondPageAt = now();
    clock->advance(std::chrono::minutes(1));

    // Patients are written before waitlist entries: the malformed entry fails the page midway.
    Json upserts{{"patients", Json::array({patient("pat-3")})},
                 {"waitlist_entries", Json::array({{{"id", "w-1"}, {"patient_id", 7}}})},
                 {"bookable_slots", Json::array({{{"id", "s1"}}})}};
    // The page carries one change of every kind, so a part that escaped the rollback shows up in
    // one of the checks below.
    DesktopDeltaPackage third = page(upserts, "c-3");
    third.deletes = {tombstone("patient", "pat-1")};
    third.permissionSnapshot = snapshot("scope-1", "user-1", "2026-03-01T12:00:00Z");
    const auto grantsBefore = rows<db::DeskActorGrantsTable>().front();
    const auto connectionBefore = rows<db::ClinicConnectionsTable>().front();
    const auto result = outcome(repository->applyDelta(true, kClinic, std::move(third), kLocation));

    EXPECT_TRUE(result.error<json::JsonError>());
    EXPECT_TRUE(row<db::PatientsTable>("pat-1"));
    EXPECT_EQ(row<db::PatientsTable>("pat-1")->syncState, "clean");
    EXPECT_TRUE(row<db::PatientsTable>("pat-2"));
    // pat-3 had been written when the numeric patient_id failed, so its absence shows a rollback
    // and not a skipped step.
    EXPECT_FALSE(row<db::PatientsTable>("pat-3"));
    EXPECT_EQ(cursor()->cursor, "cursor-1");
    EXPECT_EQ(lastDeltaAt(), secondPageAt);
    EXPECT_EQ(cached("data:bookable_slots"), std::nullopt);
    EXPECT_EQ(rows<db::DeskActorGrantsTable>().front().permissionsJson,
              grantsBefore.permissionsJson);
    EXPECT_EQ(rows<db::DeskActorGrantsTable>().front().grantsCapturedAt,
              grantsBefore.grantsCapturedAt);
    EXPECT_EQ(rows<db::ClinicConnectionsTable>().front().cacheValidUntil,
              connectionBefore.cacheValidUntil);
}

// Two refusals with different errors: a key that patients may not carry, and a permission snapshot
// that belongs to another user.
TEST_F(DesktopDeltaApplicationTest, ForbiddenKeyOrForeignSnapshotFailsThePageBeforeAnyWrite)
{
    EXPECT_TRUE(outcome(repository->applyDelta(
                            true,
                            kClinic,
                            page(Json{{"patients", Json::array({{{"id", "p"}, {"mrn", "1"}}})}}),
                            kLocation))
                    .error<DeskStateException>());
    DesktopDeltaPackage foreign = page(Json{{"patients", Json::array({patient("pat-1")})}});
    foreign.permissionSnapshot = snapshot("scope-1", "user-2");
    EXPECT_TRUE(outcome(repository->applyDelta(true, kClinic, std::move(foreign), kLocation))
                    .error<DesktopSignInRequiredException>());

    EXPECT_TRUE(rows<db::PatientsTable>().empty());
    EXPECT_EQ(cursor()->cursor, "cursor-1");
    // Not even the delta time is set, so a refused page does not look like a successful contact.
    EXPECT_EQ(lastDeltaAt(), std::nullopt);
}

// Has no SetUp() of its own, since each test bootstraps the rows it needs.
class ManifestReconciliationTest : public BootstrapFixture
{};

TEST_F(ManifestReconciliationTest, PrunesCleanRowsOfListedTypesOnly)
{
    bootstrap(Json{
        {"patients",
         Json::array({patient("pat-1"), patient("pat-2"), patient("pat-3"), patient("pat-4")})},
        {"appointments", Json::array({appointment("apt-1")})}});
    setSyncState<db::PatientsTable>("pat-3", "dirty");
    setSyncState<db::PatientsTable>("pat-4", "deleted");
    // The manifest repeats pat-1, has an empty id, and has an entry without a type. The untyped
    // one does not make appointments a listed type, so apt-1 is not at risk although no
    // appointment is listed.
    const Json manifest = Json::array({{{"entity_type", "patient"}, {"id", "pat-1"}},
                                       {{"entity_type", "patient"}, {"id", ""}},
                                       {{"entity_type", "file"}, {"id", "f-1"}},
                                       {{"id", "apt-1"}},
                                       {{"entity_type", "patient"}, {"id", "pat-1"}}});

    // pat-2 (clean) and pat-4 (already marked deleted) make the 2. pat-3 is missing from the
    // manifest too, but it is dirty and removing it would lose a local edit.
    EXPECT_EQ(await(repository->reconcileFromManifest(manifest)), 2);
    EXPECT_TRUE(row<db::PatientsTable>("pat-1"));
    EXPECT_FALSE(row<db::PatientsTable>("pat-2"));
    EXPECT_TRUE(row<db::PatientsTable>("pat-3"));
    EXPECT_FALSE(row<db::PatientsTable>("pat-4"));
    EXPECT_TRUE(row<db::AppointmentsTable>("apt-1"));

    // An empty manifest lists no type, so it prunes nothing; read as "the server has no rows" it
    // would empty the mirror.
    EXPECT_EQ(await(repository->reconcileFromManifest(Json::array())), 0);
}

// The valid first entry already makes patient a listed type. Were rows removed before the whole
// manifest had been read, pat-2 would be lost to a manifest that then fails.
TEST_F(ManifestReconciliationTest, MistypedEntryFailsBeforeAnyDelete)
{
    bootstrap(Json{{"patients", Json::array({patient("pat-1"), patient("pat-2")})}});
    const Json manifest = Json::array(
        {{{"entity_type", "patient"}, {"id", "pat-1"}}, {{"entity_type", "patient"}, {"id", 7}}});
    EXPECT_TRUE(outcome(repository->reconcileFromManifest(manifest)).error<json::JsonError>());
    EXPECT_EQ(rows<db::PatientsTable>().size(), 2u);
}

}  // namespace
}  // namespace navira
