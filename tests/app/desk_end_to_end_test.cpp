// The desk as a receptionist meets it: started the way the entry point starts it, against the
// demo clinic on 127.0.0.1, and driven only by keys typed where the keyboard focus is.
#include "app/composed_desk_fixture.h"
#include "core/db/local_database_providers.h"
#include "core/forms/desk_time_field.h"
#include "core/l10n/persian_numerals.h"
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
#include "features/patients/presentation/patient_form_panels.h"
#include "features/patients/presentation/patients_screen.h"
#include "features/schedule/presentation/appointment_dialogs.h"
#include "features/schedule/presentation/appointment_panel.h"
#include "features/schedule/presentation/appt_dialog_kit.h"
#include "features/schedule/presentation/booking_slideover.h"
#include "features/schedule/presentation/booking_time_engine.h"
#include "foundation/time/manual_timer_source.h"
#include "support/fake_clinic_server/fake_clinic.h"
#include "support/platform/platform_fakes.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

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
class DeskFrontDeskEndToEndTest : public ComposedDeskTest
{
protected:
    // The notes popover opened by itself for today's seeded note and was closed after the
    // sign-in: it would take the first click away.
    ::testing::AssertionResult closeTodaysNotes()
    {
        DayNotesStrip *strip = frontDesk()->notesStrip();
        if (strip->view().notes.empty())
            return ::testing::AssertionFailure() << "no seeded note today";
        return reaches([&] { return !strip->isPopoverOpen(); });
    }

    // A block of the day grid that may move, and the first quarter hour after every live
    // appointment of its column, where it fits whole; the block scrolled into view a little below
    // the page buttons, which float over the top of the columns.
    struct MovableBlock
    {
        FrontDeskDayGrid::Block block;
        int target = 0;
    };
    std::optional<MovableBlock> movableBlockInView() const
    {
        FrontDeskDayGrid *grid = frontDesk()->dayGrid();
        const auto &blocks = grid->blocks();
        const auto movable = std::find_if(
            blocks.begin(), blocks.end(), [](const auto &b) { return b.flags.movable; });
        if (movable == blocks.end())
            return std::nullopt;
        MovableBlock found{*movable, movable->laneEndMinute};
        for (const FrontDeskDayGrid::Block &other : blocks)
            if (other.column == found.block.column
                && countsTowardColumnLoad(other.appointment.rawStatus))
                found.target = std::max(found.target, other.laneEndMinute);
        found.target = (found.target + 14) / 15 * 15 + 15;
        if (found.target + found.block.flags.minutes > 24 * 60)
            return std::nullopt;
        grid->setColumnOffset(
            std::min(found.block.column * kGridColumnWidth, grid->maxColumnOffset()));
        grid->verticalScrollBar()->setValue(int(found.block.startMinute * grid->pixelsPerMinute())
                                            - 100);
        return found;
    }

    // Whether the server holds the appointment starting at `start` and the desk's sync rests.
    bool serverStarts(const QString &appointmentId, Instant start)
    {
        const auto row = m_clinic->record("appointments", appointmentId.toStdString());
        return row
               && Instant::parseIso(QString::fromStdString(row->value("start_at", std::string())))
                      == start
               && sync().activity == DeskSyncActivity::idle;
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
    ASSERT_TRUE(closeTodaysNotes());

    const std::optional<MovableBlock> movable = movableBlockInView();
    ASSERT_TRUE(movable) << "the demo clinic books scheduled and confirmed appointments today";
    FrontDeskDayGrid *grid = screen->dayGrid();
    const FrontDeskDayGrid::Block block = movable->block;
    const QString therapistId = block.appointment.therapistId;
    const int target = movable->target;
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

    // A wheel turned over the therapist drop-down while the focus is elsewhere in the form
    // changes no therapist (Qt's drop-down would take the next one).
    QComboBox *therapists = booking->therapistField();
    ASSERT_NE(therapists, nullptr);
    ASSERT_GT(therapists->count(), 1) << "the demo clinic has several therapists";
    ASSERT_FALSE(therapists->hasFocus());
    const int chosen = therapists->currentIndex();
    {
        const QPointF at(therapists->width() / 2.0, therapists->height() / 2.0);
        // Down moves to the next entry, up to the one before: whichever exists.
        const int delta = chosen + 1 < therapists->count() ? -120 : 120;
        QWheelEvent event(at,
                          therapists->mapToGlobal(at),
                          QPoint(),
                          QPoint(0, delta),
                          Qt::NoButton,
                          Qt::NoModifier,
                          Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(therapists, &event);
    }
    EXPECT_EQ(therapists->currentIndex(), chosen);
    EXPECT_EQ(booking->formState().chosenTherapistId, std::optional<QString>(therapistId));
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
    ASSERT_TRUE(reaches([&] { return serverStarts(block.appointment.id, newStart); }));
    const auto verdict = m_clinic->actionVerdict(clientActionId.toStdString());
    ASSERT_TRUE(verdict.has_value());
    EXPECT_EQ(verdict->value("status", std::string()), "accepted");
    std::size_t pushed = 0;
    for (const auto &request : m_server.requests())
        pushed += request.body.find(clientActionId.toStdString()) != std::string::npos ? 1 : 0;
    EXPECT_EQ(pushed, 1u);
}

// From the appointment panel: the reschedule dialog's time field, laid out left to right, takes
// a time typed on a Persian keyboard, and the appointment reaches the server at that time once.
TEST_F(DeskFrontDeskEndToEndTest, TheRescheduleDialogTakesATimeTypedOnAPersianKeyboard)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(closeTodaysNotes());
    const std::optional<MovableBlock> movable = movableBlockInView();
    ASSERT_TRUE(movable);
    FrontDeskDayGrid *grid = frontDesk()->dayGrid();
    const FrontDeskDayGrid::Block block = movable->block;
    const int target = movable->target;

    // A click on the block opens its panel; its reschedule command opens the dialog.
    const QRectF box = grid->blockRect(grid->blockOf(block.appointment.id));
    const QPoint on = (box.topLeft() + QPointF(24, 6)).toPoint();
    ASSERT_EQ(grid->hitAt(on).kind, FrontDeskDayGrid::Hit::Kind::block);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, on);
    AppointmentSlideoverBody *panel = nullptr;
    ASSERT_TRUE(reaches([&] {
        panel = m_view->findChild<AppointmentSlideoverBody *>();
        return panel && panel->isVisible() && panel->view().loaded
               && panel->commandButton(AppointmentCommand::reschedule);
    }));
    QTest::mouseClick(panel->commandButton(AppointmentCommand::reschedule), Qt::LeftButton);
    RescheduleDialog *dialog = nullptr;
    ASSERT_TRUE(reaches([&] {
        dialog = m_view->findChild<RescheduleDialog *>();
        return dialog && dialog->isVisible();
    }));

