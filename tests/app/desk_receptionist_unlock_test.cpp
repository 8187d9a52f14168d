// The receptionist's unlock on the composed desk against the fake clinic: the desk lands on the
// front desk, as the administrator's does, once the person's grants are known.
#include "app/composed_desk_fixture.h"
#include "core/db/money_to_return.h"
#include "core/l10n/money_format.h"
#include "core/navigation/desk_routes.h"
#include "core/network/wire_protocol.h"
#include "core/session/session_providers.h"
#include "features/auth/application/desktop_startup_sync_coordinator.h"
#include "features/auth/presentation/lock_screen.h"
#include "features/auth/presentation/lock_screen_texts.h"
#include "features/schedule/presentation/take_payment_panel.h"
#include "support/fake_clinic_server/request_latch.h"

#include <QLabel>
#include <QScopeGuard>

namespace navira::app {
namespace {

class DeskReceptionistUnlockTest : public ComposedDeskTest
{
protected:
    // From now on, each page the router shows goes into `m_visited`, once in a row.
    void followRoutes()
    {
        QObject::connect(&root().router(), &router::Router::locationChanged, &m_routeScope, [this] {
            if (m_visited.isEmpty() || m_visited.last() != path())
                m_visited << path();
        });
    }

    // The receptionist at the desk takes cash for an unpaid visit while the link is down; the
    // administrator then edits her role on the server, and the link comes back. The payment's
    // client action and the amount, once the run that met the change has wiped the desk and asks
    // for an online sign-in; none when it did not come to that.
    std::optional<std::pair<QString, qint64>> cashTakenOfflineThenRoleChanged()
    {
        signInToTodaysFrontDesk();
        if (::testing::Test::HasFatalFailure()) {
            ADD_FAILURE() << "step 1: " << where();
            return std::nullopt;
        }
        root().lockAndRoute();
        if (!unlockAsReceptionist()) {
            ADD_FAILURE() << "step 2: " << where();
            return std::nullopt;
        }
        if (!reaches([&] {
                return syncedAndIdle() && !syncRunning() && frontDesk() && frontDesk()->isVisible();
            })) {
            ADD_FAILURE() << "step 3: " << where();
            return std::nullopt;
        }
        std::optional<UnpaidBlock> unpaid;
        if (!reaches([&] { return (unpaid = unpaidBlock()).has_value(); })) {
            ADD_FAILURE() << "step 4: " << where();
            return std::nullopt;
        }
        const QString action = takeCashOffline(*unpaid);
        if (action.isEmpty()) {
            ADD_FAILURE() << "steps 5 and 6: " << where();
            return std::nullopt;
        }
        m_clinic->changeScope(receptionistId().toStdString());
        m_fakes.connectivity.changeKinds({"ethernet"});
        if (!reaches(
                [&] { return phaseIs(LockPhase::onlineLogin) && !root().lockState().isBusy; })) {
            ADD_FAILURE() << "step 7: " << where();
            return std::nullopt;
        }
        if (!reaches([&] { return mirrorCount("sync_outbox") == 0; })) {
            ADD_FAILURE() << "step 8: " << where();
            return std::nullopt;
        }
        return std::pair{action, unpaid->due};
    }

    // The lock page's note of what the wipe took, or null when it shows none.
    const LockWipeNotice *shownWipeNotice() const
    {
        const LockScreen *lock = root().lockScreen();
        const LockWipeNotice *notice = lock ? lock->wipeNotice() : nullptr;
        return notice && notice->isVisible() ? notice : nullptr;
    }

