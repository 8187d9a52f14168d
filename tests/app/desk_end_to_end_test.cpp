// The desk as a receptionist meets it: started the way the entry point starts it, against the
// demo clinic on 127.0.0.1, and driven only by keys typed where the keyboard focus is.
#include "app/composed_desk_fixture.h"
#include "core/db/local_database_providers.h"
#include "core/domain/appointment_status_ui.h"
#include "core/forms/desk_time_field.h"
#include "core/l10n/persian_numerals.h"
#include "core/navigation/desk_routes.h"
#include "core/network/api_client_providers.h"
#include "core/network/wire_protocol.h"
#include "core/screen/desk_feature_registry.h"
#include "core/sync_engine/sync_engine_providers.h"
#include "core/time/clinic_time_providers.h"
#include "core/undo/desk_undo_texts.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_toast.h"
#include "engine/application_entry.h"
#include "features/appointments/application/appointment_actions.h"
#include "features/appointments/data/appointment_action_store.h"
#include "features/appointments/domain/appointment_changes.h"
#include "features/front_desk/domain/day_grid_rules.h"
#include "features/front_desk/presentation/front_desk_screen.h"
#include "features/front_desk/presentation/workspace/day_notes_strip.h"
#include "features/front_desk/presentation/workspace/empty_slot_menu.h"
#include "features/front_desk/presentation/workspace/front_desk_day_grid.h"
#include "features/front_desk/presentation/workspace/reschedule_confirm_dialog.h"
#include "features/patients/application/patient_list_providers.h"
#include "features/patients/presentation/patient_form_panels.h"
#include "features/patients/presentation/patients_screen.h"
#include "features/schedule/application/walk_in_registration.h"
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

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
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
    // sign-in.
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
    } else {
        // Open by itself, it left the keys where they were: a click into its field.
        QTest::mouseClick(strip->panel()->input(), Qt::LeftButton);
    }
    ASSERT_TRUE(reaches([&] { return strip->panel() && focused() == strip->panel()->input(); }));
    const QString body = QStringLiteral("کلید اتاق ۳ پیش نگهبان است");
    typeText(body);
    const ToastWatch watch(toasts());
    press(Qt::Key_Return);
    ASSERT_TRUE(reaches([&] {
        const auto &notes = strip->view().notes;
        return std::any_of(
            notes.begin(), notes.end(), [&](const DayNote &n) { return n.body == body; });
    }));
    ASSERT_TRUE(reaches([&] { return shownButton(undo_texts::kUndoAction) != nullptr; }));
    EXPECT_EQ(watch.count(), 1u) << "one toast per note";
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
    // The moving copy shows the time it lands on, not the one it left.
    EXPECT_EQ(grid->dragMinute(), std::optional<int>(target));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_EQ(grid->dragMinute(), std::nullopt);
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