    // Typed on a Persian keyboard where the hours are: they read first, left to right.
    DeskTimeField *field = dialog->timeField();
    EXPECT_EQ(field->layoutDirection(), Qt::LeftToRight);
    field->setFocus();
    ASSERT_TRUE(reaches([&] { return focused() == field; }));
    press(Qt::Key_Home);
    const QTime wanted(target / 60, target % 60);
    typeText(PersianNumerals::toPersian(wanted.toString(QStringLiteral("HHmm"))));
    EXPECT_EQ(field->time(), wanted);
    EXPECT_EQ(field->text(), PersianNumerals::toPersian(wanted.toString(QStringLiteral("HH:mm"))));
    QAbstractButton *save = dialog->footer()->primaryButton();
    ASSERT_TRUE(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);

    const Instant newStart
        = *block.appointment.startInstant() + std::chrono::minutes(target - block.startMinute);
    ASSERT_TRUE(sendNow());
    ASSERT_TRUE(reaches([&] { return serverStarts(block.appointment.id, newStart); }));
}

// The patients page of the desk: in the registration panel Enter in the first and last name
// moves on to the next field and sends nothing; only Enter further on sends the form.
TEST_F(DeskFrontDeskEndToEndTest, EnterInAPatientsNamesMovesOnWithoutSending)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    root().router().go(QString::fromLatin1(desk_paths::kPatients));
    PatientsScreen *patients = nullptr;
    ASSERT_TRUE(reaches([&] {
        patients = m_view->findChild<PatientsScreen *>();
        return patients && patients->isVisible() && patients->registerButton()->isVisible();
    }));
    QTest::mouseClick(patients->registerButton(), Qt::LeftButton);
    PatientRegisterForm *form = nullptr;
    ASSERT_TRUE(reaches([&] {
        form = m_view->findChild<PatientRegisterForm *>();
        return form && form->isVisible();
    }));
    const qint64 before = mirrorCount("patients");
    PatientFormFields *fields = form->fields();
    fields->firstName()->input()->setFocus();
    ASSERT_TRUE(reaches([&] { return focused() == fields->firstName()->input(); }));
    typeText(QStringLiteral("سارا"));
    press(Qt::Key_Return);
    ASSERT_TRUE(reaches([&] { return focused() == fields->lastName()->input(); }));
    EXPECT_EQ(fields->firstName()->error(), std::nullopt);
    typeText(QStringLiteral("کریمی"));
    press(Qt::Key_Return);
    ASSERT_TRUE(reaches([&] { return focused() == fields->phone()->input(); }));
    EXPECT_EQ(fields->lastName()->error(), std::nullopt);
    EXPECT_EQ(fields->phone()->error(), std::nullopt) << "nothing was sent yet";
    // Enter in the mobile sends the form, which asks for the mobile.
    press(Qt::Key_Return);
    ASSERT_TRUE(reaches([&] { return fields->phone()->error().has_value(); }));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(mirrorCount("patients"), before);
}

INSTANTIATE_TEST_SUITE_P(
    SignIn,
    DeskEndToEndTest,
    ::testing::Values(DeskSignInCase{"passwordByEmail", "admin@ava-clinic.example", false},
                      DeskSignInCase{"oneTimeCodeByPhone", "+989121110001", true}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace navira::app
