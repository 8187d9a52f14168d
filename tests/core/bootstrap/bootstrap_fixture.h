/*
 * Opens a mirror in a temporary folder and puts a bootstrap repository over it, with a clock that
 * tests move by hand. Tests pass the repository packages and pages built here, then read the
 * tables, the cache and the cursor straight from the database. The builders' default ids, scope
 * and cursors fit together, so a test changes only the value it is about. The repository's hooks
 * append to one list of calls, which bootstrap() empties so that what follows belongs to the step
 * under test.
 */
#pragma once

#include "core/bootstrap/desktop_bootstrap_repository.h"
#include "core/db/local_database.h"
#include "core/db/reference_cache_repository.h"
#include "core/db/tables/all_tables.h"
#include "core/db/typed/table_operations.h"
#include "foundation/time/clock.h"
#include "support/case_name.h"
#include "support/database/temp_folder.h"
#include "support/database/test_mirror.h"
#include "support/platform/platform_fakes.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace navira {

// Names a parameterised case after its `name`.
struct BootstrapCaseName
{
    // Works for any parameter type that has a `name` member.
    template<class P>
    std::string operator()(const ::testing::TestParamInfo<P> &info) const
    {
        return testing::caseName(info.index, info.param.name);
    }
};

// A workstation mirror in a temporary folder, a manual clock, and a repository whose hooks
// record the order in which they ran.
class BootstrapFixture : public ::testing::Test
{
public:
    // The clock starts here. The default expiry in snapshot() is written out separately as one
    // hour later, so the two must be changed together.
    static constexpr const char *kNow = "2026-03-01T08:30:00Z";
    static inline const QString kDevice = QStringLiteral("dev-1");
    static inline const QString kClinic = QStringLiteral("clinic-1");
    static inline const QString kLocation = QStringLiteral("loc-main");
    static inline const QString kUser = QStringLiteral("user-1");

    BootstrapFixture()
    {
        // The database comes first because the repository is built over it, and await()
        // dereferences it too. The members used here are initialised before this body runs.
        database = testing::openTestMirror(channels, folder.path(), clock);
        repository
            = std::make_shared<DesktopBootstrapRepository>(database, clock, recordingHooks());
    }
    // Waits for the close while all members are still alive, so jobs left in the queue can finish
    // before the clock, the channels and the folder are destroyed.
    ~BootstrapFixture() override { testing::waitForTaskThenDrain(database->close(), *database); }

    DesktopBootstrapHooks recordingHooks()
    {
        DesktopBootstrapHooks hooks;
        // Makes a hook that records one name. The names are string literals, so keeping the bare
        // pointer is enough. The inner coroutine reads its captures before any suspension, and
        // QCoro starts it at the call, so the list shows the order in which the hooks were
        // invoked.
        const auto record = [this](const char *name) {
            return [this, name]() -> QCoro::Task<> {
                calls.emplace_back(name);
                co_return;
            };
        };
        hooks.onAccessChanged = record("access-changed");
        hooks.pauseFileTransfers = record("pause-files");
        hooks.clearPrivatePrintJobs = record("print-jobs");
        hooks.evictStagedFiles = record("staged-files");
        // This hook is an ordinary function and not a task, so record() cannot make it.
        hooks.resetServerClock = [this] {
            calls.emplace_back("reset-clock");
        };
        return hooks;
    }

    // A wait that gives up lets the mirror's worker finish its queued jobs before the test
    // unwinds: a job may still read the test's frames.
    template<typename T>
    T await(QCoro::Task<T> task)
    {
        return testing::waitForTaskThenDrain(std::move(task), *database);
    }
    template<typename T>
    testing::TaskOutcome<T> outcome(QCoro::Task<T> task)
    {
        return testing::runToEndThenDrain(std::move(task), *database);
    }

    // The parse result is dereferenced without a check, so the text must be a valid ISO instant.
    static Instant at(const char *iso) { return *Instant::parseIso(QString::fromLatin1(iso)); }
    Instant now() const { return clock->now(); }

    // A snapshot of the fixture's user, valid for an hour from the fixture's start.
    static json::Json snapshot(const char *scope = "scope-1",
                               const char *userId = "user-1",
                               const char *expires = "2026-03-01T09:30:00Z")
    {
        // An expiry before 08:30 on that day gives a snapshot that has already run out by the
        // fixture's clock.
        return json::Json{{"user_id", userId},
                          {"clinic_member_id", "member-1"},
                          {"role", "reception"},
                          {"permissions", json::Json::array({"appointments.read"})},
                          {"token_version", 3},
                          {"scope_version", scope},
                          {"expires_at", expires}};
    }

    static json::Json referenceData(const char *clinicId = "clinic-1")
    {
        // The location matches kLocation, and ther-1 is the therapist that appointment() names.
        // Lists with nothing in them are still present as empty arrays, so no key is absent.
        return json::Json{{"clinic", {{"id", clinicId}, {"name", "Ava"}, {"slug", "ava"}}},
                          {"location", {{"id", "loc-main"}, {"name", "Main"}}},
                          {"staff_members", json::Json::array()},
                          {"therapists", json::Json::array({{{"id", "ther-1"}}})},
                          {"resources", json::Json::array()},
                          {"settings", json::Json::object()},
                          {"therapist_booking_defaults", json::Json::array()}};
    }

    static json::Json patient(const char *id, const char *firstName = "Sara")
    {
        return json::Json{{"id", id}, {"first_name", firstName}, {"last_name", "A"}};
    }
    static json::Json appointment(const char *id, const char *patientId = "pat-1")
    {
        // The default patient, pat-1, is only referred to; a test that needs the record adds
        // patient("pat-1") to its data.
        return json::Json{{"id", id},
                          {"patient_id", patientId},
                          {"therapist_profile_id", "ther-1"},
                          {"start_at", "2026-03-01T05:30:00Z"},
                          {"end_at", "2026-03-01T06:15:00Z"},
                          {"status", "CONFIRMED"}};
    }