// The receptionist's paths as the server answers them: every action below is queued at the desk,
// sent with "ارسال اکنون" and comes back from the fake clinic in the next pull.
class DeskServerAnswersEndToEndTest : public DeskFrontDeskEndToEndTest
{
protected:
    state::ProviderContainer &container() const { return m_desk->container(); }
    std::shared_ptr<AppointmentActions> actions() const
    {
        return container().read(appointmentActionsProvider);
    }
    std::optional<db::Appointment> mirrorAppointment(const QString &id) const
    {
        return testing::waitForTask(
            AppointmentActionStore(container().read(db::localDatabaseProvider)).appointment(id));
    }
    // A walk-in registered and booked in a free quarter hour after every live appointment of the
    // first column; the booking waits for the registration.
    std::pair<PatientRegistrationResult, CreatedAppointment> bookAWalkIn(const QString &phone)
    {
        std::pair<PatientRegistrationResult, CreatedAppointment> made;
        FrontDeskDayGrid *grid = frontDesk()->dayGrid();
        EXPECT_FALSE(grid->blocks().empty());
        if (grid->blocks().empty())
            return made;
        const FrontDeskDayGrid::Block first = grid->blocks().front();
        int target = 0;
        for (const FrontDeskDayGrid::Block &other : grid->blocks())
            if (other.column == first.column && countsTowardColumnLoad(other.appointment.rawStatus))
                target = std::max(target, other.laneEndMinute);
        target = (target + 14) / 15 * 15 + 15;
        EXPECT_LE(target + 30, 24 * 60);
        const Instant start
            = *first.appointment.startInstant() + std::chrono::minutes(target - first.startMinute);

        PatientRegistrationInput walkIn;
        walkIn.firstName = QStringLiteral("نگار");
        walkIn.lastName = QStringLiteral("امینی");
        walkIn.phone = phone;
        made.first = testing::waitForTask(createWalkInPatient(*actions(), walkIn));
        EXPECT_FALSE(made.first.actionId.isEmpty());
        AppointmentBooking booking;
        booking.patientId = made.first.patientId;
        booking.patientDisplayName = QStringLiteral("نگار امینی");
        booking.patientFileNumber = made.first.fileNumber;
        booking.therapistId = first.appointment.therapistId;
        booking.startAt = start;
        booking.durationMinutes = 30;
        booking.clientGeneratedSlot = true;
        booking.priceLeftToServer = true;
        booking.dependsOnActionIds = {made.first.actionId};
        made.second = testing::waitForTask(actions()->createAppointment(booking));
        return made;
    }
    // One more run of sync: the server's copies come down again.
    void pullAgain()
    {
        testing::waitForTask(container().notifier(syncControllerProvider).syncNow());
        ASSERT_TRUE(reaches([&] { return sync().activity == DeskSyncActivity::idle; }));
    }
    // The mirror's appointments that still hold their time and have not arrived, by start.
    std::vector<std::pair<QString, QString>> waiting() const
    {
        const auto database = container().read(db::localDatabaseProvider);
        return testing::waitForTask(database->read([](sql::Connection &c) {
            std::vector<std::pair<QString, QString>> out;
            sql::Statement row = c.query(
                "SELECT id, status FROM appointments WHERE status IN ('SCHEDULED', 'CONFIRMED') "
                "AND checked_in_at IS NULL AND server_revision IS NOT NULL ORDER BY start_at");
            while (row.step())
                out.emplace_back(row.text(0), row.text(1));
            return out;
        }));
    }
    AppointmentSlideoverBody *openPanel(const QString &id)
    {
        container()
            .read(deskFeatureRegistryProvider)
            ->openRecord(DeskRecordKind::appointment, container(), frontDesk(), id);
        AppointmentSlideoverBody *panel = nullptr;
        waitFor([&] {
            panel = m_view->findChild<AppointmentSlideoverBody *>();
            return panel && panel->view().loaded && panel->view().row;
        });
        return panel;
    }
};

