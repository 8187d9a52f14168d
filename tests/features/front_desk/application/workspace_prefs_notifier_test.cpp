// The workspace preferences over time: the file's value versus the user's first change, and one
// write 600 ms after the last of a run of changes, on a manual timer. The scripted store answers
// on the spot, so every step here happens synchronously.

#include "core/settings/data/support_file.h"
#include "features/front_desk/application/workspace_providers.h"
#include "foundation/time/manual_timer_source.h"
#include "support/database/temp_folder.h"
#include "support/manual_gate.h"
#include "support/task_outcome.h"

#include <QFile>

#include <gtest/gtest.h>

namespace navira {
namespace {

// Reads wait for the test; writes are recorded.
class ScriptedPrefsStore : public WorkspacePrefsStore
{
public:
    // The base class takes a folder callback; read() and write() are both overridden and do not
    // use it.
    ScriptedPrefsStore() : WorkspacePrefsStore([] { return QString(); }) {}

    // Suspends until the test opens the gate, so a test can change a preference while the read is
    // still under way.
    QCoro::Task<WorkspacePrefs> read() const override { co_return co_await *fileRead; }
    QCoro::Task<> write(WorkspacePrefs prefs) const override
    {
        // The method is const as in the base class; the list is reached through a shared_ptr,
        // whose target can still be changed here.
        written->push_back(std::move(prefs));
        co_return;
    }

    std::shared_ptr<testing::ManualGate<WorkspacePrefs>> fileRead
        = std::make_shared<testing::ManualGate<WorkspacePrefs>>();
    std::shared_ptr<std::vector<WorkspacePrefs>> written
        = std::make_shared<std::vector<WorkspacePrefs>>();
};

class WorkspacePrefsNotifierTest : public ::testing::Test
{
public:
    // Month view and roomy density differ from what the tests expect without a file, so a state
    // taken from the file can be told from the defaults.
    WorkspacePrefs fileValue() const
    {
        WorkspacePrefs prefs = WorkspacePrefs::loadedDefaults();
        prefs.viewKey = kMonthViewKey;
        prefs.density = GridDensity::roomy;
        return prefs;
    }
    void advance(int ms) { timers->advance(std::chrono::milliseconds(ms)); }
    // A read still waiting ends, so its suspended work is not left behind.
    ~WorkspacePrefsNotifierTest() override
    {
        store->fileRead->open(WorkspacePrefs::loadedDefaults());
    }

    // Declared before the timers, which are built on it, so it is still there when they go.
    ManualClock clock{Instant::fromUnixSeconds(1'770'000'000)};
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>(clock);
    std::shared_ptr<ScriptedPrefsStore> store = std::make_shared<ScriptedPrefsStore>();
};

// The arrival of the file's value is not a change by the user, so there is nothing to write back.
TEST_F(WorkspacePrefsNotifierTest, TheFilesValueReplacesTheDefaultsAndSchedulesNoSave)
{
    WorkspacePrefsNotifier prefs(store, timers);
    EXPECT_FALSE(prefs.state().loaded);
    store->fileRead->open(fileValue());
    EXPECT_EQ(prefs.state(), fileValue());
    EXPECT_FALSE(prefs.isSavePending());
}

// The change comes while the gate is still shut. The file's value is then dropped whole, not
// merged: the density stays cozy although the file says roomy and only the view was changed.
TEST_F(WorkspacePrefsNotifierTest, AChangeBeforeTheReadEndsWinsAndIsSaved600msLater)
{
    WorkspacePrefsNotifier prefs(store, timers);
    prefs.setViewKey(kWeekViewKey);
    store->fileRead->open(fileValue());
    EXPECT_EQ(prefs.state().viewKey, kWeekViewKey);
    EXPECT_EQ(prefs.state().density, GridDensity::cozy) << "the file's value was dropped";

    // 599 ms after the change is 1 ms short of the delay; the next step reaches 600.
    advance(599);
    EXPECT_TRUE(store->written->empty());
    advance(1);
    ASSERT_EQ(store->written->size(), 1u);
    EXPECT_EQ(store->written->front().viewKey, kWeekViewKey);
}

TEST_F(WorkspacePrefsNotifierTest, TenPressesWriteOnce600msAfterTheLastWithTheFinalValue)
{
    WorkspacePrefsNotifier prefs(store, timers);
    GridDensity density = GridDensity::cozy;
    // Each press starts the 600 ms wait anew. The loop ends 100 ms after the tenth press, so 499
    // more make 599 and the last 1 makes 600. A wait counted from the first press would have run
    // out inside the loop, after the sixth step.
    for (int press = 0; press < 10; ++press) {
        density = nextGridDensity(density);
        prefs.setDensity(density);
        advance(100);
    }
    EXPECT_TRUE(store->written->empty());
    advance(499);
    EXPECT_TRUE(store->written->empty());
    advance(1);
    ASSERT_EQ(store->written->size(), 1u);
    EXPECT_EQ(store->written->front().density, density);
}

// A setter must compare before it schedules. A key that is no view and the key already set are
// both ignored, and neither counts as the user's first change, so `loaded` stays false.
TEST_F(WorkspacePrefsNotifierTest, SettersThatChangeNothingScheduleNoSave)
{
    WorkspacePrefsNotifier prefs(store, timers);
    prefs.setViewKey(QStringLiteral("year"));
    prefs.setViewKey(kDayViewKey);
    EXPECT_FALSE(prefs.isSavePending());
    EXPECT_FALSE(prefs.state().loaded);

    FrontDeskFilters filters;
    filters.statuses = {QStringLiteral("NO_SHOW"), QStringLiteral("COMPLETED")};
    prefs.setFilters(filters);
    advance(600);
    // The same two statuses in the other order are no change, so the one write from the first call
    // stays the only one.
    filters.statuses = {QStringLiteral("COMPLETED"), QStringLiteral("NO_SHOW")};
    prefs.setFilters(filters);
    EXPECT_FALSE(prefs.isSavePending());
    EXPECT_EQ(store->written->size(), 1u);
}

TEST(WorkspacePrefsStoreTest, TheFileIsReplacedWholeAndAnUnreadableOneReadsAsTheDefaults)
{
    testing::TempFolder folder;
    const WorkspacePrefsStore store([path = folder.path()] { return path; });
    // The folder has no file yet; that reads as the defaults and is not an error.
    EXPECT_EQ(testing::waitForTask(store.read()), WorkspacePrefs::loadedDefaults());

    WorkspacePrefs prefs = WorkspacePrefs::loadedDefaults();
    prefs.therapistOrder = {QStringLiteral("t-9")};
    testing::waitForTask(store.write(prefs));
    EXPECT_EQ(testing::waitForTask(store.read()), prefs);

    for (const QByteArray &damaged :
         {QByteArray("  \n"), QByteArray("{not json"), QByteArray("\xff\xfe")}) {
        // The three cases are blank text, broken JSON and bytes that are not valid UTF-8. Each
        // overwrites the file in place, so the defaults must come back although a readable file
        // was there before.
        QFile file(store.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        // Closing flushes the buffered bytes, so the store reads the damaged content.
        file.close();
        EXPECT_EQ(testing::waitForTask(store.read()), WorkspacePrefs::loadedDefaults());
    }

    // A folder that cannot be made: the write fails without touching anything, and says so.
    const WorkspacePrefsStore blocked(
        [path = store.filePath()] { return path + QStringLiteral("/x"); });
    // The path runs through the store's own file, and no folder can be made below a regular file.
    EXPECT_THROW(testing::waitForTask(blocked.write(prefs)), DeskSupportFileException);
}

}  // namespace
}  // namespace navira
