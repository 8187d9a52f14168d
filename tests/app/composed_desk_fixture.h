#pragma once

// The desk as the entry point composes it (startDesk: the features' own registration and provider
// graph), pointed at the fake clinic server over real HTTP, with only the outside world replaced:
// the server address, the workstation clock, timers that fire when the test says so and the
// platform plug-ins. A test signs in, reaches today's front desk and then uses keys and clicks on
// the real widgets.
//
// The desk and the fake clinic share one clock (WorldClock): the real one moved so that a run
// starts at kWorldClinicMinute of the clinic's date today, whatever the hour of the machine, so
// no case depends on the hour it runs at. NAVIRA_TEST_CLINIC_DATE starts the run on another
// clinic date instead: "2026-12-18", or a weekday ("friday": the next one from today).
#include "app/desk_root_view.h"
#include "app/desk_startup.h"
#include "core/db/local_database_providers.h"
#include "core/db/money_to_return.h"
#include "core/forms/desk_form_field.h"
#include "core/navigation/desk_routes.h"
#include "core/network/api_client_providers.h"
#include "core/network/wire_protocol.h"
#include "core/sync_engine/sync_engine_providers.h"
#include "core/time/clinic_time_providers.h"
#include "core/undo/desk_undo_texts.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_table.h"
#include "core/widgets/desk_toast.h"
#include "engine/application_entry.h"
#include "features/auth/application/desktop_startup_sync_coordinator.h"
#include "features/front_desk/presentation/front_desk_screen.h"
#include "features/front_desk/presentation/workspace/day_notes_strip.h"
#include "features/front_desk/presentation/workspace/empty_slot_menu.h"
#include "features/front_desk/presentation/workspace/front_desk_day_grid.h"
#include "features/outbox_review/presentation/conflict_panel.h"
#include "features/outbox_review/presentation/outbox_screen.h"
#include "features/patients/presentation/patients_screen.h"
#include "features/patients/presentation/patients_table.h"
#include "features/schedule/presentation/appointment_panel.h"
#include "features/schedule/presentation/booking_slideover.h"
#include "features/schedule/presentation/patient_picker.h"
#include "features/schedule/presentation/take_payment_panel.h"
#include "features/schedule/presentation/walk_in_slideover.h"
#include "features/shell/presentation/command_palette_dialog.h"
#include "features/shell/presentation/shell_sidebar.h"
#include "features/shell/presentation/shell_widgets.h"
#include "foundation/time/clock.h"
#include "foundation/time/manual_timer_source.h"
#include "support/database/test_mirror.h"
#include "support/fake_clinic_server/clinic_time.h"
#include "support/fake_clinic_server/fake_clinic.h"
#include "support/hang_limit.h"
#include "support/platform/platform_fakes.h"
#include "support/pooled_threads.h"
#include "support/screen/toast_watch.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QScrollBar>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

namespace navira::app {

// A text field of a record the fake clinic holds; empty when it is absent or not text.
inline std::string recordText(const nlohmann::ordered_json &row, const char *key)
{
    const nlohmann::ordered_json value = row.value(key, nlohmann::ordered_json());
    return value.is_string() ? value.get<std::string>() : std::string();
}

// The system clock moved by a fixed amount: time runs on in real time from wherever the test
// placed it, and jumps ahead when the test moves it on. A test may stop it where it stands: it
// then moves only when the test moves it on, so a hold measured on it (an undo window) ends
// when the test says, however slow the machine. Read from the desk's and the fake clinic's
// threads alike; moved from the test's thread only.
class WorldClock final : public Clock
{
public:
    Instant now() const override
    {
        const qint64 stopped = m_stoppedAt.load();
        if (stopped != kRunning)
            return Instant::fromMicros(stopped);
        return Instant::fromMicros(SystemClock().now().micros() + m_shift.load());
    }
    void placeAt(Instant at)
    {
        m_shift.store(at.micros() - SystemClock().now().micros());
        if (m_stoppedAt.load() != kRunning)
            m_stoppedAt.store(at.micros());
    }
    void advance(std::chrono::microseconds by)
    {
        if (m_stoppedAt.load() != kRunning)
            m_stoppedAt.fetch_add(by.count());
        else
            m_shift.fetch_add(by.count());
    }
    void stop() { m_stoppedAt.store(now().micros()); }

private:
    static constexpr qint64 kRunning = std::numeric_limits<qint64>::min();
    std::atomic<qint64> m_shift{0};
    std::atomic<qint64> m_stoppedAt{kRunning};
};

// An appointment of the grid that has not been checked in yet and that the server already holds:
// one a test can check in, cancel or move without waiting for a push first.
inline bool waitingAndSynced(const AppointmentDemo &a)
{
    return (a.rawStatus == QLatin1String("SCHEDULED") || a.rawStatus == QLatin1String("CONFIRMED"))
           && !a.checkedInAt && a.sync == LocalSyncDemo::synced;
}

class ComposedDeskTest : public ::testing::Test
{
protected:
    // How long a wait for a state gives the desk before calling it hung: far beyond what a step
    // takes under the sanitizers on a machine loaded several times over (a wait ends as soon as
    // its state holds; only a hang runs into this).
    static constexpr int kWaitMs = 180000;
    static constexpr const char *kPin = "482913";
    // Where a run starts on the clinic's wall clock: mid-morning, with the day's first sessions
    // done and later ones to come.
    static constexpr int kWorldClinicMinute = 11 * 60;

