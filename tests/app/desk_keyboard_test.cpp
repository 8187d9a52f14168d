// The composed desk by the keyboard: Enter sends a dialog whatever control of it has the focus,
// an Enter typed right after six digits sent themselves goes nowhere, and N writes the note of
// the day the front desk shows.
#include "app/composed_desk_fixture.h"
#include "core/forms/desk_time_field.h"
#include "core/l10n/persian_numerals.h"
#include "features/day_notes/presentation/day_note_modal.h"
#include "features/schedule/presentation/appointment_dialogs.h"
#include "features/schedule/presentation/appt_dialog_kit.h"
#include "features/schedule/presentation/block_time_dialog.h"
#include "features/waitlist/application/waitlist_repository.h"
#include "features/waitlist/presentation/waitlist_detail.h"
#include "features/waitlist/presentation/waitlist_dialogs.h"
#include "features/waitlist/presentation/waitlist_screen.h"

#include <QEvent>

namespace navira::app {
namespace {

// A dialog opened on the composed desk, the focus put where the case says, and Enter pressed:
// the dialog sends what it holds and closes.
class DeskEnterTest;

struct EnterCase
{
    const char *name;
    int therapists;
    // Opens the dialog and moves the focus; the dialog, or null when it did not open.
    std::function<QWidget *(DeskEnterTest &)> open;
    // The action the dialog queues.
    const char *actionType;
};

class DeskEnterTest : public ComposedDeskTest, public ::testing::WithParamInterface<EnterCase>
{
public:
    // The waitlist page with a patient on it who has no wishes (every free slot suits her), her
    // entry's panel open and its first free slot's offer dialog open, the focus on a deadline
    // chip.
    QWidget *offerDialog()
    {
        WaitlistNewEntry wanted;
        wanted.patientId = mirrorValue(QStringLiteral("SELECT id FROM patients ORDER BY id"
                                                      " LIMIT 1"))
                               .toText();
        wanted.priority = QStringLiteral("URGENT");
        wanted.source = kWaitlistDefaultSource;
        testing::waitForTask(container().read(waitlistRepositoryProvider)->addEntry(wanted));
        root().router().go(QString::fromLatin1(desk_paths::kWaitlist));
        WaitlistScreen *screen = nullptr;
        if (!waitFor([&] {
                screen = shown<WaitlistScreen>();
                return screen && !screen->view().entries.empty()
                       && screen->view().entries.front().patientId == wanted.patientId;
            }))
            return nullptr;
        QAbstractItemView *list = screen->table()->view();
        QTest::mouseClick(
            list->viewport(),
            Qt::LeftButton,
            Qt::NoModifier,
            list->visualRect(list->model()->index(0, WaitlistScreen::patient)).center());
        WaitlistDetail *detail = nullptr;
        if (!waitFor([&] {
                detail = shown<WaitlistDetail>();
                return detail && detail->exactTable() && !detail->exactTable()->rows().empty();
            }))
            return nullptr;
        QAbstractItemView *candidates = detail->exactTable()->view();
        QTest::mouseClick(candidates->viewport(),
                          Qt::LeftButton,
                          Qt::NoModifier,
                          candidates->visualRect(candidates->model()->index(0, 0)).center());
        WaitlistOfferDialog *dialog = nullptr;
        if (!waitFor([&] { return (dialog = shown<WaitlistOfferDialog>()) != nullptr; }))
            return nullptr;
        QTest::mouseClick(dialog->hourChips().back(), Qt::LeftButton);
        if (!waitFor([&] { return focused() == dialog->hourChips().back(); }))
            return nullptr;
        return dialog;
    }

    // A block's panel, its reschedule dialog, and a later time typed into its time field.
    QWidget *rescheduleDialog()
    {
        const auto &blocks = frontDesk()->dayGrid()->blocks();
        const auto movable = std::find_if(
            blocks.begin(), blocks.end(), [](const auto &b) { return b.flags.movable; });
        if (movable == blocks.end())
            return nullptr;
        const FrontDeskDayGrid::Block block = *movable;
        AppointmentSlideoverBody *panel = openPanelByClick(block);
        if (!panel
            || !waitFor([&] { return panel->commandButton(AppointmentCommand::reschedule); }))
            return nullptr;
        QTest::mouseClick(panel->commandButton(AppointmentCommand::reschedule), Qt::LeftButton);
        RescheduleDialog *dialog = nullptr;
        if (!waitFor([&] {
                dialog = shown<RescheduleDialog>();
                return dialog != nullptr;
            }))
            return nullptr;
        DeskTimeField *field = dialog->timeField();
        field->setFocus();
        if (!waitFor([&] { return focused() == field; }))
            return nullptr;
        press(Qt::Key_Home);
        const int minute = std::min(block.startMinute + 60, 22 * 60);
        typeText(PersianNumerals::toPersian(
            QTime(minute / 60, minute % 60).toString(QStringLiteral("HHmm"))));
        return dialog;
    }

