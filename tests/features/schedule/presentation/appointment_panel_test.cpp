// The appointment panel and its dialogs on the real widgets (offscreen) over an encrypted mirror:
// buttons and menu entries are clicked, chips pressed and keys typed as the desk would, and what
// they commit is read back from the mirror and the outbox.

#include "../application/appointment_actions_fixture.h"

#include "core/db/local_database_providers.h"
#include "core/forms/desk_time_field.h"
#include "core/forms/money_input_field.h"
#include "core/permissions/permission_providers.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/persian_date_time.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_confirm.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_skeleton.h"
#include "features/appointments/data/appointment_panel_repository.h"
#include "features/appointments/domain/appointment_demo.h"
#include "features/appointments/domain/appointments_texts.h"
#include "features/schedule/appointment_panel_texts.h"
#include "features/schedule/presentation/appointment_dialogs.h"
#include "features/schedule/presentation/appointment_panel.h"
#include "features/schedule/presentation/appointment_trail.h"
#include "features/schedule/presentation/appt_dialog_kit.h"
#include "features/schedule/presentation/take_payment_panel.h"
#include "features/schedule/schedule_texts.h"
#include "support/screen/desk_screen_fixture.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace navira {
namespace {

namespace texts = appointment_panel_texts;
using namespace std::chrono_literals;
using Outbox = db::SyncOutboxTable;

// Runs the panel, its dialogs and the context menu against the fixture's own mirror. A test seeds
// a row, opens a widget, clicks or types, waits until the outbox or the view shows the result, and
// then reads the row back. Commits and panel reads finish asynchronously, so a check placed
// straight after a click would see the old state; each such check follows a waitUntil.
class AppointmentPanelTest : public AppointmentActionsFixture
{
public:
    // The overrides come before the window is shown and before a panel is opened with this
    // container, so that what the widgets look up is already the fixture's.
    AppointmentPanelTest()
    {
        // The widgets get the same database, clock, timers and actions objects that the tests
        // hold. That sharing is what lets a test read back a commit made by a click, or change a
        // row under an open panel.
        container.overrideWithValue(db::localDatabaseProvider, database);
        container.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(clock));
        container.overrideWithValue(timerSourceProvider, std::shared_ptr<TimerSource>(timers));
        container.overrideWithValue(appointmentActionsProvider, actions);
        OperatorPermissionSnapshot may;
        // The commands the tests click are cancelling, no-show, rescheduling, check-in and taking
        // a payment; this operator holds the three permissions granted here and nothing else.
        may.permissions = {QStringLiteral("appointment.close"),
                           QStringLiteral("appointment.update"),
                           QStringLiteral("billing.create")};
        // The snapshot is given as finished data, not as a loading value, so the permissions are
        // known the first time a widget asks.
        container.overrideWithValue(
            operatorPermissionsProvider,
            state::AsyncValue<OperatorPermissionSnapshot>::data(std::move(may)));
        ui.installToastSink(container);
        ui.show(new QWidget, {1200, 900});
    }
    // The window is closed in the destructor body, while container is still alive. Members are
    // destroyed in reverse order of declaration, so container would otherwise go first, with
    // widgets opened on it still standing.
    ~AppointmentPanelTest() override { ui.closeWindow(); }

    // An appointment of today at the clinic, unpaid, booked on a slot.
    db::Appointment seedToday(const char *id,
                              const std::function<void(db::Appointment &)> &change = {})
    {
        // The change runs after the defaults, so it can override them or build on them: apt-3 sets
        // endAt to startAt plus 50 minutes, which needs startAt to be set already, and apt-6
        // replaces the 450,000 due with 0.
        return seed(id, [this, change](db::Appointment &row) {
            row.startAt = clock->now();
            row.endAt = clock->now() + 45min;
            row.status = QStringLiteral("SCHEDULED");
            row.patientId = QStringLiteral("p-1");
            row.patientDisplayName = QStringLiteral("مریم احمدی");
            row.finalAmount = 450'000;
            if (change)
                change(row);
        });
    }

    // Returns the panel once its first read has arrived and its entrance has run. findChild
    // returns the first match, so a test that opens several panels in turn must close the earlier
    // one, or the wait is met at once by the old, already loaded body.
    AppointmentSlideoverBody *openPanel(const QString &id)
    {
        openAppointmentSlideover(ui.window(), container, id);
        ui.waitUntil([&] {
            auto *body = ui.window()->findChild<AppointmentSlideoverBody *>();
            return body && body->view().loaded;
        });
        ui.settle();
        // Moves time on by 600 ms so that the opening animation is over and clicks land on widgets
        // in their final place.
        ui.advanceMs(600);
        return ui.window()->findChild<AppointmentSlideoverBody *>();
    }

