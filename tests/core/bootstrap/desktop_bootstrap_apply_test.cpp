/*
 * Checks how applying a bootstrap package changes the local mirror. Forbidden keys, a missing
 * expiry, a revoked connection or a failing credential hook stop a package before its rows are
 * kept. A package for another clinic, location or scope version wipes the old data first, while
 * one for the same scope refreshes the mirror around unsent local work. The connection, grant,
 * cursor, rows and cache entries are then written, and a malformed record rolls the whole write
 * back. The tests read the tables directly and use the shared list calls to see which hooks ran
 * and in what order.
 */
#include "bootstrap_fixture.h"

#include "core/errors/desk_exception.h"
#include "core/network/desktop_connection_exceptions.h"
#include "core/session/desk_actor_repository.h"

#include <QtGlobal>

namespace navira {
namespace {

using json::Json;

class DesktopBootstrapApplyTest : public BootstrapFixture
{};

// Starts from an empty mirror and follows one package into the connection, grant, cursor, row and
// cache tables.
TEST_F(DesktopBootstrapApplyTest, FirstBootstrapWritesConnectionGrantsCursorRowsAndCache)
{
    // Patients and appointments end up as table rows, bookable_slots as JSON text in the cache
    // under a data: key.
    Json data{{"patients", Json::array({patient("pat-1")})},
              {"appointments", Json::array({appointment("apt-1")})},
              {"bookable_slots", Json::array({{{"id", "slot-1"}}})}};
    DesktopBootstrapPackage p = package(std::move(data));
    // Three seconds ahead of the local clock, so the offset cached below is 3 x 1,000,000 =
    // 3000000 microseconds, positive when the server is ahead.
    p.serverTime = now() + std::chrono::seconds(3);
    p.availabilityScope = Json{{"from_at", "2026-03-01T00:00:00Z"}};
    // A missing reference entry is still cached, as the text null; a missing data collection, such
    // as therapist_availability_windows below, gets no entry at all.
    p.referenceData.erase("sources");
    await(repository->applyBootstrap(std::move(p), kDevice, kLocation));

    const auto connections = rows<db::ClinicConnectionsTable>();
    ASSERT_EQ(connections.size(), 1u);
    const db::ClinicConnection &c = connections.front();
    EXPECT_EQ(c.id, kDevice);
    EXPECT_EQ(c.clinicId, kClinic);
    EXPECT_EQ(c.clinicName, "Ava");
    EXPECT_EQ(c.clinicSlug, "ava");
    EXPECT_EQ(c.locationId, kLocation);
    EXPECT_EQ(c.userId, kUser);
    EXPECT_EQ(c.clinicMemberId, "member-1");
    EXPECT_EQ(c.role, "reception");
    // The snapshot is kept as its dumped JSON text, and the grant row must hold the same text as
    // the connection.
    EXPECT_EQ(c.permissionsJson, QString::fromStdString(json::dump(snapshot())));
    EXPECT_EQ(c.mobilePolicyJson, R"({"max_offline_hours":72})");
    EXPECT_EQ(c.connectedAt, now());
    EXPECT_EQ(c.lastBootstrapAt, now());
    EXPECT_EQ(c.cacheValidUntil, at("2026-03-01T09:30:00Z"));
    // Stays unset until a delta has been applied; a bootstrap does not count as one.
    EXPECT_EQ(c.lastDeltaAt, std::nullopt);
    EXPECT_TRUE(c.isActive);

    const auto grants = rows<db::DeskActorGrantsTable>();
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants.front().userId, kUser);
    EXPECT_EQ(grants.front().permissionsJson, c.permissionsJson);

    const auto cursorRow = cursor();
    ASSERT_TRUE(cursorRow);
    EXPECT_EQ(cursorRow->cursor, "cursor-1");
    EXPECT_EQ(cursorRow->clinicId, kClinic);
    EXPECT_EQ(cursorRow->completedAt, now());
    EXPECT_EQ(cursorRow->serverRevision, std::nullopt);

