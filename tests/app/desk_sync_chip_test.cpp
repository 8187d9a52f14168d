// The shell's sync chip on the composed desk against the fake clinic: it counts what waits before
// it says so, a refused action keeps it from reading synced, and it reads online again soon
// after the server answers again, after a dropped call or an unlock, without
// «همگام‌سازی».
#include "app/composed_desk_fixture.h"
#include "features/shell/domain/sync_status_texts.h"
#include "features/shell/presentation/desktop_shell.h"
#include "features/shell/presentation/shell_status.h"
#include "features/shell/shell_texts.h"

#include <atomic>

namespace navira::app {
namespace {

class DeskSyncChipTest : public ComposedDeskTest
{
protected:
    SyncStatusStrip *chip() const
    {
        auto *shell = m_view->findChild<DesktopShell *>();
        return shell ? shell->syncStrip() : nullptr;
    }
    // What the chip reads; empty while no shell shows it.
    std::string chipLabel() const { return chip() ? chip()->label().toStdString() : std::string(); }
    bool chipSaysOnline() const
    {
        return chip() && chip()->label().startsWith(shell_texts::kSyncOnlinePrefix);
    }
    bool chipSaysOffline() const
    {
        return chip() && chip()->label().startsWith(shell_texts::kSyncOffline);
    }

    // A waiting appointment of today's grid checked in from its panel: its id, none when the
    // grid has no such appointment.
    QString checkInAnAppointment()
    {
        for (const FrontDeskDayGrid::Block &block : frontDesk()->dayGrid()->blocks()) {
            const AppointmentDemo &a = block.appointment;
            if (!waitingAndSynced(a))
                continue;
            AppointmentSlideoverBody *panel = openPanelByClick(block);
            if (!panel || !waitFor([&] {
                    return panel->commandButton(AppointmentCommand::checkIn) != nullptr;
                }))
                continue;
            QTest::mouseClick(panel->commandButton(AppointmentCommand::checkIn), Qt::LeftButton);
            return a.id;
        }
        return {};
    }

    // Desk time moves on a second at a time, the desk's timers firing on the way, until `done`
    // or `limit` has passed.
    bool withinDeskTime(std::chrono::seconds limit, const std::function<bool()> &done)
    {
        for (std::chrono::seconds passed{0}; passed <= limit; ++passed) {
            if (waitFor([&] { return done() || !syncRunning(); }) && done())
                return true;
            m_clock.advance(std::chrono::seconds(1));
        }
        return waitFor([&] { return done() || !syncRunning(); }) && done();
    }
};

// An action sent: the chip never says that nothing waits while it does, and a refused action
// keeps it from reading synced; it names what needs review instead.
TEST_F(DeskSyncChipTest, TheChipCountsWhatWaitsAndNeverReadsSyncedOverARefusal)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    QStringList labels;
    const state::Subscription watch = container().listen(
        syncControllerProvider,
        [&](const SyncSnapshot &snapshot) { labels << syncStatusLabel(snapshot); });
    const QString nothingWaits
        = shell_texts::kSyncOnlinePrefix + QStringLiteral("۰") + shell_texts::kSyncPendingSuffix;

