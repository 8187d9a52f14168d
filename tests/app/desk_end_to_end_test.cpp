// The desk as a receptionist meets it: started the way the entry point starts it, against the
// demo clinic on 127.0.0.1, and driven only by keys typed where the keyboard focus is.
#include "app/desk_root_view.h"
#include "app/desk_startup.h"
#include "core/db/local_database_providers.h"
#include "core/navigation/desk_routes.h"
#include "core/network/api_client_providers.h"
#include "core/network/wire_protocol.h"
#include "core/sync_engine/sync_engine_providers.h"
#include "core/time/clinic_time_providers.h"
#include "core/undo/desk_undo_texts.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_toast.h"
#include "engine/application_entry.h"
#include "features/front_desk/domain/day_grid_rules.h"
#include "features/front_desk/presentation/front_desk_screen.h"
#include "features/front_desk/presentation/workspace/day_notes_strip.h"
#include "features/front_desk/presentation/workspace/empty_slot_menu.h"
#include "features/front_desk/presentation/workspace/front_desk_day_grid.h"
#include "features/front_desk/presentation/workspace/reschedule_confirm_dialog.h"
#include "features/schedule/presentation/booking_slideover.h"
#include "features/schedule/presentation/booking_time_engine.h"
#include "foundation/time/manual_timer_source.h"
#include "support/fake_clinic_server/fake_clinic.h"
#include "support/platform/platform_fakes.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

namespace navira::app {
namespace {

constexpr auto kDeskE2eWait = 60000;  // ms; a bound for network answers under sanitizers
constexpr const char *kDeskE2ePin = "482913";

struct DeskSignInCase
{
    const char *name;
    const char *identifier;
    bool byCode;
};

void PrintTo(const DeskSignInCase &c, std::ostream *out)
{
    *out << c.name;
}

class DeskEndToEndTest : public ::testing::TestWithParam<DeskSignInCase>
{
protected:
    DeskEndToEndTest()
    {
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        m_view->resize(1280, 800);
        m_view->show();
        // Keys go to the active window, as on a desk.
        m_view->activateWindow();
        m_viewActive = QTest::qWaitForWindowActive(m_view);
    }
    ~DeskEndToEndTest() override
    {
        // As the program ends: the event loop quits, then the view goes, still shown; the desk
        // goes before the server it talks to.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        delete m_view;
        m_server.stop();
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_viewActive);
        ASSERT_TRUE(m_server.start());
        m_clinic = std::make_unique<test::FakeClinic>(m_server);
    }

    // The same start-up as the entry point's, pointed at the fake clinic, with timers that only
    // fire when the test says so.
    DeskApplication &startTheDesk()
    {
        DeskStartOptions options;
        options.overrideProviders = [this](state::ProviderContainer &container) {
            container.overrideWithValue(
                apiClientSettingsProvider,
                ApiClientSettings{QUrl(QString::fromStdString(m_server.baseUrl() + "/v1")),
                                  QByteArrayLiteral("2.0.0+8"),
                                  QStringLiteral("desk-e2e")});
            container.overrideWithValue(timerSourceProvider,
                                        std::shared_ptr<TimerSource>(m_timers));
        };
        startDesk(m_context, options);
        m_desk = m_view->findChild<DeskApplication *>();
        if (!m_desk)
            throw std::runtime_error("the desk did not start");
        return *m_desk;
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
            kDeskE2eWait);
    }

    ::testing::AssertionResult reaches(const std::function<bool()> &done)
    {
        if (waitFor(done))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << where();
    }

    DeskRootView &root() const { return *m_desk->root(); }
    LockPhase phase() const { return root().lockState().phase; }
    bool phaseIs(LockPhase expected) const
    {
        return m_desk->root() && root().lockScreen() && phase() == expected
               && !root().lockState().isBusy;
    }
    QString path() const { return root().router().currentLocation().path(); }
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

