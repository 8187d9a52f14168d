#include "bootstrap_fixture.h"

#include "core/bootstrap/local_wipe_files.h"
#include "core/db/table_registry.h"
#include "core/errors/desk_exception.h"
#include "core/time/server_time.h"

#include <QDir>
#include <QFile>

#include <map>

namespace navira {
namespace {

using json::Json;

class LocalWipeTest : public BootstrapFixture
{
public:
    // Rows in every declared table, by SQL name; the names come from the declarations.
    std::map<std::string, qint64> rowCounts()
    {
        return await(database->read([](sql::Connection &c) {
            std::map<std::string, qint64> counts;
            for (const db::TableInfo &table : db::allTables()) {
                const std::string name(table.name);
                counts[name] = c.queryValue("SELECT COUNT(*) FROM \"" + name + "\"")->toInt64();
            }
            counts["desktop_reference_cache"]
                = c.queryValue("SELECT COUNT(*) FROM desktop_reference_cache")->toInt64();
            return counts;
        }));
    }

    void fillEverything()
    {
        Json data{{"patients", Json::array({patient("pat-1")})},
                  {"appointments", Json::array({appointment("apt-1")})},
                  {"local_files",
                   Json::array({{{"id", "file-1"},
                                 {"owner_user_id", "user-1"},
                                 {"file_kind", "DOCUMENT"},
                                 {"local_path", "/server/said/this"},
                                 {"sha256", "abc"},
                                 {"mime_type", "application/pdf"},
                                 {"size_bytes", 10},
                                 {"created_at", "2026-03-01T08:00:00Z"},
                                 {"upload_status", "uploaded"}}})},
                  {"bookable_slots", Json::array({{{"id", "slot-1"}}})}};
        bootstrap(std::move(data));
        addOutboxRow("act-1");
        await(database->write([t = now()](sql::Connection &c) {
            db::DeskInstallationsCompanion row;
            row.installationId = QStringLiteral("inst-1");
            row.hostPlatform = QStringLiteral("windows");
            row.machineName = QStringLiteral("desk");
            row.hostUserIdHash = QStringLiteral("h");
            row.createdAt = t;
            row.appVersion = QStringLiteral("1.0.0");
            row.dbSchemaVersion = 18;
            db::insert<db::DeskInstallationsTable>(c, row);
            db::SyncIdMapsCompanion map;
            map.localId = QStringLiteral("local-1");
            map.serverId = QStringLiteral("server-1");
            map.entityType = QStringLiteral("patient");
            map.clientActionId = QStringLiteral("act-1");
            map.mappedAt = t;
            db::insert<db::SyncIdMapsTable>(c, map);
        }));
    }
};

TEST_F(LocalWipeTest, EmptiesEveryTableButTheInstallationRecord)
{
    fillEverything();
    const auto before = rowCounts();
    ASSERT_GT(before.at("patients"), 0);
    ASSERT_GT(before.at("local_files"), 0);
    ASSERT_GT(before.at("sync_id_maps"), 0);
    ASSERT_GT(before.at("desktop_reference_cache"), 0);

    await(repository->clearLocalCacheForLogout());

    for (const auto &[table, count] : rowCounts())
        EXPECT_EQ(count, table == "desk_installations" ? 1 : 0) << table;
    EXPECT_EQ(
        calls,
        (std::vector<std::string>{"reset-clock", "print-jobs", "pause-files", "staged-files"}));
}

TEST_F(LocalWipeTest, PrintJobsThatCannotBeClearedStopTheWipeBeforeAnyTable)
{
    fillEverything();
    DesktopBootstrapHooks hooks = recordingHooks();
    hooks.clearPrivatePrintJobs = []() -> QCoro::Task<> {
        throw DeskStateException(QStringLiteral("print jobs stayed"));
        co_return;
    };
    repository = std::make_shared<DesktopBootstrapRepository>(database, clock, hooks);
    const auto before = rowCounts();

    EXPECT_TRUE(outcome(repository->clearLocalCacheForLogout()).error<DeskStateException>());
    EXPECT_EQ(rowCounts(), before);
}

TEST_F(LocalWipeTest, MeasuredClockOffsetIsZeroAfterTheWipe)
{
    ServerTime serverTime(clock);
    serverTime.install();
    serverTime.configureServerClock(Duration(std::chrono::seconds(4)));
    DesktopBootstrapHooks hooks = recordingHooks();
    hooks.resetServerClock = nullptr;
    repository = std::make_shared<DesktopBootstrapRepository>(database, clock, hooks);

    await(repository->clearLocalCacheForLogout());
    EXPECT_EQ(serverTime.clockOffset(), Duration(0));
    serverTime.uninstall();
}

TEST_F(LocalWipeTest, OwnFoldersGoButNeverWhatALinkPointsTo)
{
    const QString support = folder.path() + QStringLiteral("/support");
    const QString outside = folder.path() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(support + QStringLiteral("/staged_files/nested")));
    ASSERT_TRUE(QDir().mkpath(outside));
    QFile kept(outside + QStringLiteral("/keep.pdf"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    ASSERT_TRUE(QFile::link(outside, support + QStringLiteral("/staged_files/nested/link")));
    ASSERT_TRUE(QFile::link(outside, support + QStringLiteral("/print_jobs")));
    secrets.values[kStagedFileKeyName] = "sealed";
    const auto storage = std::make_shared<platform::SecureStorage>(channels);

    await(evictStagedFilesFolder([support] { return support; }, storage));
    await(clearPrintJobsFolder([support] { return support; }));

    EXPECT_FALSE(QFileInfo::exists(support + QStringLiteral("/staged_files")));
    EXPECT_FALSE(QFileInfo(support + QStringLiteral("/print_jobs")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.pdf")));
    EXPECT_EQ(secrets.values.count(kStagedFileKeyName), 0u);
    EXPECT_FALSE(removeOwnSupportFolder(support, QStringLiteral("../outside")));
    EXPECT_TRUE(QFileInfo::exists(outside));
}

}  // namespace
}  // namespace navira