    ComposedDeskTest()
    {
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        m_view->resize(1280, 800);
        m_view->show();
        // Keys go to the active window, as on a desk.
        m_view->activateWindow();
        m_viewActive = QTest::qWaitForWindowActive(m_view, navira::testing::kHangLimitMs);
    }
    ~ComposedDeskTest() override
    {
        // The panels close and go first: one still waiting for the server (a patient's credit,
        // the documents) would be answered while the view is being torn down.
        if (m_desk && m_desk->root()) {
            closeAllDeskOverlays(m_desk->root());
            waitFor([&] {
                const DeskOverlayHost *host = DeskOverlayHost::find(m_desk->root());
                return !host || host->findChildren<DeskOverlayRoute *>().isEmpty();
            });
        }
        // What the desk still has in flight is answered while the desk is there to take it: a
        // request left running at its end would keep its network manager, and with it the
        // manager's thread, to the end of the process, and an answer coming after the desk has
        // gone would find its receivers freed. Nothing new is started meanwhile: no timer fires.
        if (m_desk && !QTest::qWaitFor([&] { return !networkWorkUnderWay(); }, kWaitMs))
            ADD_FAILURE() << "the desk's requests are never answered";
        // As the program ends: the event loop quits, then the view goes, still shown; the desk
        // goes before the server it talks to.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        delete m_view;
        m_server.stop();
        // The desk's network managers went with it, each ending the thread it sent on; Qt starts
        // that thread detached and stops waiting for it before its own clean-up has run. One
        // still there when the program exits was reported by LeakSanitizer; one still there
        // at the hang limit belongs to a manager that outlived the desk.
        if (!navira::testing::waitUntilThreadsEnded(navira::testing::kNetworkThreadName))
            ADD_FAILURE() << "a network manager of the desk outlives it";
    }

    // Whether the desk has a run of its start-up or of sync under way, or a request of its API
    // client unanswered.
    bool networkWorkUnderWay() const
    {
        if (container().isCreated(desktopStartupSyncCoordinatorProvider)
            && container().read(desktopStartupSyncCoordinatorProvider)->isRunUnderWay())
            return true;
        if (container().isCreated(syncControllerProvider) && syncRunning())
            return true;
        if (!container().isCreated(apiClientProvider))
            return false;
        const std::shared_ptr<QNetworkAccessManager> transport
            = container().read(apiClientProvider)->transport();
        const QList<QNetworkReply *> replies = transport->findChildren<QNetworkReply *>();
        return std::any_of(replies.begin(), replies.end(), [](const QNetworkReply *reply) {
            return reply->isRunning();
        });
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_viewActive);
        if (!m_worldPlaced) {
            const std::optional<std::chrono::sys_days> day = clinicDateOfRun();
            ASSERT_TRUE(day) << "NAVIRA_TEST_CLINIC_DATE names neither a date nor a weekday: "
                             << qEnvironmentVariable("NAVIRA_TEST_CLINIC_DATE").toStdString();
            placeWorldAt(*day, kWorldClinicMinute);
        }
        ASSERT_TRUE(m_server.start());
        test::FakeClinicOptions options;
        options.clock = [world = m_world] {
            return test::ServerInstant(std::chrono::milliseconds(world->now().toMillis()));
        };
        m_clinic = std::make_unique<test::FakeClinic>(m_server, std::move(options));
    }

    // Places the world's clock at a wall time (minutes after midnight) of a clinic date; from a
    // test's constructor, the fake clinic is seeded around that date.
    void placeWorldAt(std::chrono::sys_days clinicDate, int minuteOfDay)
    {
        placeWorldAt(Instant::fromMillis(
            test::clinicWallTime(clinicDate, minuteOfDay).time_since_epoch().count()));
    }
    void placeWorldAt(Instant at)
    {
        m_world->placeAt(at);
        m_worldPlaced = true;
    }
    Instant worldNow() const { return m_world->now(); }
    // The fake clinic's date now.
    std::chrono::sys_days clinicDateNow() const
    {
        return test::clinicDayOf(
            test::ServerInstant(std::chrono::milliseconds(worldNow().toMillis())));
    }
    // The clinic date today, or the one NAVIRA_TEST_CLINIC_DATE names; none for a name that is
    // neither an ISO date nor an English weekday.
    static std::optional<std::chrono::sys_days> clinicDateOfRun()
    {
        return test::clinicDateOfRun();
    }