    QWidget *focused() const { return QApplication::focusWidget(); }
    // Whether the keyboard focus is on the named widget or inside it (the six cells).
    bool focusIsIn(const char *objectName) const
    {
        const auto *target = m_view->findChild<QWidget *>(QLatin1String(objectName));
        return target && focused() && (target == focused() || target->isAncestorOf(focused()));
    }
    // One key at a time to wherever the focus is, which the six cells move on each digit.
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(focused(), c.toLatin1());
    }
    void press(Qt::Key key) { QTest::keyClick(focused(), key); }
    // Tab until the named widget has the focus, as a person moves through the card.
    bool tabTo(const char *objectName)
    {
        for (int step = 0; step < 40; ++step) {
            if (focused() && focused()->objectName() == QLatin1String(objectName))
                return true;
            press(Qt::Key_Tab);
        }
        return false;
    }
    // A button reached by Tab and pressed with the space bar.
    bool pressButton(const char *objectName)
    {
        if (!tabTo(objectName))
            return false;
        press(Qt::Key_Space);
        return true;
    }

    // The method switch is one exclusive group: Tab reaches its checked button, an arrow key
    // chooses the other (the pane is then built again for that method).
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

    std::size_t requestsTo(const QString &apiPath) const
    {
        const std::string wanted = "/v1" + apiPath.toStdString();
        std::size_t count = 0;
        for (const auto &request : m_server.requests())
            count += request.path == wanted ? 1 : 0;
        return count;
    }
    qint64 mirrorCount(const char *table)
    {
        const auto database = m_desk->container().read(db::localDatabaseProvider);
        const QString query = QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table));
        return testing::waitForTask(database->read([query](sql::Connection &c) {
            return c.queryValue(query).value_or(sql::Value(qint64(0))).toInt64();
        }));
    }
    const SyncSnapshot &sync() const
    {
        return m_desk->container().notifier(syncControllerProvider).state();
    }

    QTemporaryDir m_home;
    test::FakeClinicServer m_server;
    std::unique_ptr<test::FakeClinic> m_clinic;
    platform::PlatformChannels m_channels;
    platform::testing::PlatformFakes m_fakes{m_channels};
    ManualClock m_clock{SystemClock().now()};
    std::shared_ptr<ManualTimerSource> m_timers = std::make_shared<ManualTimerSource>(m_clock);
    QWidget *m_view = new QWidget;
    engine::ApplicationContext m_context{{}, m_view, m_channels};
    bool m_viewActive = false;
    DeskApplication *m_desk = nullptr;
};