    EXPECT_EQ(row<db::PatientsTable>("pat-1")->syncState, "clean");
    EXPECT_TRUE(row<db::AppointmentsTable>("apt-1"));
    EXPECT_EQ(cached("clinic"), R"({"id":"clinic-1","name":"Ava","slug":"ava"})");
    EXPECT_EQ(cached("therapists"), R"([{"id":"ther-1"}])");
    EXPECT_EQ(cached("sources"), "null");
    EXPECT_EQ(cached("data:bookable_slots"), R"([{"id":"slot-1"}])");
    EXPECT_EQ(cached("data:therapist_availability_windows"), std::nullopt);
    EXPECT_EQ(cached("data:availability_scope"), R"({"from_at":"2026-03-01T00:00:00Z"})");
    EXPECT_EQ(cached("server_clock_offset_us"), "3000000");
    // With no earlier scope to leave there is nothing to wipe, so no hook has been recorded.
    EXPECT_TRUE(calls.empty());
}

// Pairs one payload with the key the guard must report for it.
struct ForbiddenKeyCase
{
    const char *name;
    Json data;
    const char *refusedKey;  // nullptr: accepted
};

class BootstrapPrivacyGuardTest :
    public BootstrapFixture,
    public ::testing::WithParamInterface<ForbiddenKeyCase>
{};

// The payload goes in on an empty mirror, so finding no connection, patient or cursor afterwards
// shows that the refusal left no row behind.
TEST_P(BootstrapPrivacyGuardTest, RefusesForbiddenKeysBeforeWriting)
{
    const ForbiddenKeyCase &c = GetParam();
    const auto result = outcome(repository->applyBootstrap(package(c.data), kDevice, kLocation));
    // An accepted payload must also reach the database, otherwise a write that was silently
    // skipped would pass too.
    if (!c.refusedKey) {
        EXPECT_FALSE(result.failure);
        EXPECT_EQ(rows<db::ClinicConnectionsTable>().size(), 1u);
        return;
    }
    const auto error = result.error<DeskStateException>();
    ASSERT_TRUE(error);
    // The message ends with the bare key; neither its path nor its value appears in it.
    EXPECT_EQ(error->message(),
              QStringLiteral("Desktop bootstrap payload includes out-of-scope PHI key: ")
                  + QString::fromLatin1(c.refusedKey));
    EXPECT_TRUE(rows<db::ClinicConnectionsTable>().empty());
    EXPECT_TRUE(rows<db::PatientsTable>().empty());
    EXPECT_FALSE(cursor());
}

// Adds the key to an otherwise ordinary patient, so a refusal can be put down to that key.
Json patientWith(const char *key, Json value)
{
    Json p = BootstrapFixture::patient("pat-1");
    p[key] = std::move(value);
    return Json{{"patients", Json::array({p})}};
}

// The guard walks nested objects and lists depth first, in the order written. In
// first_in_document_order it visits id, then x with diagnosis inside it, and stops before icd;
// sorted keys would have given icd. Names are compared exactly, so National_ID passes, and an
// empty documents list is refused for its key alone.
INSTANTIATE_TEST_SUITE_P(
    Payloads,
    BootstrapPrivacyGuardTest,
    ::testing::Values(
        ForbiddenKeyCase{"national_id_in_a_row", patientWith("national_id", "x"), "national_id"},
        ForbiddenKeyCase{"ciphertext_in_a_row",
                         patientWith("national_id_ciphertext", "x"),
                         "national_id_ciphertext"},
        ForbiddenKeyCase{"top_level_documents", Json{{"documents", Json::array()}}, "documents"},
        ForbiddenKeyCase{"deep_inside_lists",
                         patientWith("extra", Json::array({Json{{"a", Json{{"mrn", 1}}}}})),
                         "mrn"},
        ForbiddenKeyCase{
            "first_in_document_order",
            Json{{"patients",
                  Json::array({Json{{"id", "p"}, {"x", Json{{"diagnosis", 1}}}, {"icd", 2}}})}},
            "diagnosis"},
        ForbiddenKeyCase{"other_letter_case_is_allowed", patientWith("National_ID", "x"), nullptr},
        ForbiddenKeyCase{"unknown_collection_is_allowed", Json{{"foo", Json::array()}}, nullptr}),
    BootstrapCaseName());

// Kept at namespace scope because qInstallMessageHandler takes a plain function pointer, which
// cannot carry captured state.
QStringList capturedBootstrapLog;
void captureBootstrapLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedBootstrapLog << message;
}

