/*
 * Checks the database and rebuild-marker providers through a container whose environment is the
 * fixture's temporary folder, fake secure storage and manual clock. The override goes in before a
 * test reads a provider. Reads share one cached value until the provider is invalidated, which
 * closes the database or makes the next read look at the disk again.
 */
#include "core/db/local_database_providers.h"
#include "local_database_fixture.h"
#include "support/hang_limit.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

namespace navira::db {
namespace {

class LocalDatabaseProvidersTest : public LocalDatabaseFixture
{
public:
    void SetUp() override
    {
        container.overrideWithValue(localDatabaseEnvironmentProvider, environment());
    }

    state::ProviderContainer container;
};

TEST_F(LocalDatabaseProvidersTest, OneDatabaseObjectIsClosedWhenTheProviderIsDisposed)
{
    std::shared_ptr<LocalDatabase> database = container.read(localDatabaseProvider);
    EXPECT_EQ(container.read(localDatabaseProvider), database);
    EXPECT_TRUE(filesInFolder().isEmpty());

    // Reading the provider left the folder empty; the first statement is what creates the file.
    await(ReferenceCacheRepository(*database).clear());
    EXPECT_TRUE(exists(LocalDatabase::kDatabaseFileName));

    container.invalidate(localDatabaseProvider);
    EXPECT_NE(container.read(localDatabaseProvider), database);
    try {
        await(ReferenceCacheRepository(*database).clear());
        FAIL() << "a disposed database still runs statements";
    } catch (const sql::SqlError &error) {
        // 21 is SQLite's SQLITE_MISUSE, here the answer to a statement after closing.
        EXPECT_EQ(error.primaryCode(), 21);
    }

    // The closing keeps the object until the connection is closed, then lets it go.
    const std::weak_ptr<LocalDatabase> released = database;
    database.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return released.expired(); }, navira::testing::kHangLimitMs));
    // The replacement was never opened: disposing it touches nothing.
    container.invalidate(localDatabaseProvider);
}

TEST_F(LocalDatabaseProvidersTest, TheRebuildMarkerIsReadOnceAndGoneAfterAcknowledging)
{
    EXPECT_EQ(container.read(localMirrorRebuildProvider), std::nullopt);

    // The marker takes its count from this file: pending_count 4 comes back as the 4 in the value
    // expected below.
    QFile facts(folder.filePath(QString::fromLatin1(LocalMirrorRebuild::kSyncFactsFileName)));
    ASSERT_TRUE(facts.open(QIODevice::WriteOnly));
    facts.write(R"({"pending_count":4})");
    facts.close();
    LocalMirrorRebuild::record(folder.path(), clock);
    EXPECT_EQ(container.read(localMirrorRebuildProvider), std::nullopt);  // not read again yet

    container.invalidate(localMirrorRebuildProvider);
    EXPECT_EQ(container.read(localMirrorRebuildProvider), (LocalMirrorRebuild{clock.now(), 4}));

    // No invalidate follows, so acknowledging must both delete the marker file and refresh the
    // cached value.
    acknowledgeLocalMirrorRebuild(container);
    EXPECT_EQ(container.read(localMirrorRebuildProvider), std::nullopt);
    EXPECT_FALSE(exists(LocalMirrorRebuild::kMarkerFileName));
}

}  // namespace
}  // namespace navira::db
