/*
 * Exercises a store that keeps one small JSON record of sync facts in a folder, both through its
 * own read, write and watch calls and through the raw bytes on disk. Each test gets a fresh
 * temporary folder and a store over it, so a file written directly by a test is what the store
 * reads next. The store's calls are asynchronous: a test waits for a task before it looks at the
 * file or at what a listener collected. Where ordering is the subject, tasks are deliberately left
 * unwaited while others start.
 */
#include "core/sync_engine/sync_facts_store.h"

#include "support/database/temp_folder.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <stdexcept>
#include <vector>

namespace navira {
namespace {

using testing::waitForTask;

const Instant kSyncedAt = Instant::parseIso(QStringLiteral("2026-03-01T08:15:00.123Z")).value();

class SyncFactsStoreTest : public ::testing::Test
{
public:
    QString path() const { return QDir(folder.path()).filePath(SyncFactsStore::kFileName); }

    // Gives empty bytes both when the file is missing and when it can't be opened, so comparing
    // with the full expected text also proves that the file exists.
    QByteArray fileText() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Returns void because ASSERT_TRUE needs that. The local QFile closes on return, so the text
    // has left its buffer before the store reads.
    void putFile(const QByteArray &text) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    testing::TempFolder folder;
    // Declared after the folder, which its callback uses: members are destroyed in reverse order,
    // so the store goes first.
    SyncFactsStore store{[this] {
        return folder.path();
    }};
};

TEST_F(SyncFactsStoreTest, TheFirstWriteWithoutASyncTimeHoldsNullAndTheCounts)
{
    waitForTask(store.write({std::nullopt, 2, 1, 4}));

    EXPECT_EQ(fileText(),
              R"({"last_sync_at":null,"pending_count":2,"conflict_count":1,"rejected_count":4})");
    EXPECT_FALSE(QFile::exists(path() + ".next"));
    EXPECT_EQ(waitForTask(store.read()), (SyncFacts{std::nullopt, 2, 1, 4}));
}

TEST_F(SyncFactsStoreTest, AMissingTimeKeepsTheStoredOneInTheFileAndTheBroadcast)
{
    std::vector<std::optional<SyncFacts>> seen;
    waitForTask(store.write({kSyncedAt, 4, 0}));
    const auto subscription
        = store.watch([&](const std::optional<SyncFacts> &f) { seen.push_back(f); });

    waitForTask(store.write({std::nullopt, 1, 3}));

    EXPECT_EQ(fileText(),
              R"({"last_sync_at":"2026-03-01T08:15:00.123Z","pending_count":1,"conflict_count":3,)"
              R"("rejected_count":0})");
    // The last value is checked, since the listener may first be given the stored counts 4 and 0.
    // The write passed no time, so finding kSyncedAt here shows that the merged facts are
    // broadcast, not the argument.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), (SyncFacts{kSyncedAt, 1, 3}));
}

TEST_F(SyncFactsStoreTest, WritesEndInTheOrderRequested)
{
    std::vector<QCoro::Task<>> writes;
    // All the writes are started before any is waited for. Their counts run from 0 to 19, so any
    // other final value means an earlier request landed last.
    for (qint64 i = 0; i < 20; ++i)
        writes.push_back(store.write({std::nullopt, i, 0}));
    for (auto &write : writes)
        waitForTask(std::move(write));

    EXPECT_EQ(waitForTask(store.read())->pendingCount, 19);
}

TEST_F(SyncFactsStoreTest, FilesAreReadLeniently)
{
    struct Case
    {
        const char *text;
        std::optional<SyncFacts> expected;
    };
    // A count of the wrong type, such as "3" for pending_count, voids the whole record, while a
    // null or absent count reads as 0 and 3.9 is cut to 3. An unusable time costs only the time.
    const Case cases[] = {
        {R"({"last_sync_at":null,"pending_count":3.9,"conflict_count":0})",
         SyncFacts{std::nullopt, 3, 0}},
        {R"({"pending_count":"3"})", std::nullopt},
        {R"([1,2])", std::nullopt},
        {"", std::nullopt},
        {"{not json", std::nullopt},
        {R"({})", SyncFacts{std::nullopt, 0, 0}},
        {R"({"last_sync_at":"2026-03-01T08:15:00.123Z","pending_count":null,"conflict_count":2})",
         SyncFacts{kSyncedAt, 0, 2}},
        {R"({"last_sync_at":"yesterday","pending_count":1})", SyncFacts{std::nullopt, 1, 0}},
        {R"({"last_sync_at":5,"pending_count":1})", SyncFacts{std::nullopt, 1, 0}},
        // The refused count is read when present; an unreadable one counts as none.
        {R"({"pending_count":0,"conflict_count":1,"rejected_count":2})",
         SyncFacts{std::nullopt, 0, 1, 2}},
        {R"({"pending_count":0,"conflict_count":1,"rejected_count":"2"})",
         SyncFacts{std::nullopt, 0, 1, 0}},
    };
    for (const Case &c : cases) {
        putFile(c.text);
        EXPECT_EQ(waitForTask(store.read()), c.expected) << c.text;
    }
    QFile::remove(path());
    EXPECT_EQ(waitForTask(store.read()), std::nullopt) << "missing file";
}

TEST_F(SyncFactsStoreTest, ADamagedFileIsReplacedByTheNextWrite)
{
    putFile("{\"pending_count\":");
    // A leftover under the temporary name must neither block the next write nor survive it.
    QFile stale(path() + ".next");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("leftover of a write that never finished");
    stale.close();

    waitForTask(store.write({kSyncedAt, 0, 0}));

    EXPECT_EQ(waitForTask(store.read()), (SyncFacts{kSyncedAt, 0, 0}));
    EXPECT_FALSE(QFile::exists(path() + ".next"));
}

TEST_F(SyncFactsStoreTest, AWriteThatCannotHappenLeavesThePreviousFile)
{
    waitForTask(store.write({kSyncedAt, 1, 0}));
    SyncFactsStore broken([]() -> QString { throw std::runtime_error("no folder"); });
    int broadcasts = 0;
    const auto subscription = broken.watch([&](const auto &) { ++broadcasts; });

    waitForTask(broken.write({std::nullopt, 9, 9}));

    EXPECT_EQ(waitForTask(store.read()), (SyncFacts{kSyncedAt, 1, 0}));
    EXPECT_EQ(waitForTask(broken.read()), std::nullopt);
    // The listener's one call comes from its initial read; the failed write of 9 and 9 must
    // announce nothing.
    EXPECT_EQ(broadcasts, 1) << "only the failed read of the file";
}

TEST_F(SyncFactsStoreTest, AListenerGetsTheStoredValueUnlessAWrittenOneCameFirst)
{
    waitForTask(store.write({kSyncedAt, 5, 5}));

    std::vector<std::optional<SyncFacts>> quiet;
    const auto first = store.watch([&](const auto &f) { quiet.push_back(f); });
    std::vector<std::optional<SyncFacts>> busy;
    // Started but not yet waited for when the second listener subscribes, so that listener's own
    // read of the file competes with the new value.
    auto write = store.write({kSyncedAt, 6, 0});
    const auto second = store.watch([&](const auto &f) { busy.push_back(f); });
    waitForTask(std::move(write));
    waitForTask(store.read());  // lets the listeners' own reads finish

    ASSERT_FALSE(quiet.empty());
    EXPECT_EQ(quiet.front(), (SyncFacts{kSyncedAt, 5, 5}));
    ASSERT_FALSE(busy.empty());
    EXPECT_EQ(busy.back(), (SyncFacts{kSyncedAt, 6, 0}));
    for (const auto &value : busy)
        EXPECT_NE(value, (SyncFacts{kSyncedAt, 5, 5})) << "a stale value after a fresher one";
}

TEST_F(SyncFactsStoreTest, AfterDisposeWritesReachTheFileButNoListener)
{
    int seen = 0;
    const auto subscription = store.watch([&](const auto &) { ++seen; });
    waitForTask(store.read());
    // Taken after a completed read, so the listener's initial delivery is already counted and any
    // later increase would come from after dispose.
    const int beforeDispose = seen;
    store.dispose();

    waitForTask(store.write({kSyncedAt, 7, 0}));

    EXPECT_EQ(seen, beforeDispose);
    EXPECT_EQ(waitForTask(store.read())->pendingCount, 7);
}

}  // namespace
}  // namespace navira