    m_clinic->rejectActionsOfType("CheckInAppointment");
    const QString checkedIn = checkInAnAppointment();
    ASSERT_FALSE(checkedIn.isEmpty()) << "the demo day has a waiting appointment";
    const QString action = queuedActionId("CheckInAppointment");
    ASSERT_FALSE(action.isEmpty());
    ASSERT_TRUE(sendNow());
    ASSERT_TRUE(reaches([&] {
        return m_clinic->actionVerdict(action.toStdString()) && syncedAndIdle() && !syncRunning()
               && sync().pendingCount == 0;
    })) << where();
    EXPECT_EQ(m_clinic->actionVerdict(action.toStdString())->value("status", std::string()),
              "rejected_validation");
    EXPECT_FALSE(labels.contains(nothingWaits)) << labels.join(u'|').toStdString();
    EXPECT_NE(sync().state, DeskSyncState::synced);
    EXPECT_TRUE(reaches([&] {
        return chip() && chip()->label().endsWith(shell_texts::kNeedsReviewSuffix);
    })) << (chip() ? chip()->label().toStdString() : std::string());
    m_clinic->rejectActionsOfType("");
}

// A dropped pull ends a run offline; the server answers the next one, which comes soon by
// itself.
TEST_F(DeskSyncChipTest, AfterADroppedCallTheChipIsOnlineSoonWithoutAsking)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(reaches([&] { return chipSaysOnline(); }));
    // The server stops answering the pulls until the desk reads offline.
    std::atomic<bool> failing{true};
    m_clinic->setAnswerRewrite([&](const test::RecordedRequest &request, test::CannedReply &reply) {
        if (failing && request.path == "/v1" + wire::kOfflineDeltaPath.toStdString())
            reply.dropConnection = true;
    });
    testing::waitForTask(container().notifier(syncControllerProvider).syncNow());
    ASSERT_TRUE(reaches([&] { return chipSaysOffline() && !syncRunning(); }));
    // It answers again: the next run comes soon by itself.
    failing = false;
    EXPECT_TRUE(withinDeskTime(std::chrono::seconds(20), [&] { return chipSaysOnline(); }))
        << chip()->label().toStdString();
    m_clinic->setAnswerRewrite({});
}

// Locked, then unlocked by PIN while the server does not answer (unreachable, or answering 503
// for maintenance): the unlock's download fails and the chip reads offline. The server answers
// again: the unlock's own next try reaches it, and the chip leaves «آفلاین» with nothing
// pressed. Desk time runs on while the desk waits, so a try timed on it comes.
TEST_F(DeskSyncChipTest, AfterAnUnlockWhileTheServerWasDownTheChipIsOnlineSoonWithoutAsking)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    struct Outage
    {
        const char *name;
        std::function<void(test::CannedReply &)> answer;
    };
    const std::vector<Outage> outages{
        {"unreachable",
         [](test::CannedReply &reply) {
             reply.dropConnection = true;
         }},
        {"503",
         [](test::CannedReply &reply) {
             reply = test::CannedReply::apiError(503, "SERVICE_UNAVAILABLE", "maintenance");
         }},
    };
    const std::string download = "/v1" + wire::kOfflineBootstrapPath.toStdString();
    for (const Outage &outage : outages) {
        SCOPED_TRACE(outage.name);
        ASSERT_TRUE(reaches([&] { return chipSaysOnline() && !syncRunning(); }));
        std::atomic<bool> down{true};
        std::atomic<int> answeredDownloads{0};
        m_clinic->setAnswerRewrite(
            [&](const test::RecordedRequest &request, test::CannedReply &reply) {
                if (down)
                    outage.answer(reply);
                else if (request.path == download)
                    ++answeredDownloads;
            });
        root().lockAndRoute();
        ASSERT_TRUE(reaches(
            [&] { return phaseIs(LockPhase::pinForExistingSetup) && focusIsIn("lockPinInput"); }));
        type(QString::fromLatin1(kPin));
        ASSERT_TRUE(reaches([&] { return !root().lockState().isLocked && chip(); }));
        ASSERT_TRUE(reaches([&] { return !chipSaysOnline() && !syncRunning(); })) << chipLabel();
        // The server answers again; nobody presses anything. The next download it answers is
        // the unlock's next try, and the chip reads online once that try has run.
        down = false;
        ASSERT_TRUE(reaches([&] {
            m_clock.advance(std::chrono::seconds(1));
            return answeredDownloads > 0 || chipSaysOnline();
        })) << chipLabel();
        EXPECT_TRUE(reaches([&] { return chipSaysOnline(); })) << chipLabel();
        m_clinic->setAnswerRewrite({});
    }
}

}  // namespace
}  // namespace navira::app