// An unknown collection is no error: the known patients beside it are still written, and the
// skipped name goes to the log.
TEST_F(DesktopBootstrapApplyTest, UnknownCollectionsAreWrittenAroundAndLogged)
{
    capturedBootstrapLog.clear();
    // The handler is global to the process, so the previous one is put back right after the write,
    // before the expectations run.
    const QtMessageHandler previous = qInstallMessageHandler(captureBootstrapLog);
    await(repository->applyBootstrap(
        package(Json{{"foo", Json::array()}, {"patients", Json::array({patient("pat-1")})}}),
        kDevice,
        kLocation));
    qInstallMessageHandler(previous);
    EXPECT_TRUE(capturedBootstrapLog.contains("ignoring unknown desktop payload collections: foo"));
    EXPECT_TRUE(row<db::PatientsTable>("pat-1"));
}

// A repeated bootstrap in the same scope is a refresh. Rows with local changes, the outbox and the
// time of the last delta survive it; clean rows take the server's values.
TEST_F(DesktopBootstrapApplyTest, SameScopeKeepsUnsyncedRowsOutboxAndLastDelta)
{
    bootstrap(Json{{"patients", Json::array({patient("pat-1"), patient("pat-2")})}});
    setSyncState<db::PatientsTable>("pat-1", "dirty");
    addOutboxRow("act-1");
    // A default page is enough to set lastDeltaAt, which the second bootstrap must then leave
    // alone.
    await(repository->applyDelta(false, kClinic, page(), kLocation));
    const auto lastDelta = rows<db::ClinicConnectionsTable>().front().lastDeltaAt;
    ASSERT_TRUE(lastDelta);
    // Five minutes separate the two bootstraps, so a connectedAt or lastBootstrapAt equal to now()
    // can only come from the second one.
    clock->advance(std::chrono::minutes(5));

    await(repository->applyBootstrap(
        package(
            Json{{"patients", Json::array({patient("pat-1", "Server"), patient("pat-2", "New")})}}),
        kDevice,
        kLocation));

    EXPECT_TRUE(calls.empty());
    // Both patients arrive with new names, but pat-1 is dirty and keeps its old one, while the
    // clean pat-2 becomes New.
    EXPECT_EQ(row<db::PatientsTable>("pat-1")->firstName, "Sara");
    EXPECT_EQ(row<db::PatientsTable>("pat-1")->syncState, "dirty");
    EXPECT_EQ(row<db::PatientsTable>("pat-2")->firstName, "New");
    EXPECT_EQ(rows<db::SyncOutboxTable>().size(), 1u);
    const db::ClinicConnection c = rows<db::ClinicConnectionsTable>().front();
    EXPECT_EQ(c.connectedAt, now());
    EXPECT_EQ(c.lastBootstrapAt, now());
    EXPECT_EQ(c.lastDeltaAt, lastDelta);
}

// Relative to scope-1, clinic-1 and loc-main, each case changes exactly one value, so none of the
// three needs a change in another to cause the wipe.
struct WipeCase
{
    const char *name;
    const char *scope;
    const char *clinicId;
    const char *locationId;
};

class BootstrapScopeChangeTest :
    public BootstrapFixture,
    public ::testing::WithParamInterface<WipeCase>
{};

