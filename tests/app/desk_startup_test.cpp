/*
 * Runs the desk's start-up in-process and checks what it leaves under a bare widget: either the
 * already-running screen, or a desk whose root view opens on the lock screen. The fixture builds a
 * temporary support folder, faked platform channels and a first-frame gate, and hands them to
 * startDesk() in one context. What a start should find, such as a held lock, session records or a
 * facts file, has to be in place before that call. The root view comes later, so tests turn the
 * event loop until it exists, then look at the screen, the gate and the fakes.
 */
#include "app/desk_startup.h"
#include "app/already_running_view.h"
#include "app/desk_root_view.h"
#include "core/config/secret_store.h"
#include "core/desktop/single_instance_guard.h"
#include "core/session/session_record_store.h"
#include "core/sync_engine/sync_facts_store.h"
#include "core/theme/app_theme.h"
#include "engine/application_entry.h"
#include "engine/first_frame_gate.h"
#include "support/hang_limit.h"
#include "support/platform/platform_fakes.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace navira::app {
namespace {

// Start-up against a support folder of its own, with the plug-ins faked.
class DeskStartupTest : public ::testing::Test
{
protected:
    // Members are initialised before this body runs, so m_home already has its folder here. The
    // folder made below also brings the support folder itself into being, which tests that write
    // files straight into it rely on.
    DeskStartupTest()
    {
        // Must come before writableLocation(): the path is worked out from this variable at the
        // call, and asking first would give the user's real data folder.
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        m_support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // Print jobs of an earlier run.
        QDir().mkpath(m_support + QStringLiteral("/print_jobs/old"));
        QFile job(m_support + QStringLiteral("/print_jobs/old/page.html"));
        job.open(QIODevice::WriteOnly);
        job.write("<html></html>");
    }
    // The body runs before any member is destroyed, so whatever start-up put under the view goes
    // while the channels, the fakes and the temporary folder still exist.
    ~DeskStartupTest() override { delete m_view; }

    // Turns the event loop, waiting for each next event (the settings file is read on a worker
    // thread), until `done`.
    template<typename Done>
    void runUntil(Done done)
    {
        // `done` is asked before each turn, so a condition that already holds processes no events.
        // Running out of turns is not reported; callers assert the condition again afterwards.
        for (int turn = 0; turn < 10000 && !done(); ++turn)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    QTemporaryDir m_home;
    QString m_support;
    platform::PlatformChannels m_channels;
    platform::testing::PlatformFakes m_fakes{m_channels};
    QWidget *m_view = new QWidget;
    std::shared_ptr<engine::FirstFrameGate> m_firstFrame
        = std::make_shared<engine::FirstFrameGate>();
    // Declared last because members are initialised in declaration order and this one takes the
    // view, the channels and the gate. The test keeps its own share of the gate, to ask later
    // whether it is held.
    engine::ApplicationContext m_context{{}, m_view, m_channels, m_firstFrame};
};

// In its own process (each test runs alone): the instance lock is process-wide.
TEST_F(DeskStartupTest, SecondInstanceShowsOnlyTheAlreadyRunningScreen)
{
    QProcess holder;
    holder.start(QStringLiteral(NAVIRA_DESK_LOCK_HOLDER), {singleInstanceLockPath(m_support)});
    // The holder's line is awaited before the desk starts; otherwise the two would race for the
    // lock and this process could win it.
    holder.waitForReadyRead(navira::testing::kHangLimitMs);
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("held"));

    // The platform's bare look, whatever an earlier test of this process installed.
    QApplication::setPalette(QPalette(Qt::magenta));
    startDesk(m_context);
    EXPECT_NE(m_view->findChild<AlreadyRunningView *>(), nullptr);
    // Drawn in the desk's colours and letters, not the platform's bare ones.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              AppTheme::palette(AppTheme::light()).color(QPalette::Window));
    EXPECT_EQ(QApplication::font().family(), AppTheme::light().bodyMedium.font().family());
    EXPECT_EQ(m_view->findChild<DeskApplication *>(), nullptr);
    EXPECT_FALSE(m_firstFrame->isHeld());
    // Gives queued work a turn first, so the absences checked below are not merely due to the loop
    // never having run.
    QCoreApplication::processEvents();
    // Nothing started: no window binding, no print-job clean-up, no settings file.
    EXPECT_TRUE(m_fakes.windowManager.calls().empty());
    EXPECT_TRUE(QFile::exists(m_support + QStringLiteral("/print_jobs/old/page.html")));
    EXPECT_FALSE(QFile::exists(m_support + QStringLiteral("/desk_settings_v1.json")));