    // The entry point's start-up, pointed at the fake clinic, with timers fired by hand.
    DeskApplication &startTheDesk()
    {
        DeskStartOptions options;
        options.overrideProviders = [this](state::ProviderContainer &container) {
            container.overrideWithValue(
                apiClientSettingsProvider,
                ApiClientSettings{QUrl(QString::fromStdString(m_server.baseUrl() + "/v1")),
                                  QByteArrayLiteral("2.0.0+8"),
                                  QStringLiteral("desk-composed")});
            container.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(m_world));
            container.overrideWithValue(timerSourceProvider,
                                        std::shared_ptr<TimerSource>(m_timers));
        };
        // The engine's context lives while the entry point runs: a desk started again after a
        // quit gets the view that stands then.
        engine::ApplicationContext context{{}, m_view, m_channels};
        startDesk(context, options);
        m_desk = m_view->findChild<DeskApplication *>();
        if (!m_desk)
            throw std::runtime_error("the desk did not start");
        return *m_desk;
    }

    // Signs in as the clinic's admin by password, sets the workstation up on the first location
    // with a PIN and waits for today's front desk with its appointments after the first sync;
    // the notes popover that opens by itself for today's note is closed again.
    void signInToTodaysFrontDesk()
    {
        setUpTheWorkstation();
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_TRUE(reaches([&] { return syncedAndIdle(); }));
        ASSERT_TRUE(reaches([&] {
            return frontDesk() && frontDesk()->view().load == FrontDeskScreenView::Load::ready
                   && !frontDesk()->view().visibleAppointments().empty();
        }));
        DayNotesStrip *strip = frontDesk()->notesStrip();
        ASSERT_TRUE(reaches([&] { return strip->view().loaded; }));
        if (!strip->view().notes.empty()) {
            ASSERT_TRUE(reaches([&] { return strip->isPopoverOpen(); }));
            press(Qt::Key_Escape);
            ASSERT_TRUE(reaches([&] { return !strip->isPopoverOpen(); }));
        }
    }

    // The close button pressed on the desk's window (by `close`, once unless it says otherwise),
    // and the host's event loop turned until the window is gone, as the host does: the window
    // manager's destroy hides the window and deletes it later, and the host quits its loop when
    // it is destroyed. The desk goes with the window.
    ::testing::AssertionResult closeTheWindowAndEndTheLoop(const std::function<void()> &close = {})
    {
        QPointer<QWidget> window(m_view);
        m_fakes.windowManager.onDestroy = [window] {
            if (window) {
                window->hide();
                window->deleteLater();
            }
        };
        QObject::connect(m_view, &QObject::destroyed, qApp, &QCoreApplication::quit);
        // Only a quit that never comes reaches this.
        QTimer hang;
        hang.setSingleShot(true);
        QObject::connect(&hang, &QTimer::timeout, qApp, &QCoreApplication::quit);
        hang.start(navira::testing::kHangLimitMs);
        if (close)
            close();
        else
            m_fakes.windowManager.pressCloseButton();
        QCoreApplication::exec();
        m_fakes.windowManager.onDestroy = {};
        if (window)
            return ::testing::AssertionFailure() << "the window is still there";
        m_view = nullptr;
        m_desk = nullptr;
        return ::testing::AssertionSuccess();
    }

    // The desk started again in a window of its own, as the next start of the program, up to
    // its lock screen.
    void startAgain()
    {
        m_view = new QWidget;
        m_view->resize(1280, 800);
        m_view->show();
        m_view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_view, navira::testing::kHangLimitMs));
        startTheDesk();
        ASSERT_TRUE(reaches([&] { return phaseIs(LockPhase::pinForExistingSetup); }));
    }
    void unlockWithThePin()
    {
        ASSERT_TRUE(reaches([&] { return focusIsIn("lockPinInput"); }));
        type(QString::fromLatin1(kPin));
        press(Qt::Key_Return);
        ASSERT_TRUE(reaches([&] { return path() == QLatin1String(desk_paths::kFrontDesk); }));
    }

    // The desk started, the admin signed in and the workstation set up on the first location
    // with a PIN, up to the front desk's route; nothing waited for after that.
    void setUpTheWorkstation()
    {
        startTheDesk();
        ASSERT_TRUE(signInOnline());
        ASSERT_TRUE(reaches([&] { return phaseIs(LockPhase::setupClinic); }));
        ASSERT_TRUE(pressButton("lockClinic0"));
        ASSERT_TRUE(reaches([&] { return phaseIs(LockPhase::setupLocation); }));
        ASSERT_TRUE(pressButton("lockLocation0"));
        ASSERT_TRUE(reaches([&] { return phaseIs(LockPhase::setupPin); }));
        type(QString::fromLatin1(kPin));
        press(Qt::Key_Return);
        ASSERT_TRUE(reaches([&] { return path() == QLatin1String(desk_paths::kFrontDesk); }));
    }

    QString receptionistId() const
    {
        return QString::fromStdString(m_clinic->receptionist().userId);
    }
    // From the locked desk: the online sign-in as the receptionist, then the PIN.
    ::testing::AssertionResult unlockAsReceptionist()
    {
        if (!reaches([&] { return phaseIs(LockPhase::pinForExistingSetup); }))
            return ::testing::AssertionFailure() << "not locked: " << where();
        if (!pressButton("lockGoOnline"))
            return ::testing::AssertionFailure() << "no online sign-in";
        if (!reaches([&] { return phaseIs(LockPhase::onlineLogin); }) || !tabTo("lockIdentifier"))
            return ::testing::AssertionFailure() << "no identifier field: " << where();
        type(QString::fromStdString(m_clinic->receptionist().email));
        if (!tabTo("lockPassword"))
            return ::testing::AssertionFailure() << "no password field";
        type(QString::fromLatin1(test::kDemoPassword));
        press(Qt::Key_Return);
        if (!reaches([&] { return phaseIs(LockPhase::pinForExistingSetup); })
            || !focusIsIn("lockPinInput"))
            return ::testing::AssertionFailure() << "no PIN asked: " << where();
        type(QString::fromLatin1(kPin));
        if (!reaches([&] { return !root().lockState().isLocked; }))
            return ::testing::AssertionFailure() << "still locked: " << where();
        if (!root().lockState().signedInUser
            || root().lockState().signedInUser->id != receptionistId())
            return ::testing::AssertionFailure() << "another person acts";
        return ::testing::AssertionSuccess();
    }

    // The online sign-in as the clinic's admin, by password, once the lock screen asks for it.
    ::testing::AssertionResult signInOnline()
    {
        if (!reaches([&] { return phaseIs(LockPhase::onlineLogin); }))
            return ::testing::AssertionFailure() << "no online sign-in: " << where();
        if (!tabTo("lockIdentifier"))
            return ::testing::AssertionFailure() << "no identifier field";
        type(QStringLiteral("admin@ava-clinic.example"));
        if (!tabTo("lockPassword"))
            return ::testing::AssertionFailure() << "no password field";
        type(QString::fromLatin1(test::kDemoPassword));
        press(Qt::Key_Return);
        return ::testing::AssertionSuccess();
    }

    // Turns the event loop until `done`; zero-delay timers of the desk fire on the way.
    template<typename Done>
    bool waitFor(Done done)
    {
        return QTest::qWaitFor(
            [&] {
                m_timers->runDue();
                return done();
            },
            kWaitMs);
    }
    ::testing::AssertionResult reaches(const std::function<bool()> &done)
    {
        if (waitFor(done))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << where();
    }

    // Where the desk stands, for a failed wait: the phase, the flags, the error and the page.
    std::string where() const
    {
        if (!m_desk || !m_desk->root())
            return "no root view";
        const LockState &state = root().lockState();
        return "phase " + std::to_string(static_cast<int>(state.phase))
               + (state.isLocked ? " locked" : " unlocked") + (state.isBusy ? " busy" : "")
               + " error '" + state.error.value_or(QString()).toStdString() + "' at "
               + path().toStdString();
    }
    DeskRootView &root() const { return *m_desk->root(); }
    state::ProviderContainer &container() const { return m_desk->container(); }
    bool phaseIs(LockPhase expected) const
    {
        return m_desk->root() && root().lockScreen() && root().lockState().phase == expected
               && !root().lockState().isBusy;
    }
    QString path() const
    {
        return m_desk && m_desk->root() ? root().router().currentLocation().path() : QString();
    }
    const SyncSnapshot &sync() const
    {
        return container().notifier(syncControllerProvider).state();
    }
    bool syncedAndIdle() const
    {
        return sync().lastSuccessfulSyncAt.has_value() && sync().activity == DeskSyncActivity::idle;
    }
    FrontDeskScreen *frontDesk() const { return m_view->findChild<FrontDeskScreen *>(); }

    // Brings a minute of a column into the day grid's body, below the page buttons that float
    // over the top of the columns.
    void revealInGrid(int column, int minute)
    {
        FrontDeskDayGrid *grid = frontDesk()->dayGrid();
        grid->setColumnOffset(std::min(column * kGridColumnWidth, grid->maxColumnOffset()));
        grid->verticalScrollBar()->setValue(int(minute * grid->pixelsPerMinute()) - 100);
    }
    // The first free quarter hour of the day grid where a click lands on free time, as its
    // column and minute, brought into view; none when the grid shows none in time.
    // Signs in to today's front desk and finds a free quarter hour in view there: none when the
    // sign-in failed or the day has no free time, each a recorded failure.
    std::optional<std::pair<int, int>> signInAtAFreeQuarterHour()
    {
        signInToTodaysFrontDesk();
        if (::testing::Test::HasFatalFailure())
            return std::nullopt;
        std::optional<std::pair<int, int>> free = freeQuarterHourInView();
        if (!free)
            ADD_FAILURE() << "the demo clinic publishes free slots today";
        return free;
    }

    std::optional<std::pair<int, int>> freeQuarterHourInView()
    {
        FrontDeskDayGrid *grid = frontDesk()->dayGrid();
        std::optional<std::pair<int, int>> found;
        waitFor([&] {
            for (int c = 0; c < int(grid->columns().size()) && !found; ++c)
                for (const MinuteBand &band : grid->columns()[std::size_t(c)].freeBands) {
                    const int first = (band.first + 14) / 15 * 15;
                    if (first + 15 > band.end || found)
                        continue;
                    revealInGrid(c, first);
                    if (grid->hitAt(grid->pointAt(c, first) + QPoint(0, 3)).kind
                        == FrontDeskDayGrid::Hit::Kind::free)
                        found = std::pair{c, first};
                }
            return found.has_value();
        });
        return found;
    }
    // The day grid's blocks as they are now, copied: a loop over them that reads the mirror or
    // waits turns the event loop, and a grid laid out again meanwhile frees the list `blocks()`
    // returns.
    std::vector<FrontDeskDayGrid::Block> gridBlocks() const
    {
        return frontDesk()->dayGrid()->blocks();
    }
    // A click on a block of the day grid opens its panel; null when it did not open or load.
    // The block is taken by value: the waits below turn the loop, and a grid laid out again
    // meanwhile frees the list a reference into `blocks()` points at.
    AppointmentSlideoverBody *openPanelByClick(FrontDeskDayGrid::Block block)
    {
        FrontDeskDayGrid *grid = frontDesk()->dayGrid();
        revealInGrid(block.column, block.startMinute);
        const QRectF box = grid->blockRect(grid->blockOf(block.appointment.id));
        const QPoint on = (box.topLeft() + QPointF(24, 6)).toPoint();
        const FrontDeskDayGrid::Hit hit = grid->hitAt(on);
        if (hit.kind != FrontDeskDayGrid::Hit::Kind::block
            || grid->blocks()[std::size_t(hit.block)].appointment.id != block.appointment.id)
            return nullptr;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, on);
        AppointmentSlideoverBody *panel = nullptr;
        const bool loaded = waitFor([&] {
            panel = shown<AppointmentSlideoverBody>();
            return panel && panel->view().loaded && panel->view().row;
        });
        return loaded ? panel : nullptr;
    }

    // A block of the day grid that may still be paid, with what is due and its patient.
    struct UnpaidBlock
    {
        FrontDeskDayGrid::Block block;
        qint64 due = 0;
        QString patientId;
    };
    std::optional<UnpaidBlock> unpaidBlock() const
    {
        for (const FrontDeskDayGrid::Block &block : gridBlocks()) {
            if (!block.flags.movable)
                continue;
            const QString where = QStringLiteral(
                                      " FROM appointments WHERE id = '%1' AND is_paid = 0"
                                      " AND final_amount > amount_paid")
                                      .arg(block.appointment.id);
            const qint64 due
                = mirrorValue(QStringLiteral("SELECT COALESCE((SELECT final_amount - amount_paid")
                              + where + QStringLiteral("), 0)"))
                      .toInt64();
            const QString patient = mirrorValue(QStringLiteral("SELECT COALESCE((SELECT patient_id")
                                                + where + QStringLiteral("), '')"))
                                        .toText();
            if (due > 0 && !patient.isEmpty())
                return UnpaidBlock{block, due, patient};
        }
        return std::nullopt;
    }

    // The block's panel opened by a click, and its payment button pressed: the take-payment
    // panel once `ready` holds for it; null when it did not come.
    TakePaymentPanel *openTakePayment(FrontDeskDayGrid::Block block,
                                      const std::function<bool(TakePaymentPanel *)> &ready)
    {
        AppointmentSlideoverBody *panel = openPanelByClick(block);
        if (!panel) {
            ADD_FAILURE() << "the appointment's panel did not open";
            return nullptr;
        }
        // The button as a person meets it: on screen and the panel done sliding in; a sync run
        // landing meanwhile builds the panel's card, and with it the button, again.
        QAbstractButton *pay = nullptr;
        if (!waitFor([&] {
                pay = panel->takePaymentButton();
                const DeskOverlayRoute *route = DeskOverlayRoute::of(panel);
                return pay && pay->isVisible() && pay->isEnabled()
                       && (!route || route->progress() >= 1);
            })) {
            ADD_FAILURE() << "the appointment's panel offers no payment";
            return nullptr;
        }
        QTest::mouseClick(pay, Qt::LeftButton);
        TakePaymentPanel *payment = nullptr;
        const bool shown = waitFor([&] {
            payment = this->shown<TakePaymentPanel>();
            return payment && ready(payment);
        });
        if (!shown)
            ADD_FAILURE() << (payment ? "the take-payment panel never came ready"
                                      : "the take-payment panel never opened");
        return shown ? payment : nullptr;
    }

    // Cash for the unpaid visit, taken with the link down so nothing is sent meanwhile: the
    // payment's client action once it is queued, the panels closed again; empty when the panel
    // or the action did not come.
    QString takeCashOffline(const UnpaidBlock &unpaid)
    {
        m_clinic->setPatientCredit(unpaid.patientId.toStdString(), 0);
        m_fakes.connectivity.changeKinds({"none"});
        TakePaymentPanel *payment = openTakePayment(unpaid.block, [](TakePaymentPanel *panel) {
            return panel->submitButton()->isEnabled();
        });
        if (!payment)
            return {};
        QTest::mouseClick(payment->submitButton(), Qt::LeftButton);
        const QString action = queuedActionId(db::kCounterPaymentAction);
        closeAllDeskOverlays(m_view);
        return action;
    }

    // B on the front desk: the booking panel once its patient search holds the keyboard; null
    // when it did not come.
    BookingSlideoverBody *openBookingByKey()
    {
        frontDesk()->setFocus(Qt::OtherFocusReason);
        press(Qt::Key_B);
        BookingSlideoverBody *booking = nullptr;
        const bool opened = waitFor([&] {
            booking = shown<BookingSlideoverBody>();
            return booking && focused() == booking->patientPicker()->queryField();
        });
        return opened ? booking : nullptr;
    }

    // The booking panel's therapist chosen by the arrow keys in its list.
    ::testing::AssertionResult chooseTherapistByKeys(BookingSlideoverBody *booking,
                                                     const QString &therapistId)
    {
        QComboBox *therapists = booking->therapistField();
        const int wanted = therapists->findData(therapistId);
        if (wanted < 0)
            return ::testing::AssertionFailure() << "the panel does not list the therapist";
        therapists->setFocus(Qt::TabFocusReason);
        if (!waitFor([&] { return focused() == therapists; }))
            return ::testing::AssertionFailure() << "the therapist list never took the keys";
        for (int step = 0; step < 40 && therapists->currentIndex() != wanted; ++step)
            press(wanted > therapists->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
        if (therapists->currentIndex() != wanted)
            return ::testing::AssertionFailure() << "the arrow keys never reached the therapist";
        return ::testing::AssertionSuccess();
    }

    // A right click on free time of the day grid: its menu, holding the keyboard.
    ::testing::AssertionResult openEmptySlotMenu(int column, int minute)
    {
        FrontDeskDayGrid *grid = frontDesk()->dayGrid();
        revealInGrid(column, minute);
        QTest::mouseClick(grid->viewport(),
                          Qt::RightButton,
                          Qt::NoModifier,
                          grid->pointAt(column, minute) + QPoint(0, 3));
        return reaches([&] {
            const auto *menu = m_view->findChild<EmptySlotMenu *>();
            return menu && !menu->isClosed() && focused() == menu;
        });
    }

    // Ctrl+K on the front desk, the text typed, and Enter on the first result that `wanted`
    // accepts, reached with the arrow keys; `beforeEnter` runs right before the Enter.
    ::testing::AssertionResult chooseInPalette(
        const QString &text,
        const std::function<bool(const PaletteHit &)> &wanted,
        const std::function<void()> &beforeEnter = {})
    {
        frontDesk()->setFocus(Qt::OtherFocusReason);
        press(Qt::Key_K, Qt::ControlModifier);
        CommandPaletteDialog *palette = nullptr;
        if (!waitFor([&] {
                palette = shown<CommandPaletteDialog>();
                return palette && focused() == palette->searchField();
            }))
            return ::testing::AssertionFailure() << "no palette";
        typeText(text);
        int index = -1;
        if (!waitFor([&] {
                const auto &hits = palette->flatHits();
                for (int i = 0; i < int(hits.size()) && index < 0; ++i)
                    if (wanted(hits[std::size_t(i)]))
                        index = i;
                return index >= 0;
            }))
            return ::testing::AssertionFailure() << "no such result";
        for (int step = 0; step < 40 && palette->highlighted() != index; ++step)
            press(index > palette->highlighted() ? Qt::Key_Down : Qt::Key_Up);
        if (palette->highlighted() != index)
            return ::testing::AssertionFailure() << "the result cannot be highlighted";
        if (beforeEnter)
            beforeEnter();
        press(Qt::Key_Return);
        return ::testing::AssertionSuccess();
    }

    // The first widget of type W that is shown, or null.
    template<typename W>
    W *shown() const
    {
        for (W *candidate : m_view->findChildren<W *>())
            if (candidate->isVisible())
                return candidate;
        return nullptr;
    }
    QAbstractButton *shownButton(const QString &text) const
    {
        for (auto *button : m_view->findChildren<QAbstractButton *>())
            if (button->text() == text && button->isVisible())
                return button;
        return nullptr;
    }

    // Whether a shown label inside `inside` reads as `wanted` accepts.
    bool labelShown(const QWidget *inside, const std::function<bool(const QString &)> &wanted) const
    {
        for (const QLabel *label : inside->findChildren<QLabel *>())
            if (label->isVisible() && wanted(label->text()))
                return true;
        return false;
    }

    // The walk-in panel's first step typed where its fields are, and its registration pressed:
    // the panel on its booking step.
    ::testing::AssertionResult registerTheWalkIn(WalkInSlideoverBody *walkIn,
                                                 const QString &firstName,
                                                 const QString &lastName,
                                                 const QString &mobile)
    {
        const std::pair<DeskFormField *, QString> fields[] = {
            {walkIn->firstNameField(), firstName},
            {walkIn->lastNameField(), lastName},
            {walkIn->mobileField(), mobile},
        };
        for (const auto &[field, text] : fields) {
            QTest::mouseClick(field->input(), Qt::LeftButton);
            if (!reaches([&] { return focused() == field->input(); }))
                return ::testing::AssertionFailure() << "a field of the walk-in has no focus";
            typeText(text);
        }
        QTest::mouseClick(walkIn->registerButton(), Qt::LeftButton);
        return reaches([&] { return walkIn->step() == WalkInSlideoverBody::Step::book; });
    }

    // The patients page's table once it lists patients; null when none came.
    PatientsTableView *listedPatients()
    {
        PatientsTableView *table = nullptr;
        waitFor([&] {
            const auto *screen = shown<PatientsScreen>();
            table = screen && screen->table() ? screen->table()->view() : nullptr;
            return table && table->isVisible() && !table->patientsModel()->rows().empty();
        });
        return table && table->isVisible() && !table->patientsModel()->rows().empty() ? table
                                                                                      : nullptr;
    }

    // The sidebar's entry to `route`, clicked.
    ::testing::AssertionResult openFromSidebar(const char *route)
    {
        const ShellSidebar *sidebar = shown<ShellSidebar>();
        if (!sidebar)
            return ::testing::AssertionFailure() << "no sidebar";
        for (SidebarNavItem *item : sidebar->navItems())
            if (item->data().route == QLatin1String(route)) {
                QTest::mouseClick(item, Qt::LeftButton);
                return reaches([&] { return path() == QLatin1String(route); });
            }
        return ::testing::AssertionFailure() << "no entry " << route;
    }

    // A click on the row of the table whose item `wanted` accepts, scrolled into view.
    template<typename Row>
    ::testing::AssertionResult clickRow(DeskTable<Row> *table,
                                        const std::function<bool(const Row &)> &wanted)
    {
        const auto &rows = table->rows();
        const auto row = std::find_if(rows.begin(), rows.end(), wanted);
        if (row == rows.end())
            return ::testing::AssertionFailure() << "no such row";
        DeskListView *view = table->view();
        const QModelIndex index = view->model()->index(int(row - rows.begin()), 0);
        view->scrollTo(index);
        QTest::mouseClick(
            view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(index).center());
        return ::testing::AssertionSuccess();
    }

    // The outbox row's status of the action; empty when no row holds it.
    QString outboxStatus(const QString &action) const
    {
        return mirrorValue(QStringLiteral("SELECT COALESCE((SELECT status FROM sync_outbox WHERE"
                                          " client_action_id = '%1'), '')")
                               .arg(action))
            .toText();
    }

    // The next push is applied on the server and its answer lost, and every push after it is
    // refused as unavailable until leftForARetry lets them through again.
    void loseTheNextPushAnswer()
    {
        const std::string push = "/v1" + wire::kOfflinePushPath.toStdString();
        const auto pushes = std::make_shared<std::atomic<int>>(0);
        m_clinic->failNextPush(test::PushFault::DropAfterApplying);
        m_clinic->setAnswerRewrite(
            [push, pushes](const test::RecordedRequest &request, test::CannedReply &reply) {
                if (request.path == push && ++*pushes >= 2)
                    reply = test::CannedReply::apiError(503, "SERVICE_UNAVAILABLE", "unavailable");
            });
    }
    // After loseTheNextPushAnswer: the actions sent until `lost`, applied on the server, waits in
    // the outbox for a retry with no run in flight; then the server answers again. The run after
    // that pulls what the server made of it before sending it again.
    ::testing::AssertionResult leftForARetry(const QString &lost, const QStringList &actionIds)
    {
        const bool left = waitFor([&] {
            sendOffered(actionIds);
            return outboxStatus(lost) == u"failed" && !syncRunning();
        });
        m_clinic->setAnswerRewrite({});
        if (!left)
            return ::testing::AssertionFailure() << "not left for a retry: " << where();
        if (!m_clinic->actionVerdict(lost.toStdString()))
            return ::testing::AssertionFailure() << "the server never applied it";
        return ::testing::AssertionSuccess();
    }

    // The conflict of the action settled on the outbox page: its row clicked open, and the
    // server's version kept by its button.
    ::testing::AssertionResult keepTheServersVersion(const QString &action)
    {
        OutboxScreen *outbox = nullptr;
        std::optional<OutboxItemModel> item;
        if (!reaches([&] {
                outbox = shown<OutboxScreen>();
                if (!outbox || outbox->view().load != OutboxScreenView::Load::ready)
                    return false;
                for (const OutboxItemModel &i : outbox->view().snapshot.conflicts)
                    if (i.actionId == action && i.conflict)
                        item = i;
                return item.has_value();
            }))
            return ::testing::AssertionFailure() << "no conflict listed";
        QString keep;
        for (const OutboxResolutionOption &option : item->conflict->options)
            if (option.key == u"keep_server")
                keep = option.labelFa;
        if (keep.isEmpty())
            return ::testing::AssertionFailure() << "the server offers no keeping of its version";
        // A conflict's card opens by itself; a click on its row would close it.
        if (outbox->conflictPanels().empty()) {
            if (const auto clicked = clickRow<OutboxItemModel>(
                    outbox->table(OutboxGroup::conflicts),
                    [&](const OutboxItemModel &i) { return i.actionId == action; });
                !clicked)
                return clicked;
        }
        QAbstractButton *button = nullptr;
        if (!reaches([&] {
                button = nullptr;
                for (ConflictPanel *panel : outbox->conflictPanels())
                    for (QAbstractButton *option : panel->optionButtons())
                        if (option->text() == keep && option->isEnabled())
                            button = option;
                return button != nullptr;
            }))
            return ::testing::AssertionFailure() << "the conflict's card did not open";
        QTest::mouseClick(button, Qt::LeftButton);
        return reaches([&] {
            return outboxStatus(action) == u"discarded"
                   && outbox->view().snapshot.conflicts.empty();
        });
    }

    // Clicks an action of a toast card once the card has settled where it stands: a press on a
    // card that just came over the page is taken as meant for what stood there, and dropped.
    ::testing::AssertionResult clickOnCard(QAbstractButton *button)
    {
        if (!button)
            return ::testing::AssertionFailure() << "no such button";
        DeskToastCard *card = nullptr;
        for (QWidget *w = button; w && !card; w = w->parentWidget())
            card = dynamic_cast<DeskToastCard *>(w);
        if (card && !waitFor([&] { return !card->isSettling(); }))
            return ::testing::AssertionFailure() << "the card never settled";
        QTest::mouseClick(button, Qt::LeftButton);
        return ::testing::AssertionSuccess();
    }

    using ToastWatch = testing::ToastWatch;
    DeskToastController &toasts() const { return DeskToast::controllerFor(m_view); }

    QWidget *focused() const { return QApplication::focusWidget(); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(focused() ? focused() : m_view, key, modifiers);
    }
    // ASCII text, one key at a time to wherever the focus is.
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(focused(), c.toLatin1());
    }
    // Any text: one key event per character carrying it, as a keyboard sends it.
    void typeText(const QString &text)
    {
        for (const QChar c : text) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(focused(), &down);
            QApplication::sendEvent(focused(), &up);
        }
    }
    // Tab until the named widget has the focus, as a person moves through a form.
    bool tabTo(const char *objectName)
    {
        for (int step = 0; step < 40; ++step) {
            if (focused() && focused()->objectName() == QLatin1String(objectName))
                return true;
            press(Qt::Key_Tab);
        }
        return false;
    }
    bool pressButton(const char *objectName)
    {
        if (!tabTo(objectName))
            return false;
        press(Qt::Key_Space);
        return true;
    }
    // Whether the keyboard focus is on the named widget or inside it (the six cells).
    bool focusIsIn(const char *objectName) const
    {
        const auto *target = m_view->findChild<QWidget *>(QLatin1String(objectName));
        return target && focused() && (target == focused() || target->isAncestorOf(focused()));
    }
    // The method switch is one exclusive group: Tab reaches its checked button, an arrow key
    // chooses the other.
    bool chooseInGroup(const char *checkedName, const char *wantedName)
    {
        const auto wantedChecked = [&] {
            const auto *wanted = m_view->findChild<QAbstractButton *>(QLatin1String(wantedName));
            return wanted && wanted->isChecked();
        };
        if (!tabTo(checkedName))
            return false;
        for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Right}) {
            if (wantedChecked())
                return true;
            press(key);
        }
        return wantedChecked();
    }
    // Clicks "ارسال اکنون" on the undo offer: its window ends and the sync that follows sends.
    ::testing::AssertionResult sendNow()
    {
        QAbstractButton *button = nullptr;
        if (!waitFor([&] { return (button = shownButton(undo_texts::kSendNowAction)); }))
            return ::testing::AssertionFailure() << "no undo offer";
        button->click();
        return ::testing::AssertionSuccess();
    }

    // Ends every undo window on the screen and waits until the server has accepted each action
    // and the desk's sync rests, with no run in flight.
    ::testing::AssertionResult sent(const QStringList &actionIds)
    {
        const bool answered = waitFor([&] {
            sendOffered(actionIds);
            for (const QString &id : actionIds)
                if (!m_clinic->actionVerdict(id.toStdString()))
                    return false;
            return sync().activity == DeskSyncActivity::idle && !syncRunning();
        });
        if (!answered)
            return ::testing::AssertionFailure() << "not answered: " << where();
        for (const QString &id : actionIds) {
            const std::string status
                = m_clinic->actionVerdict(id.toStdString())->value("status", std::string());
            if (status != "accepted" && status != "accepted_with_server_adjustment")
                return ::testing::AssertionFailure() << id.toStdString() << ": " << status;
        }
        return ::testing::AssertionSuccess();
    }
    bool syncRunning() const
    {
        return container().notifier(syncControllerProvider).isRunInFlight();
    }
    // One step of sending the actions: «ارسال اکنون» pressed on every undo offer shown (its
    // window ends and a run follows). An action that no offer or run will send any more is sent
    // by a run the test starts (syncWhenDue): one whose offer went before it was pressed (the
    // toast lives on the machine's time; the window's timer, on the test's clock, never fires,
    // though the world's clock has passed the hold) and one left to a retry after a failed
    // push.
    void sendOffered(const QStringList &actionIds)
    {
        for (auto *button : m_view->findChildren<QAbstractButton *>())
            if (button->text() == undo_texts::kSendNowAction && button->isVisible())
                button->click();
        if (!shownButton(undo_texts::kSendNowAction) && !syncRunning() && leftBehind(actionIds))
            syncWhenDue();
    }
    // Whether any of the actions waits in the outbox for a retry, or is held by an undo window
    // that has passed on the world's clock with no run to send it. (A hold still running is
    // the offer's, or one just released by a press whose run is about to start.)
    bool leftBehind(const QStringList &actionIds) const
    {
        return mirrorValue(
                   QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE client_action_id IN"
                                  " ('%1') AND (status = 'failed' OR (status = 'queued' AND"
                                  " not_before_at <= %2))")
                       .arg(actionIds.join(QStringLiteral("', '")))
                       .arg(worldNow().toUnixSeconds()))
                   .toInt64()
               > 0;
    }
    // A run of sync, as the desk's cadence would start one, once every retry the outbox waits
    // for is due: the world moves on to the last of them instead of the test waiting for the
    // machine's clock (the desk measures them on the world's). Joins a run in flight instead.
    void syncWhenDue()
    {
        if (!syncRunning()) {
            const qint64 dueSeconds
                = mirrorValue(QStringLiteral("SELECT COALESCE(MAX(next_retry_at), 0) FROM"
                                             " sync_outbox WHERE status = 'failed'"))
                      .toInt64();
            const qint64 aheadMs = (dueSeconds + 1) * 1000 - worldNow().toMillis();
            if (dueSeconds > 0 && aheadMs > 0)
                m_world->advance(std::chrono::milliseconds(aheadMs));
        }
        testing::waitForTask(container().notifier(syncControllerProvider).syncNow());
    }

    // How many times the action was pushed to the server (an action that depends on it names it
    // too: only the action itself counts).
    std::size_t pushesOf(const QString &clientActionId) const
    {
        using Json = nlohmann::ordered_json;
        const std::string wanted = "/v1" + wire::kOfflinePushPath.toStdString();
        std::size_t count = 0;
        for (const auto &request : m_server.requests()) {
            if (request.path != wanted)
                continue;
            const Json body = Json::parse(request.body, nullptr, false);
            if (!body.is_object() || !body.contains("actions") || !body["actions"].is_array())
                continue;
            for (const Json &action : body["actions"]) {
                const Json id = action.value("client_action_id", Json());
                count += id.is_string() && id.get<std::string>() == clientActionId.toStdString();
            }
        }
        return count;
    }
    // The requests the server received on an API path ("/appointments/a-1/payments").
    std::size_t requestsTo(const QString &apiPath) const
    {
        const std::string wanted = "/v1" + apiPath.toStdString();
        std::size_t count = 0;
        for (const auto &request : m_server.requests())
            count += request.path == wanted ? 1 : 0;
        return count;
    }
    qint64 mirrorCount(const char *table) const
    {
        return mirrorValue(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)))
            .toInt64();
    }
    // The patient's name typed into the picker, and its row clicked once the search has answered.
    ::testing::AssertionResult pickPatient(PatientPicker *picker, const QString &patientId)
    {
        const QString name
            = mirrorValue(QStringLiteral("SELECT display_name FROM patients WHERE id = '%1'")
                              .arg(patientId))
                  .toText();
        QTest::mouseClick(picker->queryField(), Qt::LeftButton);
        if (!reaches([&] { return focused() == picker->queryField(); }))
            return ::testing::AssertionFailure() << "the picker has no focus";
        typeText(name);
        m_clock.advance(std::chrono::seconds(1));
        int row = -1;
        if (!waitFor([&] {
                const auto &options = picker->options();
                const auto found = std::find_if(options.begin(), options.end(), [&](const auto &o) {
                    return o.id == patientId;
                });
                row = found == options.end() ? -1 : int(found - options.begin());
                return !picker->isLoading() && row >= 0;
            }))
            return ::testing::AssertionFailure() << "the picker does not list the patient";
        QTest::mouseClick(picker->optionsList()->viewport(),
                          Qt::LeftButton,
                          Qt::NoModifier,
                          picker->optionsList()
                              ->visualRect(picker->optionsList()->model()->index(row, 0))
                              .center());
        return ::testing::AssertionSuccess();
    }
    // The client action id of the outbox's action of that type once one is queued; empty when
    // none came in time.
    QString queuedActionId(const char *actionType)
    {
        QString id;
        waitFor([&] {
            id = mirrorValue(QStringLiteral("SELECT COALESCE((SELECT client_action_id FROM"
                                            " sync_outbox WHERE action_type = '%1'), '')")
                                 .arg(QLatin1String(actionType)))
                     .toText();
            return !id.isEmpty();
        });
        return id;
    }
    // One value of the mirror.
    sql::Value mirrorValue(const QString &query) const
    {
        const auto database = container().read(db::localDatabaseProvider);
        return testing::waitForTaskThenDrain(database->read([query](sql::Connection &c) {
            return c.queryValue(query).value_or(sql::Value(QString()));
        }),
                                             *database);
    }

    QTemporaryDir m_home;
    test::FakeClinicServer m_server;
    std::unique_ptr<test::FakeClinic> m_clinic;
    platform::PlatformChannels m_channels;
    platform::testing::PlatformFakes m_fakes{m_channels};
    std::shared_ptr<WorldClock> m_world = std::make_shared<WorldClock>();
    bool m_worldPlaced = false;
    ManualClock m_clock{SystemClock().now()};
    std::shared_ptr<ManualTimerSource> m_timers = std::make_shared<ManualTimerSource>(m_clock);
    QWidget *m_view = new QWidget;
    bool m_viewActive = false;
    DeskApplication *m_desk = nullptr;
};

}  // namespace navira::app