// Check-in keeps the status the protocol gives it, so after sync the appointment can still be
// completed and paid; a no-show's and a cancellation's reasons survive the next pull; the
// patients list shows the server's registration date and the appointment summary.
TEST_F(DeskServerAnswersEndToEndTest, ArrivalOutcomesAndReasonsComeBackAsTheProtocolSays)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const std::vector<std::pair<QString, QString>> held = waiting();
    ASSERT_GE(held.size(), 3u) << "the demo clinic books appointments around today";
    const QString arriving = held[0].first;
    const QString missed = held[1].first;
    const QString cancelled = held[2].first;
    const QString statusBefore = held[0].second;

    // Arrival: the check-in time, and the status as it was.
    const std::optional<QString> checkIn = testing::waitForTask(actions()->markArrived(arriving));
    ASSERT_TRUE(checkIn);
    ASSERT_TRUE(sent({*checkIn}));
    const auto onServer = m_clinic->record("appointments", arriving.toStdString());
    ASSERT_TRUE(onServer);
    EXPECT_EQ(onServer->value("status", std::string()), statusBefore.toStdString());
    EXPECT_TRUE(onServer->value("checked_in_at", nlohmann::ordered_json()).is_string());
    pullAgain();
    if (HasFatalFailure())
        return;
    const std::optional<db::Appointment> arrived = mirrorAppointment(arriving);
    ASSERT_TRUE(arrived);
    EXPECT_EQ(arrived->status, statusBefore);
    EXPECT_TRUE(arrived->checkedInAt.has_value());
    EXPECT_EQ(arrived->syncState, u"clean");

    // Its panel offers completion and the money card, and names the status in Persian.
    AppointmentSlideoverBody *panel = openPanel(arriving);
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(panel->commandButton(AppointmentCommand::complete), nullptr);
    EXPECT_NE(panel->moneyCard(), nullptr);
    EXPECT_TRUE(panel->headerBadges().contains(statusCodeLabel(statusBefore)));
    EXPECT_FALSE(panel->headerBadges().contains(statusBefore));

    // Completed on the server, and still payable at the desk.
    const QString done = testing::waitForTask(actions()->markDone(arriving));
    ASSERT_TRUE(sent({done}));
    pullAgain();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(
        m_clinic->record("appointments", arriving.toStdString())->value("status", std::string()),
        "COMPLETED");
    const std::optional<db::Appointment> completed = mirrorAppointment(arriving);
    ASSERT_TRUE(completed);
    EXPECT_EQ(completed->status, u"COMPLETED");
    EXPECT_FALSE(appointmentUnpayableReason(*completed).has_value());
    EXPECT_GT(appointmentAmountDue(*completed), 0);

    // Reasons: kept in their columns on the server and in the mirror after the next pull.
    const QString noShow
        = testing::waitForTask(actions()->markNoShow(missed, QStringLiteral("فراموش کرد")));
    ASSERT_TRUE(sent({noShow}));
    const QString cancel = testing::waitForTask(
        actions()->cancel(CancelActor::patient, cancelled, QStringLiteral("بیماری")));
    ASSERT_TRUE(sent({cancel}));
    pullAgain();
    if (HasFatalFailure())
        return;
    const std::optional<db::Appointment> missedRow = mirrorAppointment(missed);
    ASSERT_TRUE(missedRow);
    EXPECT_EQ(missedRow->status, u"NO_SHOW");
    EXPECT_EQ(missedRow->noShowReason, std::optional<QString>(QStringLiteral("فراموش کرد")));
    const std::optional<db::Appointment> cancelledRow = mirrorAppointment(cancelled);
    ASSERT_TRUE(cancelledRow);
    EXPECT_EQ(cancelledRow->status, u"CANCELLED_BY_PATIENT");
    EXPECT_EQ(cancelledRow->cancellationReason, std::optional<QString>(QStringLiteral("بیماری")));
    const auto cancelledOnServer = m_clinic->record("appointments", cancelled.toStdString());
    EXPECT_EQ(cancelledOnServer->value("cancellation_reason", std::string()), "بیماری");

    // The patients: the server's registration date, and the appointment summary it keeps.
    QStringList ids;
    std::map<QString, nlohmann::ordered_json> served;
    for (const auto &patient : m_clinic->records("patients")) {
        const QString id = QString::fromStdString(patient.value("id", std::string()));
        ids << id;
        served[id] = patient;
    }
    const std::vector<PatientListItem> items
        = testing::waitForTask(container().read(patientListRepositoryProvider)->itemsWithIds(ids));
    ASSERT_EQ(items.size(), std::size_t(ids.size()));
    // The patients whose appointments this test changed are left out: their summaries moved.
    QSet<QString> touched;
    for (const QString &id : {arriving, missed, cancelled})
        touched << QString::fromStdString(
            m_clinic->record("appointments", id.toStdString())->value("patient_id", std::string()));
    std::size_t withNext = 0;
    for (const PatientListItem &item : items) {
        const auto &patient = served[item.id];
        if (touched.contains(item.id))
            continue;
        SCOPED_TRACE(item.id.toStdString());
        EXPECT_EQ(
            item.createdAt,
            *Instant::parseIso(QString::fromStdString(patient.value("created_at", std::string()))));
        // Where the server names the last and next appointment, the list shows them.
        for (const auto &[key, shown] :
             {std::pair{"next_appointment_at", item.nextAppointmentAt},
              std::pair{"last_appointment_at", item.lastAppointmentAt}}) {
            const auto served = patient.value(key, nlohmann::ordered_json());
            if (served.is_string()) {
                EXPECT_EQ(shown,
                          Instant::parseIso(QString::fromStdString(served.get<std::string>())))
                    << key;
            }
        }
        if (patient.value("primary_therapist_name", nlohmann::ordered_json()).is_string()) {
            EXPECT_TRUE(item.primaryTherapistName.has_value());
        }
        withNext
            += patient.value("next_appointment_at", nlohmann::ordered_json()).is_string() ? 1 : 0;
    }
    EXPECT_GT(withNext, 0u);
}