    // Serves dialogs and the take-payment panel alike, since it looks a widget up by its type. It
    // waits for the widget to exist, not for data inside it; a test that needs loaded data has to
    // wait for that itself.
    template<typename Dialog>
    Dialog *waitForDialog()
    {
        ui.waitUntil([&] { return ui.window()->findChild<Dialog *>() != nullptr; });
        ui.settle();
        ui.advanceMs(600);
        return ui.window()->findChild<Dialog *>();
    }

    // Reads the outbox afresh on each call, so it can be polled inside waitUntil. A size of 1
    // there means the command was committed and also that it was queued no more than once.
    std::vector<db::SyncOutboxData> actionsOfType(const char *type)
    {
        // The closure keeps its own QString made from the type, so the query does not lean on the
        // caller's pointer.
        return await(database->read([type = QString::fromLatin1(type)](sql::Connection &c) {
            return db::select<Outbox>(c, db::Where<Outbox>::eq(Outbox::actionType, type));
        }));
    }

    // Every message the window's toasts show, titles included.
    QStringList toastTexts() const
    {
        // Titles and messages go into one flat list because the tests ask just whether a text was
        // shown, not in which part of the toast.
        QStringList all;
        for (const DeskToastData &toast : ui.toastCards.state()) {
            all << toast.message;
            if (toast.title)
                all << *toast.title;
        }
        return all;
    }

    static void type(QWidget *target, const QString &text)
    {
        testing::DeskScreenFixture::type(target, text);
    }

    testing::DeskScreenFixture ui;
    state::ProviderContainer container;
};

// Rows go in oldest first, so insertion order would fail the newest-first checks. The latest
// action and the latest change both belong to clinic-9: without the clinic filter, three rows
// would come back with the foreign one on top.
TEST_F(AppointmentPanelTest, TrailAndHistoryAreTheActiveClinicsNewestFirst)
{
    seedToday("apt-0");
    const Instant at = testing::kRowBuilderInstant;
    await(database->write([at](sql::Connection &c) {
        const auto action = [&](const char *id, const char *clinic, Instant when) {
            testing::OutboxRowBuilder{}
                .clientActionId(QString::fromLatin1(id))
                .clinicId(QString::fromLatin1(clinic))
                .entityId(QStringLiteral("apt-0"))
                .createdAtLocal(when)
                .insertInto(c);
        };
        action("booked", "clinic-1", at);
        action("checked-in", "clinic-1", at + 60s);
        // Same appointment id and the latest time, but another clinic: this row must be left out,
        // although by time it would lead the trail.
        action("elsewhere", "clinic-9", at + 120s);
        const auto change = [&](const char *id, const char *clinic, Instant when) {
            testing::AppointmentStatusHistoryRowBuilder{}
                .id(QString::fromLatin1(id))
                .clinicId(QString::fromLatin1(clinic))
                .appointmentId(QStringLiteral("apt-0"))
                .changedAt(when)
                .insertInto(c);
        };
        change("h-old", "clinic-1", at);
        change("h-new", "clinic-1", at + 3600s);
        // The history's counterpart of the foreign action, an hour later than h-new, so h-new can
        // come first only if the clinic is filtered.
        change("h-other", "clinic-9", at + 7200s);
    }));
    AppointmentPanelRepository repository(database);
    const AppointmentPanelRead read = await(repository.panel(QStringLiteral("apt-0")));
    ASSERT_TRUE(read.row);
    ASSERT_EQ(read.trail.size(), 2u) << "another clinic's actions on the same id are not listed";
    EXPECT_EQ(read.trail[0].clientActionId, QStringLiteral("checked-in"));
    EXPECT_EQ(read.trail[1].clientActionId, QStringLiteral("booked"));
    ASSERT_EQ(read.history.size(), 2u);
    EXPECT_EQ(read.history[0].id, QStringLiteral("h-new"));
}