TEST_P(BootstrapScopeChangeTest, AnotherScopeWipesEverythingBeforeWriting)
{
    const WipeCase &c = GetParam();
    bootstrap(Json{{"patients", Json::array({patient("pat-old")})}});
    // Unsent work is put in place on purpose: unlike in the same scope, neither the dirty row nor
    // the outbox entry may survive here.
    setSyncState<db::PatientsTable>("pat-old", "dirty");
    addOutboxRow("act-1");

    // The device id changes in these cases as well, and the one remaining connection must carry
    // the new id.
    await(repository->applyBootstrap(
        package(Json{{"patients", Json::array({patient("pat-new")})}}, c.scope, c.clinicId),
        QStringLiteral("dev-2"),
        QString::fromLatin1(c.locationId)));

    // The whole sequence is compared, so the order of the hooks is part of the rule as well as
    // their number.
    EXPECT_EQ(
        calls,
        (std::vector<std::string>{"reset-clock", "print-jobs", "pause-files", "staged-files"}));
    EXPECT_FALSE(row<db::PatientsTable>("pat-old"));
    EXPECT_TRUE(row<db::PatientsTable>("pat-new"));
    EXPECT_TRUE(rows<db::SyncOutboxTable>().empty());
    const auto connections = rows<db::ClinicConnectionsTable>();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections.front().id, "dev-2");
    EXPECT_EQ(rows<db::DeskActorGrantsTable>().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Changes,
    BootstrapScopeChangeTest,
    ::testing::Values(WipeCase{"new_scope_version", "scope-2", "clinic-1", "loc-main"},
                      WipeCase{"another_clinic", "scope-1", "clinic-2", "loc-main"},
                      WipeCase{"another_location", "scope-1", "clinic-1", "loc-west"}),
    BootstrapCaseName());

// Losing the grants must not look like a change of scope, because that would wipe work not yet
// sent.
TEST_F(DesktopBootstrapApplyTest, RefusedSessionKeepsUnsentActionsAtTheNextBootstrap)
{
    bootstrap(Json{{"patients", Json::array({patient("pat-1")})}});
    setSyncState<db::PatientsTable>("pat-1", "dirty");
    addOutboxRow("act-1");
    // A refused refresh empties every grant; the scope in force stays known.
    await(DeskActorRepository(database, clock).invalidateGrants());

    await(repository->applyBootstrap(package(), kDevice, kLocation));

    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(rows<db::SyncOutboxTable>().size(), 1u);
    EXPECT_EQ(row<db::PatientsTable>("pat-1")->syncState, "dirty");

    // A scope that really changed meanwhile still wipes.
    await(DeskActorRepository(database, clock).invalidateGrants());
    // Same starting point as above but with scope-2, so the outbox is emptied because of the scope
    // and not because of the missing grants.
    await(repository->applyBootstrap(package({}, "scope-2"), kDevice, kLocation));
    EXPECT_TRUE(rows<db::SyncOutboxTable>().empty());
}

// Two refusals are tried against a filled mirror, one for a snapshot without expiry and one inside
// the transaction, and the state is compared once after both.
TEST_F(DesktopBootstrapApplyTest, RefusalsBeforeTheWriteLeaveTheMirrorAsItWas)
{
    bootstrap(Json{{"patients", Json::array({patient("pat-1")})}});
    const auto before = rows<db::ClinicConnectionsTable>();

    DesktopBootstrapPackage noExpiry = package(Json{{"patients", Json::array({patient("pat-2")})}});
    // Without expires_at the snapshot has no end of validity, and the bootstrap demands a new
    // sign-in instead of assuming one.
    noExpiry.permissionSnapshot.erase("expires_at");
    EXPECT_TRUE(outcome(repository->applyBootstrap(std::move(noExpiry), kDevice, kLocation))
                    .error<DesktopSignInRequiredException>());

    // A malformed record fails inside the transaction: the patients written before it go too.
    Json malformed{{"patients", Json::array({patient("pat-2"), patient("pat-3")})}};
    // A number where text is expected makes pat-3 unreadable. pat-2 stands before it in the list
    // and is valid, so its absence later shows the rollback.
    malformed["patients"][1]["first_name"] = 5;
    EXPECT_TRUE(
        outcome(repository->applyBootstrap(package(malformed, "scope-1"), "dev-9", kLocation))
            .error<json::JsonError>());

    EXPECT_FALSE(row<db::PatientsTable>("pat-2"));
    EXPECT_EQ(rows<db::ClinicConnectionsTable>().size(), before.size());
    // The failed attempt came from dev-9; finding kDevice shows that the connection was rolled
    // back with the rows.
    EXPECT_EQ(rows<db::ClinicConnectionsTable>().front().id, kDevice);
    EXPECT_TRUE(rows<db::ClinicConnectionsTable>().front().isActive);
    EXPECT_TRUE(calls.empty());
}