TEST_P(DeskEndToEndTest, SignsInSetsUpSyncsLocksAndUnlocksWithThePin)
{
    const DeskSignInCase &c = GetParam();
    startTheDesk();
    ASSERT_TRUE(reaches([&] { return phaseIs(LockPhase::onlineLogin); }));
    EXPECT_EQ(path(), QLatin1String(desk_paths::kLock));
    EXPECT_TRUE(root().lockState().isLocked);

    // Sign-in: the identifier field has the focus.
    ASSERT_NE(focused(), nullptr);
    if (c.byCode) {
        ASSERT_TRUE(chooseInGroup("lockMethodPassword", "lockMethodCode"));
        ASSERT_TRUE(tabTo("lockIdentifier"));
        type(QString::fromLatin1(c.identifier));
        press(Qt::Key_Return);
        ASSERT_TRUE(reaches([&] { return root().lockState().otpSent; }));
        // The first of the six cells takes the code; the sixth digit sends it.
        ASSERT_TRUE(reaches([&] { return focusIsIn("lockCodeInput"); }));
        type(QString::fromLatin1(test::kDemoOneTimeCode));
        ASSERT_TRUE(reaches([&] { return phaseIs(LockPhase::collectOfflinePasswordAfterOtp); }));
        ASSERT_TRUE(tabTo("lockPassword"));
        type(QString::fromLatin1(test::kDemoPassword));
        press(Qt::Key_Return);
    } else {
        ASSERT_TRUE(tabTo("lockIdentifier"));
        type(QString::fromLatin1(c.identifier));
        ASSERT_TRUE(tabTo("lockPassword"));
        type(QString::fromLatin1(test::kDemoPassword));
        press(Qt::Key_Return);
    }

    // Set-up: the demo clinic, then the first of its two locations, then the PIN.
    ASSERT_TRUE(reaches([&] { return phaseIs(LockPhase::setupClinic); }));
    ASSERT_TRUE(pressButton("lockClinic0"));
    ASSERT_TRUE(reaches([&] { return phaseIs(LockPhase::setupLocation); }));
    ASSERT_TRUE(pressButton("lockLocation0"));
    ASSERT_TRUE(reaches([&] { return phaseIs(LockPhase::setupPin); }));
    ASSERT_TRUE(focusIsIn("lockPinInput"));
    type(QString::fromLatin1(kDeskE2ePin));
    press(Qt::Key_Return);

    // The front desk, with the first clinic download and a sync run behind it.
    ASSERT_TRUE(reaches([&] { return path() == QLatin1String(desk_paths::kFrontDesk); }));
    EXPECT_FALSE(root().lockState().isLocked);
    ASSERT_TRUE(reaches([&] {
        return sync().lastSuccessfulSyncAt.has_value() && sync().activity == DeskSyncActivity::idle;
    }));
    EXPECT_EQ(requestsTo(wire::kOfflineBootstrapPath), 1u);
    const std::optional<Instant> firstSync = sync().lastSuccessfulSyncAt;
    EXPECT_EQ(mirrorCount("patients"), static_cast<qint64>(m_clinic->records("patients").size()));
    EXPECT_GT(mirrorCount("patients"), 0);
    // The reception scope carries the appointments around today, not the whole calendar.
    EXPECT_GT(mirrorCount("appointments"), 0);

    // Locked, the desk asks for the PIN; its sixth digit unlocks.
    root().lockAndRoute();
    ASSERT_TRUE(reaches([&] { return phaseIs(LockPhase::pinForExistingSetup); }));
    EXPECT_EQ(path(), QLatin1String(desk_paths::kLock));
    ASSERT_TRUE(focusIsIn("lockPinInput"));
    type(QString::fromLatin1(kDeskE2ePin));
    ASSERT_TRUE(reaches([&] { return path() == QLatin1String(desk_paths::kFrontDesk); }));
    EXPECT_FALSE(root().lockState().isLocked);
    // Every unlock brings the mirror up to date again.
    ASSERT_TRUE(reaches([&] {
        return requestsTo(wire::kOfflineBootstrapPath) == 2
               && sync().lastSuccessfulSyncAt > firstSync
               && sync().activity == DeskSyncActivity::idle;
    }));
}