// Follows one cancellation through the dialog, the mirror row, the queued payload, the undo offer
// and the panel behind the dialog, which has to update itself from the changed row.
TEST_F(AppointmentPanelTest, CancelWithAPresetReasonQueuesTheCancellationWithUndo)
{
    seedToday("apt-1");
    AppointmentSlideoverBody *panel = openPanel(QStringLiteral("apt-1"));
    ASSERT_NE(panel, nullptr);
    QAbstractButton *cancel = panel->commandButton(AppointmentCommand::cancel);
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    CancelDialog *dialog = waitForDialog<CancelDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->actor(), CancelActor::clinic);
    EXPECT_EQ(dialog->consequence()->text(), texts::kConsequenceUnpaid) << "unpaid: nothing read";
    EXPECT_FALSE(dialog->footer()->primaryButton()->isEnabled()) << "a reason is needed first";
    EXPECT_TRUE(dialog->reasonHint()->isVisible());

    // The dialog opens with the clinic as the one cancelling. Pressing the first chip changes that
    // to the patient, which shows below as CANCELLED_BY_PATIENT in the row and PATIENT in the
    // payload.
    QTest::mouseClick(dialog->actorChips()[0], Qt::LeftButton);
    QTest::mouseClick(dialog->reasonChips()[0], Qt::LeftButton);
    EXPECT_TRUE(dialog->reasonChips()[0]->isSelected());
    ASSERT_TRUE(dialog->footer()->primaryButton()->isEnabled());
    QTest::mouseClick(dialog->footer()->primaryButton(), Qt::LeftButton);

    ui.waitUntil([&] { return actionsOfType("CancelAppointment").size() == 1; });
    const db::Appointment row = *appointment("apt-1");
    EXPECT_EQ(row.status, QStringLiteral("CANCELLED_BY_PATIENT"));
    EXPECT_EQ(row.cancellationReason, texts::kReasonIllness);
    // The payload is checked apart from the row because it is what the queue holds for the server:
    // the actor and the reason must be in it, not just in the local status.
    const json::Json payload = json::parse(actionsOfType("CancelAppointment")[0].payloadJson);
    EXPECT_EQ(payload["actor"], "PATIENT");
    EXPECT_EQ(json::qstring(payload["reason"].get<std::string>()), texts::kReasonIllness);
    ASSERT_EQ(tickets.size(), 1u) << "the undo is offered";

    // The panel follows its row: the buttons are gone, the outcome banner is there.
    ui.waitUntil([&] { return panel->view().row && panel->view().row->status != "SCHEDULED"; });
    ui.settle();
    EXPECT_TRUE(panel->shownCommands().empty());
    EXPECT_NE(panel->terminalBanner(), nullptr);
    // One command was given, so the trail lists one entry; the panel has picked up the outbox row
    // as well as the new status.
    EXPECT_EQ(panel->trailList()->rows().size(), 1u);
    EXPECT_TRUE(toastTexts().contains(texts::kCancelled));
}

// The chip and the text field mirror each other: pressing a chip fills in its text, and editing
// the text decides whether the chip still counts as chosen.
TEST_F(AppointmentPanelTest, TheNoShowDialogCommitsThePressedChip)
{
    seedToday("apt-2");
    AppointmentSlideoverBody *panel = openPanel(QStringLiteral("apt-2"));
    QTest::mouseClick(panel->commandButton(AppointmentCommand::noShow), Qt::LeftButton);
    NoShowDialog *dialog = waitForDialog<NoShowDialog>();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->chips()[1], Qt::LeftButton);
    EXPECT_EQ(dialog->reasonField()->text(), texts::kNoShowReasonForgot);
    EXPECT_TRUE(dialog->chips()[1]->isSelected());
    // A word more turns the chip off; taking it back lights it again.
    type(dialog->reasonField(), QStringLiteral(" ا"));
    EXPECT_FALSE(dialog->chips()[1]->isSelected());
    // Backspace takes off the letter and leaves the space typed before it. The chip lights again
    // all the same, and the reason saved below equals the preset text without that space.
    QTest::keyClick(dialog->reasonField(), Qt::Key_Backspace);
    EXPECT_TRUE(dialog->chips()[1]->isSelected()) << "trailing spaces do not count";
    QTest::mouseClick(dialog->footer()->primaryButton(), Qt::LeftButton);

    ui.waitUntil([&] { return actionsOfType("NoShowAppointment").size() == 1; });
    const db::Appointment row = *appointment("apt-2");
    EXPECT_EQ(row.status, QStringLiteral("NO_SHOW"));
    EXPECT_EQ(row.noShowReason, texts::kNoShowReasonForgot);
}