    // Ends the holder's standard input, then waits for it to exit, since destroying a QProcess
    // that still runs kills it.
    holder.closeWriteChannel();
    holder.waitForFinished(navira::testing::kHangLimitMs);
}

TEST_F(DeskStartupTest, FirstInstanceClearsPrintJobsBindsTheWindowAndStartsLocked)
{
    // No event is processed between this call and the checks up to the held gate, so they cover
    // what startDesk() does before it returns.
    startDesk(m_context);
    auto *desk = m_view->findChild<DeskApplication *>();
    ASSERT_NE(desk, nullptr);
    EXPECT_TRUE(SingleInstanceGuard::instance().isHeld());
    EXPECT_TRUE(QFile::exists(singleInstanceLockPath(m_support)));
    EXPECT_FALSE(QFile::exists(m_support + QStringLiteral("/print_jobs/old/page.html")));
    // The window is first painted with the root view in it.
    EXPECT_TRUE(m_firstFrame->isHeld());

    runUntil([&] { return desk->root() != nullptr; });
    ASSERT_NE(desk->root(), nullptr);
    EXPECT_FALSE(m_firstFrame->isHeld());
    EXPECT_EQ(desk->root()->router().currentLocation().path(), QStringLiteral("/lock"));
    EXPECT_NE(desk->root()->lockScreen(), nullptr);
    EXPECT_TRUE(desk->root()->lockState().isLocked);
    EXPECT_TRUE(m_fakes.windowManager.visible);
}

// One row of the table below: what is stored before the start, and what the first lock screen must
// then show. `revoked` serves as both input and expected state.
struct StoredRecordsCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits.
    const char *name;
    bool setup;
    bool revoked;
    LockPhase phase;
    // Object name of a widget looked up under the lock screen.
    const char *pane;
};

class DeskStartupPaneTest :
    public DeskStartupTest,
    public ::testing::WithParamInterface<StoredRecordsCase>
{};

// The first lock screen is drawn in the state the start-up decision reached on the stored
// records, not in a loading state it would leave at once.
TEST_P(DeskStartupPaneTest, FirstLockScreenShowsThePaneOfTheStoredRecords)
{
    const StoredRecordsCase &c = GetParam();
    // Built on the same channels the context is given, so the desk started below finds these
    // records.
    SessionRecordStore records(createSecretStore(m_channels));
    if (c.setup) {
        navira::testing::waitForTask(
            records.writeSetup(WorkstationSetup{QStringLiteral("clinic-1"),
                                                QStringLiteral("Ava"),
                                                QStringLiteral("location-1"),
                                                QStringLiteral("North"),
                                                QStringLiteral("salt.hash"),
                                                QStringLiteral("user-1")}));
    }
    if (c.revoked)
        navira::testing::waitForTask(records.setFlag(SessionRecordStore::Flag::DeviceRevoked));

    startDesk(m_context);
    auto *desk = m_view->findChild<DeskApplication *>();
    ASSERT_NE(desk, nullptr);
    // Stops at the first turn that leaves a root view, and no event is processed after it. A
    // screen that began in a loading state would therefore be caught in it.
    runUntil([&] { return desk->root() != nullptr; });
    ASSERT_NE(desk->root(), nullptr);
    LockScreen *screen = desk->root()->lockScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->state().phase, c.phase);
    EXPECT_EQ(screen->state().deviceRevoked, c.revoked);
    EXPECT_NE(screen->findChild<QWidget *>(QString::fromLatin1(c.pane)), nullptr);
}