    DesktopBootstrapPackage package(json::Json data = json::Json::object(),
                                    const char *scope = "scope-1",
                                    const char *clinicId = "clinic-1") const
    {
        DesktopBootstrapPackage p;
        // Both times come from the same clock, so the package shows no difference between server
        // and workstation time unless a test changes one of them.
        p.serverTime = clock->now();
        p.receivedAt = clock->now();
        p.syncContractVersion = QStringLiteral("1");
        p.cursor = QStringLiteral("cursor-1");
        p.devicePolicy = json::Json{{"max_offline_hours", 72}};
        // The scope goes into the permission snapshot, while the clinic id goes into the reference
        // data, so each can be varied alone.
        p.permissionSnapshot = snapshot(scope);
        p.referenceData = referenceData(clinicId);
        p.data = std::move(data);
        return p;
    }

    DesktopDeltaPackage page(json::Json upserts = json::Json::object(),
                             const char *toCursor = "cursor-2") const
    {
        DesktopDeltaPackage p;
        // The snapshot has the default scope, scope-1, so a page after a bootstrap with another
        // scope carries a changed one.
        p.permissionSnapshot = snapshot();
        p.serverTime = clock->now();
        p.receivedAt = clock->now();
        // Starts at the cursor that package() hands out, so a page can follow a bootstrap
        // directly. For a second page after one that ended at cursor-2, the test has to set
        // fromCursor itself.
        p.fromCursor = QStringLiteral("cursor-1");
        p.toCursor = QString::fromLatin1(toCursor);
        p.upserts = std::move(upserts);
        return p;
    }

    void bootstrap(json::Json data = json::Json::object(), const char *scope = "scope-1")
    {
        await(repository->applyBootstrap(package(std::move(data), scope), kDevice, kLocation));
        // Drops the hooks recorded during this setup, so a test's later check of calls sees only
        // its own step.
        calls.clear();
    }

    template<class D>
    std::vector<typename D::Row> rows()
    {
        return await(database->read([](sql::Connection &c) { return db::select<D>(c); }));
    }
    template<class D>
    std::optional<typename D::Row> row(const QString &id)
    {
        return await(database->read(
            [id](sql::Connection &c) { return db::selectOne<D>(c, db::Where<D>::eq(D::id, id)); }));
    }
    template<class D>
    void setSyncState(const QString &id, const char *state)
    {
        // Only syncState is set in the companion, so the update leaves the other columns alone. It
        // goes straight to the table, past the repository, to put a row in a state a test needs.
        typename D::Companion changes;
        changes.syncState = QString::fromLatin1(state);
        await(database->write(
            [=](sql::Connection &c) { db::update<D>(c, changes, db::Where<D>::eq(D::id, id)); }));
    }
    std::optional<QString> cached(const char *key)
    {
        // The temporary cache repository lives until the end of the full expression, and so
        // through the whole wait. Storing the task and awaiting it in a later statement would end
        // the repository first.
        return await(db::ReferenceCacheRepository(*database).read(
            QString::fromLatin1(key), kClinic, kLocation));
    }
    void cache(const char *key, const char *payload)
    {
        // Files the entry under the same clinic and location that cached() reads with, so the two
        // helpers see each other's entries.
        await(db::ReferenceCacheRepository(*database).upsert(
            QString::fromLatin1(key), kClinic, kLocation, QString::fromUtf8(payload), now()));
    }
    std::optional<db::SyncCursor> cursor()
    {
        using T = db::SyncCursorsTable;
        return await(database->read([](sql::Connection &c) {
            // Looks only at the row with the scope key "bootstrap"; the result is empty until such
            // a row exists.
            return db::selectOne<T>(c, db::Where<T>::eq(T::scopeKey, QStringLiteral("bootstrap")));
        }));
    }

    // An outbox row waiting to be sent.
    void addOutboxRow(const char *id)
    {
        // The job may hold the bare id pointer because await() does not return before the job has
        // ended. The time is read here, once, so both timestamps are equal.
        await(database->write([id, t = now()](sql::Connection &c) {
            db::SyncOutboxCompanion row;
            row.clientActionId = QString::fromLatin1(id);
            row.clinicId = kClinic;
            row.locationId = kLocation;
            row.deviceId = kDevice;
            row.actorUserId = kUser;
            row.actionType = QStringLiteral("appointment.create");
            row.entityType = QStringLiteral("appointment");
            row.payloadJson = QStringLiteral("{}");
            row.createdAtLocal = t;
            row.updatedAtLocal = t;
            // The same text serves as action id and idempotency key, so rows meant to be distinct
            // need distinct ids.
            row.idempotencyKey = QString::fromLatin1(id);
            row.dependsOnActionIdsJson = QStringLiteral("[]");
            row.localSummary = QStringLiteral("x");
            db::insert<db::SyncOutboxTable>(c, row);
        }));
    }

    // The order of declaration matters: secrets is built on channels, so channels comes first.
    // Members are destroyed in reverse, so the repository lets go before the list its hooks write
    // to and before the database.
    platform::PlatformChannels channels;
    platform::testing::FakeSecureStorage secrets{channels};
    testing::TempFolder folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(at(kNow));
    std::shared_ptr<db::LocalDatabase> database;
    std::vector<std::string> calls;
    std::shared_ptr<DesktopBootstrapRepository> repository;
};

}  // namespace navira