// Saving depends on the start having moved. The test goes from the seed to an hour later, back,
// and forward again, so the button is seen to compare with the seed and not merely to notice that
// something was edited.
TEST_F(AppointmentPanelTest, RescheduleIsOfferedOnlyForAChangedDateOrTime)
{
    // A length of 50 minutes is not among the standard ones, so the dialog has to add a chip for
    // it; it lands third and is selected at opening.
    seedToday("apt-3", [](db::Appointment &row) { row.endAt = row.startAt + 50min; });
    AppointmentSlideoverBody *panel = openPanel(QStringLiteral("apt-3"));
    QTest::mouseClick(panel->commandButton(AppointmentCommand::reschedule), Qt::LeftButton);
    RescheduleDialog *dialog = waitForDialog<RescheduleDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->lengthChips().size(), 7u) << "50 joins the six standard lengths";
    EXPECT_TRUE(dialog->lengthChips()[2]->isSelected());
    QAbstractButton *save = dialog->footer()->primaryButton();
    EXPECT_FALSE(save->isEnabled());

    // The fourth chip is the 60 minutes found in the saved row, next after the added 50.
    QTest::mouseClick(dialog->lengthChips()[3], Qt::LeftButton);
    EXPECT_TRUE(dialog->lengthChips()[3]->isSelected());
    EXPECT_FALSE(save->isEnabled()) << "a new length alone moves nothing";
    EXPECT_FALSE(dialog->movesLine()->isVisible());

    const QTime seed = dialog->timeField()->time();
    dialog->timeField()->setFocus();
    // Home puts the cursor on the hours, so that Up adds an hour; without it the step could fall
    // on the minutes.
    QTest::keyClick(dialog->timeField(), Qt::Key_Home);
    QTest::keyClick(dialog->timeField(), Qt::Key_Up);
    EXPECT_EQ(dialog->timeField()->time(), seed.addSecs(3600));
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(dialog->movesLine()->isVisible());
    EXPECT_TRUE(dialog->movesLine()->text().startsWith(texts::kMovesFrom));
    QTest::keyClick(dialog->timeField(), Qt::Key_Down);
    EXPECT_FALSE(save->isEnabled()) << "back at the seed";
    EXPECT_FALSE(dialog->movesLine()->isVisible());
    QTest::keyClick(dialog->timeField(), Qt::Key_Up);
    QTest::mouseClick(save, Qt::LeftButton);

    ui.waitUntil([&] { return actionsOfType("RescheduleAppointment").size() == 1; });
    const db::Appointment row = *appointment("apt-3");
    // The length was chosen before the time was changed, so this also shows that moving the start
    // keeps the chosen length: the end follows at 3,600 seconds, not at the original 3,000.
    EXPECT_EQ(row.endAt.toUnixSeconds() - row.startAt.toUnixSeconds(), 60 * 60)
        << "the length chosen";
    EXPECT_EQ(row.rescheduleCount, 1);
}

// The take-payment panel opened in one theme and switched live to the other: the credit box takes
// the new theme's tint and its lines read on it.
TEST_F(AppointmentPanelTest, TheCreditBoxOfTakePaymentReadsAfterALiveThemeSwitch)
{
    // Each pass starts in the opposite theme. With dark true, the panel is built in light and
    // switched to dark, so colours kept from construction would fail against the dark set.
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "switched to dark" : "switched to light");
        AppTheme::apply(dark ? AppTheme::light() : AppTheme::dark());
        auto *panel = new TakePaymentPanel(container, 450'000, 200'000, ui.window());
        panel->resize(480, 600);
        panel->show();
        ui.settle();
        AppTheme::apply(dark ? AppTheme::dark() : AppTheme::light());
        ui.settle();
        const DeskColors colors = DeskColors::forDarkMode(dark);
        EXPECT_TRUE(
            panel->creditBox()->styleSheet().contains(colors.deskAccentBg().name(QColor::HexArgb)));
        // The accent background is compared with its alpha part, so the colour seen behind the
        // text is that tint laid over the surface. Contrast has to be measured against the blend,
        // not against the tint alone.
        const QColor box = deskColorOver(colors.deskAccentBg(), colors.deskSurface());
        for (const QLabel *line : panel->creditBox()->findChildren<QLabel *>()) {
            // A label without text draws nothing, so its colour says nothing about readability.
            if (line->text().isEmpty())
                continue;
            const QColor ink = line->palette().color(QPalette::WindowText);
            EXPECT_GE(deskContrastRatio(ink, box), kDeskTextContrast)
                << line->text().toStdString() << " " << ink.name().toStdString();
        }
        // Outside a side panel nothing took the footer in.
        if (!panel->footer()->parent())
            delete panel->footer();
        delete panel;
    }
    // The theme is set through a static call and would outlive this test, so light is put back for
    // those that follow.
    AppTheme::apply(AppTheme::light());
}