    QStringList m_visited;
    QObject m_routeScope;
};

// The workstation set up by the administrator; the receptionist signs in from the lock screen,
// again after each lock. Her grants are captured anew by the download that follows each unlock
// (for a moment they are not valid): the desk ends on the front desk every time, never left on
// «تنظیمات».
TEST_F(DeskReceptionistUnlockTest, TheReceptionistLandsOnTheFrontDeskAfterEveryUnlock)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    for (int unlock = 0; unlock < 3; ++unlock) {
        SCOPED_TRACE(unlock);
        const std::size_t downloads = requestsTo(wire::kOfflineBootstrapPath);
        root().lockAndRoute();
        ASSERT_TRUE(unlockAsReceptionist());
        // The download after the unlock has run, and her grants are in force.
        ASSERT_TRUE(reaches([&] {
            const ActiveDeskActor &acting = container().read(activeDeskActorProvider);
            return requestsTo(wire::kOfflineBootstrapPath) > downloads && syncedAndIdle()
                   && !syncRunning() && acting.actor && acting.actor->grantsValid
                   && acting.actor->userId == receptionistId();
        }));
        EXPECT_TRUE(reaches([&] {
            return path() == QLatin1String(desk_paths::kFrontDesk) && frontDesk()
                   && frontDesk()->isVisible();
        })) << "left on "
            << path().toStdString();
    }
}

// Each unlock routes once, when her grants are known: from the lock screen straight to the front
// desk, no other page shown between, whatever the download after the unlock takes.
TEST_F(DeskReceptionistUnlockTest, TheReceptionistsUnlockRoutesOnceToTheFrontDesk)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    followRoutes();
    for (int unlock = 0; unlock < 2; ++unlock) {
        SCOPED_TRACE(unlock);
        m_visited.clear();
        const std::size_t downloads = requestsTo(wire::kOfflineBootstrapPath);
        root().lockAndRoute();
        ASSERT_TRUE(unlockAsReceptionist());
        ASSERT_TRUE(reaches([&] {
            return requestsTo(wire::kOfflineBootstrapPath) > downloads && syncedAndIdle()
                   && !syncRunning() && path() == QLatin1String(desk_paths::kFrontDesk);
        })) << m_visited.join(u' ').toStdString();
        EXPECT_EQ(m_visited,
                  (QStringList{QString::fromLatin1(desk_paths::kLock),
                               QString::fromLatin1(desk_paths::kFrontDesk)}));
    }
}

// On a slow server, the download after each unlock held back: a PIN unlock by the person whose
// valid grants the mirror holds routes at once to the front desk, before the download answers;
// the receptionist who signs in online, whose grants only the download brings, waits on the lock
// page, which says so, and lands on the front desk once it answers. Each unlock routes once, no
// other page shown between.
TEST_F(DeskReceptionistUnlockTest, OnASlowServerAnUnlockRoutesAtOnceWhenTheGrantsAreKnown)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    followRoutes();
    const std::string download = "/v1" + wire::kOfflineBootstrapPath.toStdString();
    test::RequestLatch downloads;
    test::RequestLatch released;
    // Each held download goes on when the test lets it, or when the case ends early: never by a
    // time that a slow machine could reach first.
    const auto releaseOnExit = qScopeGuard([&] {
        m_clinic->setRequestGate({});
        for (int turn = 0; turn < 2; ++turn)
            released.arrive();
    });
    m_clinic->setRequestGate([&](const test::RecordedRequest &request) {
        if (request.path != download)
            return;
        downloads.arrive();
        released.waitFor(downloads.arrivals(), std::chrono::milliseconds(kWaitMs) * 2);
    });
    const auto lockPageSays = [&](const char *text) {
        if (!root().lockScreen())
            return false;
        for (const QLabel *label : root().lockScreen()->findChildren<QLabel *>())
            if (label->isVisible() && label->text() == QString::fromUtf8(text))
                return true;
        return false;
    };
    const QStringList once{QString::fromLatin1(desk_paths::kLock),
                           QString::fromLatin1(desk_paths::kFrontDesk)};

    // The administrator's PIN: her grants are in the mirror.
    m_visited.clear();
    root().lockAndRoute();
    ASSERT_TRUE(reaches(
        [&] { return phaseIs(LockPhase::pinForExistingSetup) && focusIsIn("lockPinInput"); }));
    type(QString::fromLatin1(kPin));
    EXPECT_TRUE(reaches([&] {
        return path() == QLatin1String(desk_paths::kFrontDesk) && frontDesk()
               && frontDesk()->isVisible();
    })) << m_visited.join(u' ').toStdString();
    // Still held: the desk neither had its answer nor gave up on it (its own time-out).
    EXPECT_TRUE(container().read(desktopStartupSyncCoordinatorProvider)->isRunUnderWay())
        << "routed only once the download was over";
    released.arrive();
    ASSERT_TRUE(
        reaches([&] { return downloads.arrivals() == 1 && syncedAndIdle() && !syncRunning(); }));
    EXPECT_EQ(m_visited, once);

    // The receptionist online: her grants come with the download.
    m_visited.clear();
    root().lockAndRoute();
    ASSERT_TRUE(unlockAsReceptionist());
    ASSERT_TRUE(reaches([&] {
        return downloads.arrivals() == 2 && lockPageSays(lock_texts::kAwaitingGrants);
    })) << where();
    EXPECT_EQ(path(), QLatin1String(desk_paths::kLock));
    released.arrive();
    EXPECT_TRUE(reaches([&] {
        return path() == QLatin1String(desk_paths::kFrontDesk) && syncedAndIdle() && !syncRunning();
    })) << m_visited.join(u' ').toStdString();
    EXPECT_EQ(m_visited, once);
}