// A walk-in booked at the desk: its panel, opened under the local id, stays open when sync gives
// the appointment the server's id, and an action started with the old id still finds it.
TEST_F(DeskServerAnswersEndToEndTest, AWalkInsPanelFollowsTheServersIdAcrossSync)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const auto [registered, created] = bookAWalkIn(QStringLiteral("09127771234"));
    if (HasFatalFailure())
        return;
    AppointmentSlideoverBody *panel = openPanel(created.appointmentId);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(sent({registered.actionId, created.actionId}));
    const std::string serverId = m_clinic->actionVerdict(created.actionId.toStdString())
                                     ->value("entity_id", std::string());
    ASSERT_FALSE(serverId.empty());
    ASSERT_NE(serverId, created.appointmentId.toStdString());
    pullAgain();
    if (HasFatalFailure())
        return;
    // Still open, now on the server's appointment.
    ASSERT_TRUE(
        reaches([&] { return panel->appointmentId() == QString::fromStdString(serverId); }));
    EXPECT_EQ(m_view->findChild<AppointmentSlideoverBody *>(), panel);
    EXPECT_FALSE(panel->isClosed());
    ASSERT_TRUE(panel->view().row);
    EXPECT_EQ(panel->view().row->id, QString::fromStdString(serverId));
    // Its file number is never the id.
    const auto served = m_clinic->record("patients",
                                         m_clinic->actionVerdict(registered.actionId.toStdString())
                                             ->value("entity_id", std::string()));
    ASSERT_TRUE(served);
    EXPECT_FALSE(served->value("file_number", std::string()).empty());

    // A dialog still holding the local id confirms the server's appointment.
    const QString confirm = testing::waitForTask(actions()->markConfirmed(created.appointmentId));
    ASSERT_TRUE(sent({confirm}));
    EXPECT_EQ(m_clinic->record("appointments", serverId)->value("status", std::string()),
              "CONFIRMED");
}

// A walk-in's registration reaches the server but its answer is lost, and the re-send right
// after finds the server unreachable. The next run's pull brings the patient under the server's
// id before the replayed answer maps the desk's copy onto it: the patient is listed once, and the
// booking waiting behind the registration reaches the server under the server's patient.
TEST_F(DeskServerAnswersEndToEndTest, AWalkInWhoseRegistrationAnswerIsLostIsListedOnceAndBooked)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    // Every push after the lost answer is refused until the registration is left "failed",
    // however many runs the desk makes meanwhile.
    loseTheNextPushAnswer();
    const auto walkIn = bookAWalkIn(QStringLiteral("09127775678"));
    if (HasFatalFailure())
        return;
    const PatientRegistrationResult &registered = walkIn.first;
    const CreatedAppointment &created = walkIn.second;
    const QString localPatient = registered.patientId;
    ASSERT_TRUE(leftForARetry(registered.actionId, {registered.actionId, created.actionId}));

    const std::string serverPatient = m_clinic->actionVerdict(registered.actionId.toStdString())
                                          ->value("entity_id", std::string());
    ASSERT_FALSE(serverPatient.empty()) << "the server holds the registration";
    ASSERT_TRUE(reaches([&] {
        if (!syncRunning())
            syncWhenDue();
        return m_clinic->actionVerdict(created.actionId.toStdString()).has_value();
    })) << where();

    EXPECT_EQ(mirrorValue(QStringLiteral("SELECT COALESCE((SELECT server_id FROM sync_id_maps"
                                         " WHERE local_id = '%1'), '')")
                              .arg(localPatient))
                  .toText(),
              QString::fromStdString(serverPatient));
    EXPECT_EQ(mirrorValue(QStringLiteral("SELECT COUNT(*) FROM patients WHERE id IN ('%1', '%2')")
                              .arg(localPatient, QString::fromStdString(serverPatient)))
                  .toInt64(),
              1)
        << "listed once";
    const std::string serverAppointment = m_clinic->actionVerdict(created.actionId.toStdString())
                                              ->value("entity_id", std::string());
    const auto booked = m_clinic->record("appointments", serverAppointment);
    ASSERT_TRUE(booked);
    EXPECT_EQ(booked->value("patient_id", std::string()), serverPatient);
}

INSTANTIATE_TEST_SUITE_P(
    SignIn,
    DeskEndToEndTest,
    ::testing::Values(DeskSignInCase{"passwordByEmail", "admin@ava-clinic.example", false},
                      DeskSignInCase{"oneTimeCodeByPhone", "+989121110001", true}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace navira::app