// Revoking keeps the connection row and deactivates it, so the next bootstrap is refused on that
// row and must not make it active again.
TEST_F(DesktopBootstrapApplyTest, RevokedConnectionRefusesTheBootstrap)
{
    bootstrap();
    await(repository->markDeviceRevoked(true));
    calls.clear();
    const auto result = outcome(repository->applyBootstrap(
        package(Json{{"patients", Json::array({patient("pat-1")})}}), kDevice, kLocation));
    const auto error = result.error<DesktopDeviceRevokedException>();
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->wipeRequired());
    EXPECT_FALSE(row<db::PatientsTable>("pat-1"));
    EXPECT_FALSE(rows<db::ClinicConnectionsTable>().front().isActive);
}

// A collection that is absent means no news, not an empty list, so the JSON cached by the first
// bootstrap stays as it was.
TEST_F(DesktopBootstrapApplyTest, AbsentCollectionsAndEmptyScopeKeepTheirCachedEntries)
{
    DesktopBootstrapPackage first
        = package(Json{{"bookable_slots", Json::array({{{"id", "s1"}}})}});
    first.availabilityScope = Json{{"from_at", "2026-03-01T00:00:00Z"}};
    await(repository->applyBootstrap(std::move(first), kDevice, kLocation));

    await(repository->applyBootstrap(package(), kDevice, kLocation));
    EXPECT_EQ(cached("data:bookable_slots"), R"([{"id":"s1"}])");
    EXPECT_EQ(cached("data:availability_scope"), R"({"from_at":"2026-03-01T00:00:00Z"})");
}

// When invalidating the offline credential throws, the whole bootstrap fails with that error and
// the packaged patient is not written.
TEST_F(DesktopBootstrapApplyTest, StaleOfflineAccountIsInvalidatedAndItsFailureDemandsSignIn)
{
    std::vector<std::pair<QString, qint64>> invalidated;
    bool failing = false;
    DesktopBootstrapHooks hooks = recordingHooks();
    // Records its arguments before it may throw, and refers to the locals by reference, so failing
    // can be switched between the two bootstraps without building another repository.
    hooks.invalidateOfflineCredential = [&](QString userId, qint64 version) -> QCoro::Task<> {
        invalidated.emplace_back(userId, version);
        if (failing)
            throw DeskStateException(QStringLiteral("credential store failed"));
        // The co_return makes the lambda a coroutine even on the throwing path, so the exception
        // travels through the awaited task.
        co_return;
    };
    // Hooks are handed over at construction, so the fixture's repository is replaced by one on the
    // same database and clock.
    repository = std::make_shared<DesktopBootstrapRepository>(database, clock, hooks);

    await(repository->applyBootstrap(package(), kDevice, kLocation));
    EXPECT_EQ(invalidated, (std::vector<std::pair<QString, qint64>>{{kUser, 3}}));

    failing = true;
    const auto result = outcome(repository->applyBootstrap(
        package(Json{{"patients", Json::array({patient("pat-1")})}}), kDevice, kLocation));
    EXPECT_TRUE(result.error<DeskStateException>());
    // The full list is compared: the successful bootstrap recorded nothing, and the failure
    // reported access-changed exactly once.
    EXPECT_EQ(calls, std::vector<std::string>{"access-changed"});
    EXPECT_FALSE(row<db::PatientsTable>("pat-1"));
}

}  // namespace
}  // namespace navira