// Once the time changed, the line of the move shows under the fields: the dialog grows to hold
// it, so its save button stays in view with no scroll bar, in a full window and a small one.
TEST_F(AppointmentPanelTest, TheRescheduleDialogGrowsWithTheMoveLineInsteadOfScrolling)
{
    seedToday("apt-3");
    // Both passes use the same appointment. That works because the dialog is cancelled each time,
    // leaving the row and its start as they were seeded.
    for (const QSize window : {QSize(1280, 800), QSize(1024, 600)}) {
        SCOPED_TRACE(window.width());
        ui.window()->resize(window);
        ui.settle();
        AppointmentSlideoverBody *panel = openPanel(QStringLiteral("apt-3"));
        QTest::mouseClick(panel->commandButton(AppointmentCommand::reschedule), Qt::LeftButton);
        RescheduleDialog *dialog = waitForDialog<RescheduleDialog>();
        ASSERT_NE(dialog, nullptr);
        auto *shell = dialog->findChild<ApptDialogShell *>();
        ASSERT_NE(shell, nullptr);
        dialog->timeField()->setFocus();
        QTest::keyClick(dialog->timeField(), Qt::Key_Home);
        QTest::keyClick(dialog->timeField(), Qt::Key_Up);
        ASSERT_TRUE(dialog->movesLine()->isVisible());
        // The move line has just appeared. The new height needs a layout pass, time for any
        // animation, and another pass before the sizes are measured.
        ui.settle();
        ui.advanceMs(600);
        ui.settle();

        QAbstractButton *save = dialog->footer()->primaryButton();
        ASSERT_TRUE(save->isEnabled());
        EXPECT_FALSE(shell->scrollArea()->verticalScrollBar()->isVisible())
            << "dialog " << dialog->height() << " high, its body " << shell->body()->height()
            << " in a view of " << shell->scrollArea()->viewport()->height();
        // The button's corner is mapped into the shell's coordinates so that both rectangles share
        // one origin; the check then fails if any part of the button lies outside the shell.
        const QRect inView = shell->rect();
        const QRect saveRect(save->mapTo(shell, QPoint(0, 0)), save->size());
        EXPECT_TRUE(inView.contains(saveRect)) << saveRect.bottom() << " below " << inView.bottom();
        // Growing must not push the dialog past the window, which is the tighter limit in the 1024
        // by 600 pass.
        EXPECT_TRUE(QRect(QPoint(0, 0), window)
                        .contains(QRect(dialog->mapTo(ui.window(), QPoint(0, 0)), dialog->size())));

        dialog->footer()->cancelButton()->click();
        ui.settle();
        ui.advanceMs(600);
        // Cancelling closes the dialog but the panel under it is still open. It has to go before
        // the next pass, whose openPanel would otherwise find this one.
        closeAllDeskOverlays(ui.window());
        ui.settle();
        ui.advanceMs(600);
    }
}