// The receptionist's day: the desk lands on today's front desk of the demo clinic, and a day note
// typed into the notes strip reaches the server once.
class DeskFrontDeskEndToEndTest : public DeskEndToEndTest
{
protected:
    // Typed text: one key event per character carrying the text, as a keyboard sends it.
    void typeText(const QString &text)
    {
        for (const QChar c : text) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(focused(), &down);
            QApplication::sendEvent(focused(), &up);
        }
    }
    FrontDeskScreen *frontDesk() const { return m_view->findChild<FrontDeskScreen *>(); }

    // Signs in as the clinic's admin, sets the workstation up on the first location and waits
    // for today's front desk with its appointments, after the first sync.
    void signInToTodaysFrontDesk()
    {
        startTheDesk();
        ASSERT_TRUE(reaches([&] { return phaseIs(LockPhase::onlineLogin); }));
        ASSERT_TRUE(tabTo("lockIdentifier"));
        type(QStringLiteral("admin@ava-clinic.example"));
        ASSERT_TRUE(tabTo("lockPassword"));
        type(QString::fromLatin1(test::kDemoPassword));
        press(Qt::Key_Return);
        ASSERT_TRUE(reaches([&] { return phaseIs(LockPhase::setupClinic); }));
        ASSERT_TRUE(pressButton("lockClinic0"));
        ASSERT_TRUE(reaches([&] { return phaseIs(LockPhase::setupLocation); }));
        ASSERT_TRUE(pressButton("lockLocation0"));
        ASSERT_TRUE(reaches([&] { return phaseIs(LockPhase::setupPin); }));
        type(QString::fromLatin1(kDeskE2ePin));
        press(Qt::Key_Return);
        ASSERT_TRUE(reaches([&] { return path() == QLatin1String(desk_paths::kFrontDesk); }));
        ASSERT_TRUE(reaches([&] {
            return sync().lastSuccessfulSyncAt.has_value()
                   && sync().activity == DeskSyncActivity::idle;
        }));
        ASSERT_TRUE(reaches([&] {
            return frontDesk() && frontDesk()->view().load == FrontDeskScreenView::Load::ready
                   && !frontDesk()->view().visibleAppointments().empty();
        }));
    }

    // Clicks "ارسال اکنون" on the undo offer: its window ends and the sync that follows sends.
    ::testing::AssertionResult sendNow()
    {
        QAbstractButton *button = nullptr;
        const bool shown = waitFor([&] {
            for (auto *candidate : m_view->findChildren<QAbstractButton *>())
                if (candidate->text() == undo_texts::kSendNowAction && candidate->isVisible())
                    button = candidate;
            return button != nullptr;
        });
        if (!shown)
            return ::testing::AssertionFailure() << "no undo offer";
        button->click();
        return ::testing::AssertionSuccess();
    }
};

TEST_F(DeskFrontDeskEndToEndTest, LandsOnTodaysAppointmentsAndADayNoteFromTheStripSyncsOnce)
{
    // Today's front desk, its appointments in their therapists' columns.
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const FrontDeskScreenView &view = frontDesk()->view();
    EXPECT_EQ(view.anchor, view.today);
    QSet<QString> columns;
    for (const TherapistDemo &therapist : view.columns())
        columns << therapist.id;
    for (const AppointmentDemo &appointment : view.visibleAppointments())
        EXPECT_TRUE(columns.contains(appointment.therapistId)) << appointment.id.toStdString();

    // The strip: its popover may have opened by itself for the seeded note of today.
    DayNotesStrip *strip = frontDesk()->notesStrip();
    ASSERT_TRUE(reaches([&] { return strip->view().loaded && !strip->view().notes.empty(); }));
    if (!strip->isPopoverOpen()) {
        ASSERT_TRUE(tabTo("frontDeskNotes"));
        press(Qt::Key_Space);
    }
    ASSERT_TRUE(reaches([&] { return strip->panel() && focused() == strip->panel()->input(); }));
    const QString body = QStringLiteral("کلید اتاق ۳ پیش نگهبان است");
    typeText(body);
    press(Qt::Key_Return);
    ASSERT_TRUE(reaches([&] {
        const auto &notes = strip->view().notes;
        return std::any_of(
            notes.begin(), notes.end(), [&](const DayNote &n) { return n.body == body; });
    }));
    // "Send now" on the undo offer ends its window, and the sync that follows sends the note.
    ASSERT_TRUE(sendNow());
    ASSERT_TRUE(reaches([&] {
        const auto notes = m_clinic->records("day_notes");
        return std::count_if(notes.begin(),
                             notes.end(),
                             [&](const auto &n) {
                                 return n.value("body", std::string()) == body.toStdString();
                             })
                   == 1
               && sync().activity == DeskSyncActivity::idle;
    }));
    const auto notes = m_clinic->records("day_notes");
    EXPECT_EQ(std::count_if(notes.begin(),
                            notes.end(),
                            [&](const auto &n) {
                                return n.value("body", std::string()) == body.toStdString();
                            }),
              1);

    // "نوبت جدید" opens the booking slide-over on the day shown.
    if (strip->isPopoverOpen()) {
        ASSERT_TRUE(reaches([&] { return focused() == strip->panel()->input(); }));
        press(Qt::Key_Escape);
        ASSERT_TRUE(reaches([&] { return !strip->isPopoverOpen(); }));
    }
    ASSERT_TRUE(tabTo("frontDeskNewAppointment"));
    press(Qt::Key_Space);
    ASSERT_TRUE(reaches([&] {
        const auto *booking = m_view->findChild<BookingSlideoverBody *>();
        return booking && booking->isVisible();
    }));
}

