// The shell's sync chip on the composed desk against the fake clinic: it counts what waits before
// it says so, a refused action keeps it from reading synced, and it reads online again soon
// after the server answers again, after a dropped call or an unlock, without
// «همگام‌سازی».
#include "app/composed_desk_fixture.h"
#include "core/settings/application/desk_settings_providers.h"
#include "features/auth/presentation/lock_screen_texts.h"
#include "features/shell/domain/sync_status_texts.h"
#include "features/shell/presentation/desktop_shell.h"
#include "features/shell/presentation/shell_status.h"
#include "features/shell/shell_texts.h"

#include <QLabel>
#include <QScopeGuard>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace navira::app {
namespace {

// Holds the desk's pulls on the server's thread, past the first few, until opened again: a run
// waits there in the middle, as it does on a slow server, and what the chip reads then is what
// the receptionist sees for the whole run.
class PullGate
{
public:
    void shut(int letThrough)
    {
        const std::lock_guard lock(m_mutex);
        m_shut = true;
        m_letThrough = letThrough;
        m_held = 0;
    }
    void open()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_shut = false;
        }
        m_changed.notify_all();
    }
    int held() const
    {
        const std::lock_guard lock(m_mutex);
        return m_held;
    }
    void pass(const test::RecordedRequest &request)
    {
        if (request.path != "/v1" + wire::kOfflineDeltaPath.toStdString())
            return;
        std::unique_lock lock(m_mutex);
        if (!m_shut)
            return;
        if (m_letThrough > 0) {
            --m_letThrough;
            return;
        }
        ++m_held;
        m_changed.wait(lock, [&] { return !m_shut; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_shut = false;
    int m_letThrough = 0;
    int m_held = 0;
};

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

    // A check-in the server refuses, sent and answered: it waits for review. `action` is its
    // client action id.
    void leaveARefusedAction(QString &action)
    {
        m_clinic->rejectActionsOfType("CheckInAppointment");
        const QString checkedIn = checkInAnAppointment();
        ASSERT_FALSE(checkedIn.isEmpty()) << "the demo day has a waiting appointment";
        action = queuedActionId("CheckInAppointment");
        ASSERT_FALSE(action.isEmpty());
        ASSERT_TRUE(sendNow());
        ASSERT_TRUE(reaches([&] {
            return m_clinic->actionVerdict(action.toStdString()) && !syncRunning()
                   && sync().rejectedCount == 1 && sync().pendingCount == 0;
        })) << where();
        m_clinic->rejectActionsOfType("");
    }
    // A run started from the chip's button, held at the server past the first `letThrough`
    // pulls: what the chip reads while it waits there (once it shows the run's state), then the
    // run let go to its end.
    // `beforeTheRun` runs once the gate is shut, just before the click that starts the run.
    std::string chipWhileARunWaits(PullGate &gate,
                                   int letThrough,
                                   const std::function<void()> &beforeTheRun = {})
    {
        gate.shut(letThrough);
        if (beforeTheRun)
            beforeTheRun();
        QTest::mouseClick(chip()->syncButton(), Qt::LeftButton);
        const bool held = waitFor(
            [&] { return gate.held() > 0 && chip()->label() == syncStatusLabel(sync()); });
        // A run that never came to the gate proves nothing of what the chip reads during one.
        EXPECT_TRUE(held) << "no run waited at the gate: " << chipLabel();
        const std::string read = chipLabel();
        gate.open();
        EXPECT_TRUE(reaches([&] { return !syncRunning(); }));
        return read;
    }
    bool chipNamesTheReview() const
    {
        return chip() && chip()->label().endsWith(shell_texts::kNeedsReviewSuffix);
    }

    // A waiting appointment of today's grid checked in from its panel: its id, none when the
    // grid has no such appointment.
    QString checkInAnAppointment()
    {
        for (const FrontDeskDayGrid::Block &block : gridBlocks()) {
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

    QString action;
    leaveARefusedAction(action);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(m_clinic->actionVerdict(action.toStdString())->value("status", std::string()),
              "rejected_validation");
    EXPECT_FALSE(labels.contains(nothingWaits)) << labels.join(u'|').toStdString();
    EXPECT_NE(sync().state, DeskSyncState::synced);
    EXPECT_TRUE(reaches([&] { return chipNamesTheReview(); })) << chipLabel();
}

// A refused action waits for review: every kind of run shows it the whole time, never
// «آنلاین — همگام» — a run after a failed one, a run that meets the server again in its middle
// and a run that starts long after the last good sync; so does the lock page.
TEST_F(DeskSyncChipTest, NoRunReadsSyncedWhileARefusedActionWaits)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    // Long runs of desk time below must not lock the desk.
    DeskSettings settings = container().read(deskSettingsProvider);
    settings.lockTimeoutMinutes = 120;
    testing::waitForTask(container().notifier(deskSettingsProvider).update(settings));
    QString refused;
    leaveARefusedAction(refused);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(reaches([&] { return chipNamesTheReview(); })) << chipLabel();
    PullGate gate;
    m_clinic->setRequestGate([&](const test::RecordedRequest &request) { gate.pass(request); });
    const auto letGo = qScopeGuard([&] {
        gate.open();
        m_clinic->setRequestGate({});
        m_clinic->setAnswerRewrite({});
    });
    QStringList labels;
    const state::Subscription watch = container().listen(
        syncControllerProvider,
        [&](const SyncSnapshot &snapshot) { labels << syncStatusLabel(snapshot); });
    const std::string delta = "/v1" + wire::kOfflineDeltaPath.toStdString();

    {
        SCOPED_TRACE("after a failed run");
        m_clinic->setAnswerRewrite(
            [&](const test::RecordedRequest &request, test::CannedReply &reply) {
                if (request.path == delta)
                    reply = test::CannedReply::apiError(500, "INTERNAL_ERROR", "down for a moment");
            });
        QTest::mouseClick(chip()->syncButton(), Qt::LeftButton);
        ASSERT_TRUE(reaches([&] {
            return sync().state == DeskSyncState::failed && !syncRunning();
        })) << chipLabel();
        m_clinic->setAnswerRewrite({});
        EXPECT_TRUE(QString::fromStdString(chipWhileARunWaits(gate, 0))
                        .endsWith(shell_texts::kNeedsReviewSuffix))
            << chipLabel();
        EXPECT_TRUE(reaches([&] { return chipNamesTheReview(); })) << chipLabel();
    }
    {
        SCOPED_TRACE("meeting the server again in the middle of a run");
        // The server stays out of reach until the run below starts: any request of the desk that
        // reached it earlier would start a run of its own, and the click would join that one.
        std::atomic<bool> unreachable = true;
        m_clinic->setAnswerRewrite([&](const test::RecordedRequest &, test::CannedReply &reply) {
            if (unreachable)
                reply.dropConnection = true;
        });
        QTest::mouseClick(chip()->syncButton(), Qt::LeftButton);
        ASSERT_TRUE(reaches([&] { return chipSaysOffline() && !syncRunning(); })) << chipLabel();
        // Two changes on the server, one per page: the first page answers, the second waits.
        m_clinic->setDeltaPageLimit(1);
        // Two notes of the desk's own location: another location's changes never reach it.
        std::vector<nlohmann::ordered_json> notes;
        for (const auto &note : m_clinic->records("day_notes"))
            if (note.value("location_id", std::string()) == m_clinic->locationId(0))
                notes.push_back(note);
        ASSERT_GE(notes.size(), 2u);
        m_clinic->injectUpsert("day_notes", notes[0]);
        m_clinic->injectUpsert("day_notes", notes[1]);
        EXPECT_TRUE(
            QString::fromStdString(chipWhileARunWaits(gate, 1, [&] { unreachable = false; }))
                .endsWith(shell_texts::kNeedsReviewSuffix))
            << chipLabel();
        m_clinic->setAnswerRewrite({});
        EXPECT_TRUE(reaches([&] { return chipNamesTheReview(); })) << chipLabel();
        m_clinic->setDeltaPageLimit(std::int64_t(1) << 30);
    }
    {
        SCOPED_TRACE("more than fifteen minutes after the last good sync");
        ASSERT_TRUE(reaches([&] { return !syncRunning(); }));
        m_clock.advance(std::chrono::minutes(16));
        EXPECT_TRUE(QString::fromStdString(chipWhileARunWaits(gate, 0))
                        .endsWith(shell_texts::kNeedsReviewSuffix))
            << chipLabel();
        EXPECT_TRUE(reaches([&] { return chipNamesTheReview(); })) << chipLabel();
    }
    EXPECT_FALSE(labels.contains(shell_texts::kSyncSynced)) << labels.join(u'|').toStdString();

    // The lock page names what waits too.
    root().lockAndRoute();
    ASSERT_TRUE(reaches([&] { return phaseIs(LockPhase::pinForExistingSetup); }));
    const auto *line = m_view->findChild<QLabel *>(QStringLiteral("lockSyncText"));
    ASSERT_TRUE(line);
    EXPECT_TRUE(reaches([&] {
        return line->isVisible()
               && line->text()
                      == QStringLiteral("۱") + QString::fromUtf8(lock_texts::kNeedsReviewSuffix);
    })) << line->text().toStdString();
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

// Locked, then unlocked by PIN with the server answering: from the lock to the unlock's run
// ending, neither the controller nor the chip ever says «آفلاین» (the unlock's download pauses
// sync; a pause is not a failure).
TEST_F(DeskSyncChipTest, AnUnlockWithTheServerUpNeverReadsOffline)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(reaches([&] { return chipSaysOnline() && !syncRunning(); }));
    std::vector<DeskSyncState> states;
    const state::Subscription watching
        = container().notifier(syncControllerProvider).listen([&](const SyncSnapshot &s) {
              states.push_back(s.state);
          });
    std::vector<std::string> labels;
    const auto readChip = [&] {
        if (chip() && (labels.empty() || labels.back() != chipLabel()))
            labels.push_back(chipLabel());
    };

    root().lockAndRoute();
    ASSERT_TRUE(reaches(
        [&] { return phaseIs(LockPhase::pinForExistingSetup) && focusIsIn("lockPinInput"); }));
    type(QString::fromLatin1(kPin));
    ASSERT_TRUE(reaches([&] {
        readChip();
        return !root().lockState().isLocked && chipSaysOnline() && !syncRunning();
    })) << chipLabel();

    EXPECT_EQ(std::count(states.begin(), states.end(), DeskSyncState::offline), 0);
    for (const std::string &label : labels)
        EXPECT_FALSE(QString::fromStdString(label).startsWith(shell_texts::kSyncOffline)) << label;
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