// The receptionist signs in online while the first sync run after the download is held on its
// first pull: the desk lands on the front desk once the download has written her grants, while
// that run is still under way, from the lock page straight there.
TEST_F(DeskReceptionistUnlockTest, AnOnlineSignInRoutesOnceTheGrantsAreWrittenNotAfterTheFirstRun)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(reaches([&] { return syncedAndIdle() && !syncRunning(); }));
    followRoutes();
    const std::string pull = "/v1" + wire::kOfflineDeltaPath.toStdString();
    std::atomic<bool> holding{true};
    test::RequestLatch pulls;
    test::RequestLatch released;
    // Each held pull goes on when the test lets it, or when the case ends early.
    const auto releaseOnExit = qScopeGuard([&] {
        holding = false;
        m_clinic->setRequestGate({});
        released.arrive();
    });
    m_clinic->setRequestGate([&](const test::RecordedRequest &request) {
        if (request.path != pull || !holding)
            return;
        pulls.arrive();
        released.waitFor(1, std::chrono::milliseconds(kWaitMs) * 2);
    });
    const std::size_t downloads = requestsTo(wire::kOfflineBootstrapPath);
    m_visited.clear();
    root().lockAndRoute();
    ASSERT_TRUE(unlockAsReceptionist());
    ASSERT_TRUE(reaches([&] { return pulls.arrivals() > 0; })) << where();
    EXPECT_GT(requestsTo(wire::kOfflineBootstrapPath), downloads);
    EXPECT_TRUE(reaches([&] {
        return path() == QLatin1String(desk_paths::kFrontDesk) && frontDesk()
               && frontDesk()->isVisible();
    })) << m_visited.join(u' ').toStdString();
    EXPECT_TRUE(container().read(desktopStartupSyncCoordinatorProvider)->isRunUnderWay())
        << "routed only once the first run was over";
    holding = false;
    released.arrive();
    ASSERT_TRUE(reaches([&] { return syncedAndIdle() && !syncRunning(); })) << where();
    EXPECT_EQ(path(), QLatin1String(desk_paths::kFrontDesk));
    EXPECT_EQ(m_visited,
              (QStringList{QString::fromLatin1(desk_paths::kLock),
                           QString::fromLatin1(desk_paths::kFrontDesk)}));
}