    // X over the front desk, and the last therapist's chip chosen by a click: the focus is on it.
    QWidget *blockTimeDialog()
    {
        frontDesk()->setFocus(Qt::OtherFocusReason);
        press(Qt::Key_X);
        BlockTimeDialog *dialog = nullptr;
        if (!waitFor([&] {
                dialog = shown<BlockTimeDialog>();
                return dialog && !dialog->therapistChips().empty();
            }))
            return nullptr;
        ApptChoiceChip *last = dialog->therapistChips().back();
        QTest::mouseClick(last, Qt::LeftButton);
        if (!waitFor([&] {
                return focused() == last
                       && dialog->formState().therapistId
                              == last->property("therapistId").toString();
            }))
            return nullptr;
        return dialog;
    }
};

TEST_P(DeskEnterTest, EnterSendsTheDialogWhereverItsFocusIs)
{
    const EnterCase &c = GetParam();
    if (c.therapists > 5)
        m_clinic->addTherapists(0, c.therapists - 5);
    m_view->resize(1280, 1024);
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    QWidget *dialog = c.open(*this);
    ASSERT_NE(dialog, nullptr);
    const QPointer<QWidget> open(dialog);
    const QWidget *holder = focused();
    press(Qt::Key_Return);
    ASSERT_TRUE(reaches([&] { return !open || !open->isVisible(); }))
        << "the focus was on " << (holder ? holder->metaObject()->className() : "nothing");
    EXPECT_FALSE(queuedActionId(c.actionType).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs,
    DeskEnterTest,
    ::testing::Values(EnterCase{"WaitlistOfferOnADeadlineChip",
                                5,
                                [](DeskEnterTest &t) { return t.offerDialog(); },
                                "OfferWaitlistSlot"},
                      EnterCase{"RescheduleAfterATypedTime",
                                5,
                                [](DeskEnterTest &t) { return t.rescheduleDialog(); },
                                "RescheduleAppointment"},
                      EnterCase{"BlockTimeOnATherapistChip",
                                5,
                                [](DeskEnterTest &t) { return t.blockTimeDialog(); },
                                "CreateAvailabilityException"},
                      EnterCase{"BlockTimeOnATherapistChipOf30",
                                30,
                                [](DeskEnterTest &t) { return t.blockTimeDialog(); },
                                "CreateAvailabilityException"}),
    [](const auto &info) { return std::string(info.param.name); });

// Counts the key presses of Enter that reach a widget.
class EnterCount : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            count += key == Qt::Key_Return || key == Qt::Key_Enter ? 1 : 0;
        }
        return false;
    }
};

using DeskKeyboardTest = ComposedDeskTest;

// The PIN's sixth digit unlocks; the Enter the hand adds right after reaches nothing on the
// front desk. The next Enter is the receptionist's own again.
TEST_F(DeskKeyboardTest, AnEnterRightAfterThePinUnlocksGoesNowhere)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    root().lockAndRoute();
    ASSERT_TRUE(reaches([&] { return phaseIs(LockPhase::pinForExistingSetup); }));
    ASSERT_TRUE(focusIsIn("lockPinInput"));
    type(QString::fromLatin1(kPin));
    ASSERT_TRUE(reaches([&] {
        return path() == QLatin1String(desk_paths::kFrontDesk) && !root().lockState().isLocked
               && focused();
    }));
    QWidget *target = focused();
    EnterCount reached;
    target->installEventFilter(&reached);
    press(Qt::Key_Return);
    EXPECT_EQ(reached.count, 0) << target->metaObject()->className();
    press(Qt::Key_Return);
    EXPECT_EQ(reached.count, 1);
    target->removeEventFilter(&reached);
}

// The one-time code's sixth digit signs in; the Enter right after it does not send the next
// step's empty form.
TEST_F(DeskKeyboardTest, AnEnterRightAfterTheCodeSignsInGoesNowhere)
{
    startTheDesk();
    ASSERT_TRUE(reaches([&] { return phaseIs(LockPhase::onlineLogin); }));
    ASSERT_TRUE(chooseInGroup("lockMethodPassword", "lockMethodCode"));
    ASSERT_TRUE(tabTo("lockIdentifier"));
    type(QStringLiteral("admin@ava-clinic.example"));
    press(Qt::Key_Return);
    ASSERT_TRUE(reaches([&] { return root().lockState().otpSent; }));
    ASSERT_TRUE(reaches([&] { return focusIsIn("lockCodeInput"); }));
    type(QString::fromLatin1(test::kDemoOneTimeCode));
    ASSERT_TRUE(reaches([&] { return phaseIs(LockPhase::collectOfflinePasswordAfterOtp); }));
    ASSERT_NE(focused(), nullptr);
    QWidget *target = focused();
    EnterCount reached;
    target->installEventFilter(&reached);
    press(Qt::Key_Return);
    EXPECT_EQ(reached.count, 0) << target->metaObject()->className();
    EXPECT_FALSE(root().lockState().error) << "nothing was sent";
    target->removeEventFilter(&reached);
}

// N over the front desk moved to the next day writes that day's note, not today's.
TEST_F(DeskKeyboardTest, NWritesTheNoteOfTheDayShown)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    frontDesk()->setFocus(Qt::OtherFocusReason);
    const QDate today = frontDesk()->view().anchor;
    press(Qt::Key_Left);
    const QDate shownDay = today.addDays(1);
    ASSERT_TRUE(reaches([&] { return frontDesk()->view().anchor == shownDay; }));
    press(Qt::Key_N);
    DayNoteModal *modal = nullptr;
    ASSERT_TRUE(reaches([&] { return (modal = shown<DayNoteModal>()) != nullptr; }));
    EXPECT_EQ(modal->day(), shownDay);
}

}  // namespace
}  // namespace navira::app
