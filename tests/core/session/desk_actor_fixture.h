#pragma once

#include "core/db/local_database.h"
#include "core/db/tables/desk_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/session/desk_actor_repository.h"
#include "foundation/time/clock.h"
#include "support/database/temp_folder.h"
#include "support/database/test_mirror.h"
#include "support/platform/platform_fakes.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <memory>

namespace navira {

// A workstation mirror in a temporary folder with a manual clock, and helpers that write the
// connection and grant rows a test starts from.
class DeskActorFixture : public ::testing::Test
{
public:
    static constexpr const char *kNow = "2026-03-01T08:30:00Z";

    DeskActorFixture()
    {
        database = openDatabase();
        repository = std::make_shared<DeskActorRepository>(database, clock);
    }

    // A database object over the fixture's mirror file (a second one stands for a restart);
    // `migration` replaces the schema migration when given.
    std::shared_ptr<db::LocalDatabase> openDatabase(db::MigrationHook migration = {})
    {
        return testing::openTestMirror(channels, folder.path(), clock, std::move(migration));
    }
    ~DeskActorFixture() override { await(database->close()); }

    // A wait that gives up drains the mirror's worker before the test unwinds.
    template<typename T>
    T await(QCoro::Task<T> task)
    {
        return testing::waitForTaskThenDrain(std::move(task), *database);
    }

    // A snapshot valid until `expires` (ISO text) with the given scope and token version.
    static QString snapshot(const char *scope = "s1",
                            qint64 tokenVersion = 1,
                            const char *expires = "2026-03-01T09:30:00Z",
                            const char *permissions = R"(["appointments.*"])")
    {
        return QStringLiteral(R"({"user_id":"x","role":"r","permissions":%1,"token_version":%2,)"
                              R"("scope_version":"%3","expires_at":"%4"})")
            .arg(QString::fromUtf8(permissions))
            .arg(tokenVersion)
            .arg(QString::fromUtf8(scope), QString::fromUtf8(expires));
    }

    // The location is "loc-<clinic>" unless one is given.
    void addConnection(const QString &id,
                       const QString &clinicId,
                       const QString &userId,
                       const QString &permissions,
                       bool active = true,
                       const QString &locationId = {})
    {
        await(database->write([=](sql::Connection &c) {
            db::ClinicConnectionsCompanion row;
            row.id = id;
            row.clinicId = clinicId;
            row.clinicName = "Clinic";
            row.locationId = locationId.isEmpty() ? "loc-" + clinicId : locationId;
            row.locationName = "Branch";
            row.userId = userId;
            row.clinicMemberId = "m";
            row.role = "owner";
            row.permissionsJson = permissions;
            row.mobilePolicyJson = "{}";
            row.connectedAt = Instant::fromUnixSeconds(1'700'000'000);
            row.cacheValidUntil = Instant::fromUnixSeconds(1'900'000'000);
            row.isActive = active;
            db::insert<db::ClinicConnectionsTable>(c, row);
        }));
    }

    std::optional<db::DeskActorGrant> grantRow(const QString &userId)
    {
        using T = db::DeskActorGrantsTable;
        return await(database->read([=](sql::Connection &c) {
            return db::selectOne<T>(c, db::Where<T>::eq(T::userId, userId));
        }));
    }
    std::vector<db::DeskActorGrant> grantRows()
    {
        return await(database->read(
            [](sql::Connection &c) { return db::select<db::DeskActorGrantsTable>(c); }));
    }

    void advance(qint64 seconds) { clock->advance(std::chrono::seconds(seconds)); }

    platform::PlatformChannels channels;
    platform::testing::FakeSecureStorage secrets{channels};
    testing::TempFolder folder;
    std::shared_ptr<ManualClock> clock
        = std::make_shared<ManualClock>(Instant::parseIso(QString::fromLatin1(kNow)).value());
    std::shared_ptr<db::LocalDatabase> database;
    std::shared_ptr<DeskActorRepository> repository;
};

}  // namespace navira