// The Revoked row shows which record wins: its set-up is stored just as in SetUp, which asks for
// the PIN, yet the revoked flag sends it to online login with a notice.
INSTANTIATE_TEST_SUITE_P(
    Records,
    DeskStartupPaneTest,
    ::testing::Values(
        StoredRecordsCase{"NewWorkstation", false, false, LockPhase::onlineLogin, "lockIdentifier"},
        StoredRecordsCase{"SetUp", true, false, LockPhase::pinForExistingSetup, "lockPinInput"},
        StoredRecordsCase{"Revoked", true, true, LockPhase::onlineLogin, "lockRevokedNotice"}),
    [](const auto &info) { return std::string(info.param.name); });

// The brand pane of a set-up workstation tells from the facts file how its sync stood.
TEST_F(DeskStartupTest, TheLockScreenShowsTheStoredSyncFacts)
{
    SessionRecordStore records(createSecretStore(m_channels));
    navira::testing::waitForTask(records.writeSetup(WorkstationSetup{QStringLiteral("clinic-1"),
                                                                     QStringLiteral("Ava"),
                                                                     QStringLiteral("location-1"),
                                                                     QStringLiteral("North"),
                                                                     QStringLiteral("salt.hash"),
                                                                     QStringLiteral("user-1")}));
    QFile facts(m_support + QLatin1Char('/') + QLatin1String(SyncFactsStore::kFileName));
    ASSERT_TRUE(facts.open(QIODevice::WriteOnly));
    facts.write(SyncFactsStore::encode(SyncFacts{std::nullopt, 3, 0}));
    // Flushes the facts to disk before the desk starts reading them.
    facts.close();

    startDesk(m_context);
    auto *desk = m_view->findChild<DeskApplication *>();
    ASSERT_NE(desk, nullptr);
    // Looks everything up afresh on each call, as the root, its screen and the line may appear at
    // different moments. isHidden() asks about the line's own flag, not whether its window is on
    // screen.
    const auto syncLine = [&]() -> QWidget * {
        LockScreen *screen = desk->root() ? desk->root()->lockScreen() : nullptr;
        QWidget *line
            = screen ? screen->findChild<QWidget *>(QStringLiteral("lockSyncLine")) : nullptr;
        return line && !line->isHidden() ? line : nullptr;
    };
    // The file is read on a worker thread; a facts line that never shows must fail, not hang.
    QTimer wake;
    // Wakes the waiting loop every 50 ms so the deadline is looked at even when no other event
    // comes.
    wake.start(50);
    const QDeadlineTimer deadline(std::chrono::seconds(20));
    while (!syncLine() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_NE(syncLine(), nullptr);
    QStringList texts;
    for (const QLabel *label : syncLine()->findChildren<QLabel *>())
        texts << label->text();
    // The 3 stored above must appear as a Persian digit. The space after it keeps a number such as
    // ۳۰ from matching.
    EXPECT_TRUE(texts.join(QLatin1Char(' ')).contains(QStringLiteral("۳ ")))
        << texts.join(QLatin1Char('|')).toStdString();
}

TEST_F(DeskStartupTest, FailingWindowServicesStillReachTheRootView)
{
    // Set before the start, so even the first window call fails.
    m_fakes.windowManager.failAllCalls("window_unavailable");
    startDesk(m_context);
    auto *desk = m_view->findChild<DeskApplication *>();
    ASSERT_NE(desk, nullptr);
    runUntil([&] { return desk->root() != nullptr; });
    ASSERT_NE(desk->root(), nullptr);
    EXPECT_NE(desk->root()->lockScreen(), nullptr);
    EXPECT_FALSE(m_firstFrame->isHeld());
}

TEST_F(DeskStartupTest, AStartThatFailsAfterTakingTheFirstFrameLetsItGo)
{
    DeskStartOptions options;
    options.overrideProviders = [this](state::ProviderContainer &) {
        // Proves the gate was taken before the throw; without this, finding it free afterwards
        // could just mean it was never held.
        EXPECT_TRUE(m_firstFrame->isHeld());
        throw std::runtime_error("set-up failed");
    };
    EXPECT_THROW(startDesk(m_context, options), std::runtime_error);
    EXPECT_FALSE(m_firstFrame->isHeld());
    // The failed start must also leave no half-built desk under the view.
    EXPECT_EQ(m_view->findChild<DeskApplication *>(), nullptr);
}

}  // namespace
}  // namespace navira::app