// The reschedule dialog's time reads left to right with the hours first, Up at the hours steps
// the hours, and a time typed on either keyboard layout (with or without its colon) is the time
// saved.
TEST_F(AppointmentPanelTest, TheRescheduleTimeTakesTimesTypedInEitherDigitSet)
{
    // The surrounding dialog is laid out right to left, so the field has to set its own direction
    // to keep the hours on the left.
    seedToday("apt-3");
    AppointmentSlideoverBody *panel = openPanel(QStringLiteral("apt-3"));
    QTest::mouseClick(panel->commandButton(AppointmentCommand::reschedule), Qt::LeftButton);
    RescheduleDialog *dialog = waitForDialog<RescheduleDialog>();
    ASSERT_NE(dialog, nullptr);
    DeskTimeField *field = dialog->timeField();
    EXPECT_EQ(field->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);

    struct Typed
    {
        const char *keys;
        QTime time;
        const char *shown;
    };
    // The digits come in three sets: Latin, Persian and Arabic-Indic. Whatever was typed, the
    // field shows Persian digits with a colon. In the last case the colon ends a one-digit hour,
    // and 9:05 is shown padded to two digits.
    const Typed cases[] = {
        {"1700", QTime(17, 0), "۱۷:۰۰"},
        {"۱۷۰۰", QTime(17, 0), "۱۷:۰۰"},
        {"17:00", QTime(17, 0), "۱۷:۰۰"},
        {"1830", QTime(18, 30), "۱۸:۳۰"},
        {"۱۸:۳۰", QTime(18, 30), "۱۸:۳۰"},
        {"١٨٣٠", QTime(18, 30), "۱۸:۳۰"},
        {"9:05", QTime(9, 5), "۰۹:۰۵"},
    };
    for (const Typed &c : cases) {
        SCOPED_TRACE(c.keys);
        field->setFocus();
        // Each case types over the time left by the one before, so the cursor must return to the
        // hours first; otherwise the digits would start in the minutes.
        QTest::keyClick(field, Qt::Key_Home);
        type(field, QString::fromUtf8(c.keys));
        EXPECT_EQ(field->time(), c.time);
        EXPECT_EQ(field->text(), QString::fromUtf8(c.shown));
    }

    // Up at the hours moves 18:30 to 19:30; at the minutes, the minutes move.
    QTest::keyClick(field, Qt::Key_Home);
    type(field, QStringLiteral("1830"));
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(field->time(), QTime(19, 30));
    // End moves the cursor to the minutes, so Down takes 19:30 to 19:29 and leaves the hour alone.
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(field->time(), QTime(19, 29));
    // Letters are no part of a time.
    type(field, QStringLiteral("x"));
    EXPECT_EQ(field->time(), QTime(19, 29));

    // 17:00 typed on a Persian keyboard is the start saved.
    QTest::keyClick(field, Qt::Key_Home);
    type(field, QStringLiteral("۱۷۰۰"));
    QAbstractButton *save = dialog->footer()->primaryButton();
    ASSERT_TRUE(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    ui.waitUntil([&] { return actionsOfType("RescheduleAppointment").size() == 1; });
    const db::Appointment row = *appointment("apt-3");
    // The saved start is an instant. It is formatted back to a clock time for the comparison,
    // hence the Persian digits in the expected text.
    EXPECT_EQ(PersianDateTime::timeHm(row.startAt), QStringLiteral("۱۷:۰۰"));
    EXPECT_EQ(row.rescheduleCount, 1);
}

// The entry is taken from the menu while the row is still SCHEDULED, and the row changes before it
// is triggered. The refusal therefore comes from the command checking the current row, not from
// the menu leaving the entry out.
TEST_F(AppointmentPanelTest, AFailingCommandOfTheMenuShowsItsToast)
{
    seedToday("apt-4");
    showAppointmentContextMenu(ui.window(), container, QStringLiteral("apt-4"), QPoint(200, 200));
    ui.waitUntil([&] { return ui.window()->findChild<QMenu *>() != nullptr; });
    auto *menu = ui.window()->findChild<QMenu *>();
    QAction *checkIn = nullptr;
    QStringList labels;
    for (QAction *action : menu->actions()) {
        labels << action->text();
        if (action->text() == texts::kCheckIn)
            checkIn = action;
    }
    EXPECT_TRUE(labels.contains(texts::kTakePayment));
    EXPECT_TRUE(labels.contains(texts::kSwapTherapist));
    ASSERT_NE(checkIn, nullptr);

    // The appointment is completed elsewhere while the menu is open: the check-in is refused.
    await(database->write([](sql::Connection &c) {
        // The status is written straight to the mirror, not through the actions, so this change
        // queues no command of its own.
        db::AppointmentsCompanion change;
        change.status = QStringLiteral("COMPLETED");
        db::update<Appointments>(
            c, change, db::Where<Appointments>::eq(Appointments::id, QStringLiteral("apt-4")));
    }));
    checkIn->trigger();
    // trigger() runs the action without closing the menu, as a click would, so the menu is closed
    // by hand.
    menu->close();
    ui.waitUntil([&] { return toastTexts().contains(schedule_texts::kCheckInRefused); });
    EXPECT_TRUE(toastTexts().contains(texts::kCommandFailed));
    // A refused command must leave nothing in the outbox, or sync would still send it.
    EXPECT_TRUE(actionsOfType("CheckInAppointment").empty());
}

// The panel's style sheet, met when the form opens, puts back the palette its lines were first
// polished with: an amount already wrong when the form opens still reads as an error.
TEST_F(AppointmentPanelTest, TheTakePaymentAmountLineKeepsTheErrorColourThroughOpening)
{
    auto *pay = new TakePaymentPanel(container, 450'000, std::nullopt);
    // 449,000 is 1,000 short of the amount due. It is set before openPanel so that the error
    // colour is already in place when the style sheet arrives.
    pay->amountField()->setText(QStringLiteral("449000"));
    DeskSlideoverOptions options;
    options.footer = pay->footer();
    pay->openPanel(ui.window(), texts::kTakePaymentTitle, options);
    ui.settle();
    ui.advanceMs(600);
    EXPECT_EQ(pay->amountLine()->text(), texts::kAmountMustBeFull);
    EXPECT_EQ(pay->amountLine()->palette().color(QPalette::WindowText),
              DeskColors(pay).deskDanger());
}

// The amount must equal the 450,000 due. The test types an amount 9 too high, sees the submit
// refused, restores the full amount by its chip and then pays by the second method.
TEST_F(AppointmentPanelTest, TheTakePaymentPanelTakesOnlyTheExactAmount)
{
    seedToday("apt-5");
    AppointmentSlideoverBody *panel = openPanel(QStringLiteral("apt-5"));
    ASSERT_NE(panel->takePaymentButton(), nullptr);
    QTest::mouseClick(panel->takePaymentButton(), Qt::LeftButton);
    TakePaymentPanel *pay = waitForDialog<TakePaymentPanel>();
    ASSERT_NE(pay, nullptr);
    EXPECT_FALSE(pay->creditBox()->isVisible()) << "no credit offered";
    EXPECT_TRUE(pay->submitButton()->isEnabled()) << "the amount due is filled in";

    // The money field: grouped in Persian digits, and digits of either keyboard layout typed.
    EXPECT_EQ(pay->amountField()->text(), QStringLiteral("۴۵۰٬۰۰۰"));
    pay->amountField()->setFocus();
    QTest::keyClick(pay->amountField(), Qt::Key_End);
    // The state keeps plain Latin digits while the field shows grouped Persian ones. Deleting the
    // last digit turns 450000 into 45000, and typing a 9 then makes 450009, shown regrouped.
    QTest::keyClick(pay->amountField(), Qt::Key_Backspace);
    EXPECT_EQ(pay->state().amountText, QStringLiteral("45000"));
    type(pay->amountField(), QStringLiteral("۹"));
    EXPECT_EQ(pay->state().amountText, QStringLiteral("450009")) << "a Persian keyboard's digit";
    EXPECT_EQ(pay->amountField()->text(), QStringLiteral("۴۵۰٬۰۰۹"));
    QTest::keyClick(pay->amountField(), Qt::Key_Backspace);
    type(pay->amountField(), QStringLiteral("9"));
    EXPECT_EQ(pay->state().amountText, QStringLiteral("450009"));
    EXPECT_EQ(pay->amountField()->text(), QStringLiteral("۴۵۰٬۰۰۹"));
    EXPECT_FALSE(pay->moneyField()->wordsLabel()->text().isEmpty());
    EXPECT_FALSE(pay->submitButton()->isEnabled());
    EXPECT_EQ(pay->amountLine()->text(), texts::kAmountMustBeFull);
    ASSERT_TRUE(pay->fullAmountChip()->isVisible());
    QTest::mouseClick(pay->fullAmountChip(), Qt::LeftButton);
    EXPECT_EQ(pay->amountField()->text(), QStringLiteral("۴۵۰٬۰۰۰"));
    EXPECT_TRUE(pay->submitButton()->isEnabled());
    QTest::mouseClick(pay->methodTiles()[1], Qt::LeftButton);
    EXPECT_EQ(pay->state().method, QStringLiteral("CARD_TERMINAL"));
    // The chosen tile alone is checked (drawn with its fill and accent border).
    EXPECT_TRUE(pay->methodTiles()[1]->isChecked());
    EXPECT_FALSE(pay->methodTiles()[0]->isChecked());
    QTest::mouseClick(pay->submitButton(), Qt::LeftButton);

    ui.waitUntil([&] { return actionsOfType("RecordAppointmentCounterPayment").size() == 1; });
    const db::Appointment row = *appointment("apt-5");
    EXPECT_TRUE(row.isPaid);
    EXPECT_EQ(row.paymentMethod, QStringLiteral("CARD_TERMINAL"));
    // The toast is waited for separately, since the outbox row can be visible before the message
    // is shown.
    ui.waitUntil([&] { return toastTexts().contains(texts::kPaymentSaved); });
}

// With nothing due, the function has to answer false and show a toast without building the payment
// panel at all.
TEST_F(AppointmentPanelTest, AnUnpayableAppointmentIsRefusedBeforeThePanelOpens)
{
    seedToday("apt-6", [](db::Appointment &row) { row.finalAmount = 0; });
    bool answered = false;
    // Starts as true so that the false expected below must have been written by the coroutine.
    bool paid = true;
    // The coroutine reaches the locals through this lambda's captures, so the lambda must have a
    // name and outlive the run; waiting for answered below guarantees that.
    auto run = [&]() -> QCoro::Task<> {
        paid = co_await openApptTakePaymentDrawer(ui.window(), container, QStringLiteral("apt-6"));
        answered = true;
    };
    // A QCoro task starts running when called, and dropping the returned object does not stop it.
    // Its end is therefore followed through answered.
    run();
    ui.waitUntil([&] { return answered; });
    EXPECT_FALSE(paid);
    EXPECT_TRUE(toastTexts().contains(schedule_texts::kNothingToPay));
    EXPECT_EQ(ui.window()->findChild<TakePaymentPanel *>(), nullptr);
}

TEST_F(AppointmentPanelTest, ThePanelClosesWithAMessageWhenItsRowLeavesTheScope)
{
    seedToday("apt-7");
    AppointmentSlideoverBody *panel = openPanel(QStringLiteral("apt-7"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->headerBadges().contains(labelOf(AppointmentStatusUi::scheduled)));
    EXPECT_FALSE(panel->headerBadges().contains(texts::kOffSchedule)) << "booked on a slot";
    // Deleting the row stands for an appointment that is no longer in the mirror. The open panel
    // has to notice by itself, as nothing is clicked after this.
    await(database->write([](sql::Connection &c) {
        db::deleteWhere<Appointments>(
            c, db::Where<Appointments>::eq(Appointments::id, QStringLiteral("apt-7")));
    }));
    ui.waitUntil([&] { return toastTexts().contains(texts::kLeftScope); });
    ui.settle();
    ui.advanceMs(600);
    EXPECT_EQ(deskOpenPanelCount(), 0);
}

// The panel's sync badge: a conflict only while the row carries a conflict level; synced only
// when the row is clean; a row the server deleted, or one refused without a conflict level, still
// waits on sync.
TEST_F(AppointmentPanelTest, TheSyncBadgeIsAConflictOnlyWithAConflictLevelAndSyncedOnlyWhenClean)
{
    struct Case
    {
        const char *id;
        const char *syncState;
        const char *conflictLevel;
        LocalSyncDemo shown;
    };
    // The two SERVER rows show that the conflict level decides first, even over a clean state.
    // Among the NONE rows, clean alone gives synced; conflicted without a level is still pending.
    const Case cases[] = {
        {"apt-s1", "clean", "NONE", LocalSyncDemo::synced},
        {"apt-s2", "deleted", "NONE", LocalSyncDemo::pending},
        {"apt-s3", "conflicted", "NONE", LocalSyncDemo::pending},
        {"apt-s4", "rejected", "NONE", LocalSyncDemo::pending},
        {"apt-s5", "dirty", "NONE", LocalSyncDemo::pending},
        {"apt-s6", "conflicted", "SERVER", LocalSyncDemo::conflict},
        {"apt-s7", "clean", "SERVER", LocalSyncDemo::conflict},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        seedToday(c.id, [&](db::Appointment &row) {
            row.syncState = QString::fromLatin1(c.syncState);
            row.localConflictLevel = QString::fromLatin1(c.conflictLevel);
        });
        AppointmentSlideoverBody *panel = openPanel(QString::fromLatin1(c.id));
        ASSERT_NE(panel, nullptr);
        QStringList shown;
        for (const DeskBadge *badge : panel->findChildren<DeskBadge *>()) {
            // The panel holds other badges too. The sync badge is recognised by the prefix of its
            // spoken name, falling back to the visible label where no spoken name is set.
            const QString name = badge->look().semanticLabel.value_or(badge->look().label);
            if (name.startsWith(appointments_texts::kSyncBadgePrefix))
                shown << badge->look().label;
        }
        // Comparing whole lists also checks that there is exactly one sync badge, not just that
        // the right one is among several.
        EXPECT_EQ(shown, QStringList{appointmentSyncBadgeMark(c.shown).label});
        // Closes this case's panel so that the next openPanel cannot pick it up and check the
        // wrong row.
        closeAllDeskOverlays(ui.window());
        ui.settle();
        ui.advanceMs(600);
    }
}

// The panel depends on several tables. Changes committed together must lead to one new read, not
// one for each table touched.
TEST_F(AppointmentPanelTest, OneCommitTouchingTheRowItsTrailAndHistoryReadsThePanelOnce)
{
    seedToday("apt-8");
    AppointmentSlideoverBody *panel = openPanel(QStringLiteral("apt-8"));
    ASSERT_NE(panel, nullptr);
    // Taken after openPanel has settled, so the reads made while opening are not counted.
    const int before = panel->reads();
    // As a delta page writes: the row, an action of its trail, a change of its history and the
    // active connection, all in one transaction.
    const Instant at = testing::kRowBuilderInstant;
    await(database->transaction([at](sql::Connection &c) {
        c.execute("UPDATE appointments SET status = 'CONFIRMED' WHERE id = 'apt-8'");
        testing::OutboxRowBuilder{}
            .clientActionId(QStringLiteral("confirmed"))
            .clinicId(QStringLiteral("clinic-1"))
            .entityId(QStringLiteral("apt-8"))
            .createdAtLocal(at)
            .insertInto(c);
        testing::AppointmentStatusHistoryRowBuilder{}
            .id(QStringLiteral("h-8"))
            .clinicId(QStringLiteral("clinic-1"))
            .appointmentId(QStringLiteral("apt-8"))
            .changedAt(at)
            .insertInto(c);
        c.execute("UPDATE clinic_connections SET last_delta_at = 1 WHERE is_active = 1");
    }));
    ui.waitUntil([&] { return panel->view().row->status == QStringLiteral("CONFIRMED"); });
    ui.settle();
    // The count comes after the settle above, which gives a surplus read the chance to happen.
    // Four writes were made, so reading per write would show more than one extra.
    EXPECT_EQ(panel->reads(), before + 1);
    EXPECT_EQ(panel->view().trail.size(), 1u);
    EXPECT_EQ(panel->view().history.size(), 1u);
}

}  // namespace
}  // namespace navira
