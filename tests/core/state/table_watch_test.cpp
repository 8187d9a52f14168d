/*
 * Checks that watching tables calls back after commits to the named tables and after sync runs,
 * first with plain counters and then through a notifier that loads a row count. The fixture opens
 * a test database and shares it with the container, so the provider and the tests work on the same
 * tables. Writes are awaited before a test looks at the callbacks, while reloaded counts arrive
 * later through the event loop.
 */
#include "core/state/table_watch.h"
#include "core/db/local_database_fixture.h"
#include "core/db/local_database_providers.h"
#include "core/state/sync_refresh_counter.h"
#include "foundation/state/async_notifier.h"

#include <gtest/gtest.h>

#include <QEventLoop>

#include <functional>

namespace navira {
namespace {

using IdMapCount = state::AsyncNotifier<qint64>;

// The pattern a feature follows: a loader over the database, re-run on its table's commits and
// on sync runs.
const state::NotifierProvider<IdMapCount> idMapCountProvider{
    "idMapCountProvider", [](state::Ref &ref) {
        // The loader captures the shared pointer, so the database stays alive as long as the
        // loader does. Its count(*) gives one row even for an empty table, which is why the result
        // can be dereferenced.
        std::shared_ptr<db::LocalDatabase> database = ref.watch(db::localDatabaseProvider);
        auto notifier = std::make_unique<IdMapCount>([database]() -> QCoro::Task<qint64> {
            return database->read([](sql::Connection &c) {
                return c.queryValue("SELECT count(*) FROM sync_id_maps")->toInt64();
            });
        });
        // The raw pointer stays valid when the notifier is returned, because moving a unique_ptr
        // does not move the object it owns.
        watchTables(ref, *database, {QStringLiteral("sync_id_maps")}, [n = notifier.get()] {
            n->refresh();
        });
        return notifier;
    }};

class TableWatchTest : public db::LocalDatabaseFixture
{
protected:
    void SetUp() override
    {
        container.overrideWithValue(db::localDatabaseEnvironmentProvider, environment());
        database = container.read(db::localDatabaseProvider);
    }
    void TearDown() override { await(database->close()); }

    // The values are given without column names, so they depend on the order of the table's
    // columns.
    void insertIdMap(const char *localId)
    {
        await(database->write([localId](sql::Connection &c) {
            c.execute("INSERT INTO sync_id_maps VALUES (?, 'server', 'patient', 'a1', 0)",
                      QString::fromLatin1(localId));
        }));
    }
    // Runs the event loop until the count holds data equal to `expected`.
    void waitForCount(qint64 expected)
    {
        // A loading state does not match even if it carries a value, so a count kept from an
        // earlier load cannot end the wait too soon.
        const auto matches = [&] {
            const auto &value = container.read(idMapCountProvider);
            return !value.isLoading() && value.value() && *value.value() == expected;
        };
        // Checked before listening: a count that is already right may send no further
        // notification, and the loop would then not be told to quit.
        if (matches())
            return;
        QEventLoop loop;
        auto subscription = container.listen(idMapCountProvider, [&](const auto &) {
            if (matches())
                loop.quit();
        });
        loop.exec();
    }

    state::ProviderContainer container;
    std::shared_ptr<db::LocalDatabase> database;
};

TEST_F(TableWatchTest, ANamedTableCommitOrASyncRunCallsBack)
{
    int idMapCalls = 0;
    int patientCalls = 0;
    auto idMaps = watchTables(
        container, *database, {QStringLiteral("sync_id_maps")}, [&] { ++idMapCalls; });
    auto patients = watchTables(
        container, *database, {QStringLiteral("patients"), QStringLiteral("appointments")}, [&] {
            ++patientCalls;
        });

    insertIdMap("l1");
    EXPECT_EQ(idMapCalls, 1);
    EXPECT_EQ(patientCalls, 0) << "another table was written";

    // A sync run reaches both watchers whatever was written. The one with two tables is called
    // once and not once per table, so its count goes from 0 to 1.
    raiseSyncRefresh(container);
    EXPECT_EQ(idMapCalls, 2);
    EXPECT_EQ(patientCalls, 1);

    idMaps.cancel();
    insertIdMap("l2");
    raiseSyncRefresh(container);
    EXPECT_EQ(idMapCalls, 2) << "the subscription ended";
    EXPECT_EQ(patientCalls, 2);
}

TEST_F(TableWatchTest, ANotifierReQueriesOnCommitsAndSyncRuns)
{
    EXPECT_TRUE(container.read(idMapCountProvider).isLoading());
    waitForCount(0);

    // The generation rises by one with each load started, so a difference of one also rules out a
    // doubled reload.
    const auto beforeCommit = container.notifier(idMapCountProvider).generation();
    insertIdMap("l1");
    EXPECT_EQ(container.notifier(idMapCountProvider).generation(), beforeCommit + 1)
        << "the commit started one load";
    waitForCount(1);

    // A sync run that wrote directly (as if another path had) is seen through the counter.
    const auto generation = container.notifier(idMapCountProvider).generation();
    raiseSyncRefresh(container);
    // The row count stays at 1 across this run, so the generation is what proves that the query
    // was repeated.
    EXPECT_EQ(container.notifier(idMapCountProvider).generation(), generation + 1);
    waitForCount(1);
}

}  // namespace
}  // namespace navira