// The receptionist signs in online while the server cannot serve the download (503): without her
// grants the desk opens on «تنظیمات». The server serves again; the unlock's next try downloads
// her grants, and the desk moves her on to the front desk with nothing pressed.
TEST_F(DeskReceptionistUnlockTest, ASignInWhoseGrantsComeWithALaterDownloadMovesOnToTheFrontDesk)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(reaches([&] { return syncedAndIdle() && !syncRunning(); }));
    followRoutes();
    const std::string download = "/v1" + wire::kOfflineBootstrapPath.toStdString();
    std::atomic<bool> down{true};
    std::atomic<int> served{0};
    const auto serveOnExit = qScopeGuard([&] { m_clinic->setAnswerRewrite({}); });
    m_clinic->setAnswerRewrite([&](const test::RecordedRequest &request, test::CannedReply &reply) {
        if (request.path != download)
            return;
        if (down)
            reply = test::CannedReply::apiError(503, "SERVICE_UNAVAILABLE", "maintenance");
        else
            ++served;
    });
    m_visited.clear();
    root().lockAndRoute();
    ASSERT_TRUE(unlockAsReceptionist());
    const auto coordinator = container().read(desktopStartupSyncCoordinatorProvider);
    ASSERT_TRUE(reaches([&] {
        return path() == QLatin1String(desk_paths::kSettings) && !coordinator->isRunUnderWay();
    })) << m_visited.join(u' ').toStdString();

    // Served again: the unlock's next try comes on the desk's time, which the test moves on
    // until the try has been answered.
    down = false;
    ASSERT_TRUE(reaches([&] {
        if (served == 0)
            m_clock.advance(std::chrono::seconds(1));
        return served > 0;
    })) << where();
    EXPECT_TRUE(reaches([&] {
        return path() == QLatin1String(desk_paths::kFrontDesk) && frontDesk()
               && frontDesk()->isVisible();
    })) << m_visited.join(u' ').toStdString();
    const ActiveDeskActor &acting = container().read(activeDeskActorProvider);
    ASSERT_TRUE(acting.actor);
    EXPECT_TRUE(acting.actor->grantsValid);
    EXPECT_EQ(acting.actor->userId, receptionistId());
    EXPECT_EQ(m_visited,
              (QStringList{QString::fromLatin1(desk_paths::kLock),
                           QString::fromLatin1(desk_paths::kSettings),
                           QString::fromLatin1(desk_paths::kFrontDesk)}));
}

// The administrator edits the receptionist's role while a cash payment she took offline is still
// unsent. The run that meets the change pulls first; the session still allows a push, so the
// payment reaches the server, once, before the wipe. Nothing of it is lost, and the lock page
// names nothing.
TEST_F(DeskReceptionistUnlockTest, ARoleChangePushesTheUnsentPaymentOnceBeforeTheWipe)
{
    const auto taken = cashTakenOfflineThenRoleChanged();
    ASSERT_TRUE(taken) << where();
    const auto &[action, amount] = *taken;
    const auto verdict = m_clinic->actionVerdict(action.toStdString());
    ASSERT_TRUE(verdict) << "the payment never reached the server";
    EXPECT_EQ(verdict->value("status", std::string()), "accepted");
    EXPECT_EQ(pushesOf(action), 1u);
    std::size_t recorded = 0;
    for (const auto &record : m_clinic->records("payment_records"))
        recorded += record.value("amount", std::int64_t(0)) == amount ? 1 : 0;
    EXPECT_GE(recorded, 1u);
    EXPECT_FALSE(shownWipeNotice()) << "nothing was lost";
}

// The same, with the server refusing the payment under her new role: it was pushed once and
// refused, so the wipe takes money the server never had, and the lock page says how much.
TEST_F(DeskReceptionistUnlockTest, ARoleChangeNamesThePaymentItCouldNotPushOnTheLockPage)
{
    m_clinic->rejectActionsOfType(db::kCounterPaymentAction);
    const auto taken = cashTakenOfflineThenRoleChanged();
    ASSERT_TRUE(taken) << where();
    const auto &[action, amount] = *taken;
    EXPECT_EQ(pushesOf(action), 1u);
    const LockWipeNotice *notice = nullptr;
    ASSERT_TRUE(reaches([&] { return (notice = shownWipeNotice()) != nullptr; }));
    EXPECT_TRUE(
        notice->text().contains(QStringLiteral("۱ پرداخت به مبلغ ") + MoneyFormat::toman(amount)))
        << notice->text().toStdString();
}

}  // namespace
}  // namespace navira::app