// From the day grid: a right click on free time opens the empty-slot menu, whose new appointment
// opens the booking slide-over on that therapist and quarter hour; a block dragged to free time of
// its own column and confirmed is queued with its undo and reaches the server once.
TEST_F(DeskFrontDeskEndToEndTest, TheDayGridBooksFromFreeTimeAndMovesABlockOnTheServerOnce)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    FrontDeskScreen *screen = frontDesk();
    // The notes popover opens by itself for today's seeded note; it takes the first click away.
    DayNotesStrip *strip = screen->notesStrip();
    ASSERT_TRUE(reaches([&] { return strip->view().loaded && !strip->view().notes.empty(); }));
    ASSERT_TRUE(reaches([&] { return strip->isPopoverOpen(); }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(reaches([&] { return !strip->isPopoverOpen(); }));

    // A block that may move, and the first quarter hour after every live appointment of its
    // column, where it fits whole.
    FrontDeskDayGrid *grid = screen->dayGrid();
    int index = -1;
    for (int i = 0; i < int(grid->blocks().size()) && index < 0; ++i)
        if (grid->blocks()[std::size_t(i)].flags.movable)
            index = i;
    ASSERT_GE(index, 0) << "the demo clinic books scheduled and confirmed appointments today";
    const FrontDeskDayGrid::Block block = grid->blocks()[std::size_t(index)];
    const QString therapistId = block.appointment.therapistId;
    int target = block.laneEndMinute;
    for (const FrontDeskDayGrid::Block &other : grid->blocks())
        if (other.column == block.column && countsTowardColumnLoad(other.appointment.rawStatus))
            target = std::max(target, other.laneEndMinute);
    target = (target + 14) / 15 * 15 + 15;
    ASSERT_LE(target + block.flags.minutes, 24 * 60);
    grid->setColumnOffset(std::min(block.column * kGridColumnWidth, grid->maxColumnOffset()));
    // The block a little below the page buttons, which float over the top of the columns.
    grid->verticalScrollBar()->setValue(int(block.startMinute * grid->pixelsPerMinute()) - 100);
    const QPoint freePoint = grid->pointAt(block.column, target) + QPoint(0, 3);
    ASSERT_TRUE(grid->bodyRect().contains(grid->pointAt(block.column, target + 30)));
    ASSERT_EQ(grid->hitAt(freePoint).kind, FrontDeskDayGrid::Hit::Kind::free);

    // Right click → the menu → N: the booking slide-over, on that therapist and time.
    QTest::mouseClick(grid->viewport(), Qt::RightButton, Qt::NoModifier, freePoint);
    ASSERT_TRUE(reaches([&] {
        const auto *menu = m_view->findChild<EmptySlotMenu *>();
        return menu && !menu->isClosed() && focused() == menu;
    }));
    press(Qt::Key_N);
    BookingSlideoverBody *booking = nullptr;
    ASSERT_TRUE(reaches([&] {
        booking = m_view->findChild<BookingSlideoverBody *>();
        return booking && booking->isVisible();
    }));
    EXPECT_EQ(booking->formState().chosenTherapistId, std::optional<QString>(therapistId));
    EXPECT_EQ(booking->timeEngine()->time(), QTime(target / 60, target % 60));
    QTest::mouseClick(booking->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(reaches([&] {
        const auto *open = m_view->findChild<BookingSlideoverBody *>();
        return !open || !open->isVisible();
    }));

    // The block dragged down to that time, its top edge landing on it.
    const QRectF box = grid->blockRect(grid->blockOf(block.appointment.id));
    const QPoint from = (box.topLeft() + QPointF(24, 6)).toPoint();
    const QPoint to
        = from
          + QPoint(0, int(std::lround((target - block.startMinute) * grid->pixelsPerMinute())));
    ASSERT_EQ(grid->hitAt(from).kind, FrontDeskDayGrid::Hit::Kind::block);
    ASSERT_TRUE(grid->bodyRect().contains(to + QPoint(0, int(box.height()))));
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(grid->viewport(), from + (to - from) * step / 10);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, to);
    RescheduleConfirmDialog *dialog = nullptr;
    ASSERT_TRUE(reaches([&] {
        dialog = m_view->findChild<RescheduleConfirmDialog *>();
        return dialog && !dialog->isClosed();
    }));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    const Instant newStart
        = *block.appointment.startInstant() + std::chrono::minutes(target - block.startMinute);

    // Queued with its undo, then sent.
    const auto database = m_desk->container().read(db::localDatabaseProvider);
    QString clientActionId;
    ASSERT_TRUE(reaches([&] {
        clientActionId = testing::waitForTask(database->read([](sql::Connection &c) {
            return c
                .queryValue(QStringLiteral("SELECT client_action_id FROM sync_outbox"
                                           " WHERE action_type = 'RescheduleAppointment'"))
                .value_or(sql::Value(QString()))
                .toText();
        }));
        return !clientActionId.isEmpty();
    }));
    ASSERT_TRUE(reaches([&] {
        for (auto *button : m_view->findChildren<QAbstractButton *>())
            if (button->text() == undo_texts::kUndoAction && button->isVisible())
                return true;
        return false;
    }));
    // The undo toast does not take the keyboard: Space and Enter right after the move go to the
    // page, never to «برگرداندن», and the move stays queued.
    ASSERT_TRUE(focused());
    for (QWidget *w = focused(); w; w = w->parentWidget())
        ASSERT_FALSE(qobject_cast<DeskToastCard *>(w)) << "the toast took the keyboard";
    press(Qt::Key_Space);
    press(Qt::Key_Return);
    closeAllDeskOverlays(m_view);
    const auto queued = [&] {
        return testing::waitForTask(database->read([clientActionId](sql::Connection &c) {
            return c
                .queryValue(QStringLiteral("SELECT count(*) FROM sync_outbox"
                                           " WHERE client_action_id = ?"),
                            clientActionId)
                .value_or(sql::Value(qint64(0)))
                .toInt64();
        }));
    };
    EXPECT_EQ(queued(), 1);
    ASSERT_TRUE(sendNow());
    const std::string id = block.appointment.id.toStdString();
    ASSERT_TRUE(reaches([&] {
        const auto row = m_clinic->record("appointments", id);
        return row
               && Instant::parseIso(QString::fromStdString(row->value("start_at", std::string())))
                      == newStart
               && sync().activity == DeskSyncActivity::idle;
    }));
    const auto verdict = m_clinic->actionVerdict(clientActionId.toStdString());
    ASSERT_TRUE(verdict.has_value());
    EXPECT_EQ(verdict->value("status", std::string()), "accepted");
    std::size_t pushed = 0;
    for (const auto &request : m_server.requests())
        pushed += request.body.find(clientActionId.toStdString()) != std::string::npos ? 1 : 0;
    EXPECT_EQ(pushed, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    SignIn,
    DeskEndToEndTest,
    ::testing::Values(DeskSignInCase{"passwordByEmail", "admin@ava-clinic.example", false},
                      DeskSignInCase{"oneTimeCodeByPhone", "+989121110001", true}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace navira::app
