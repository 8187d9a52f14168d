#pragma once

// A mirror in a temporary folder with a manual clock and the clinic's server time, and the
// writes of the connections and the reference cache that the snapshot tests start from.

#include "core/db/local_database.h"
#include "core/db/reference_cache_repository.h"
#include "core/time/server_time.h"
#include "features/front_desk/front_desk_test_rows.h"
#include "foundation/time/clock.h"
#include "support/database/temp_folder.h"
#include "support/database/test_mirror.h"
#include "support/platform/platform_fakes.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace navira::testing {

class FrontDeskDatabaseFixture : public ::testing::Test
{
public:
    FrontDeskDatabaseFixture()
    {
        database = openTestMirror(channels, folder.path(), clock);
        time->configureServerTime(QStringLiteral("Asia/Tehran"));
    }
    ~FrontDeskDatabaseFixture() override { waitForTask(database->close()); }

    template<typename Fn>
    void write(Fn fn)
    {
        waitForTaskThenDrain(database->write(std::move(fn)), *database);
    }
    // The active connection of clinic A at location A, and an inactive one of clinic B.
    void connectTwoClinics()
    {
        write([](sql::Connection &c) {
            insertConnection(c, "conn-a", kClinicA, kLocationA, true);
            insertConnection(c, "conn-b", kClinicB, kLocationA, false);
        });
    }
    void cacheTherapists(const QString &payload)
    {
        write([payload](sql::Connection &c) {
            db::ReferenceCacheRepository::upsertIn(
                c, QStringLiteral("therapists"), kClinicA, kLocationA, payload, rowStamp());
        });
    }

    platform::PlatformChannels channels;
    platform::testing::FakeSecureStorage secrets{channels};
    TempFolder folder;
    // 08:30 UTC, 12:00 in Tehran, on Sunday 1 March 2026.
    std::shared_ptr<ManualClock> clock
        = std::make_shared<ManualClock>(Instant::parseIso(u"2026-03-01T08:30:00Z").value());
    std::shared_ptr<ServerTime> time = std::make_shared<ServerTime>(clock);
    std::shared_ptr<db::LocalDatabase> database;
};

}  // namespace navira::testing
