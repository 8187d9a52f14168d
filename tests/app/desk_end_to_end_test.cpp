// The desk as a receptionist meets it: started the way the entry point starts it, against the
// demo clinic on 127.0.0.1, and driven only by keys typed where the keyboard focus is.
#include "app/composed_desk_fixture.h"
#include "core/db/local_database_providers.h"
#include "core/navigation/desk_routes.h"
#include "core/network/api_client_providers.h"
#include "core/network/wire_protocol.h"
#include "core/sync_engine/sync_engine_providers.h"
#include "core/time/clinic_time_providers.h"
#include "core/undo/desk_undo_texts.h"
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

class DeskEndToEndTest :
    public ComposedDeskTest,
    public ::testing::WithParamInterface<DeskSignInCase>
{};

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
    type(QString::fromLatin1(kPin));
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
    type(QString::fromLatin1(kPin));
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
using DeskFrontDeskEndToEndTest = ComposedDeskTest;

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
    // The notes popover opened by itself for today's seeded note and was closed after the sign-in:
    // it would take the first click away.
    ASSERT_FALSE(screen->notesStrip()->view().notes.empty());
    ASSERT_FALSE(screen->notesStrip()->isPopoverOpen());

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
