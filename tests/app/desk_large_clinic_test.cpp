// A clinic far larger than the demo's, on the composed desk at a desk's screen (1280×1024)
// against the fake clinic: the therapists at work stand in the first columns of the day and stay
// where they are while a download brings more; every dialog that lists the therapists keeps its
// buttons on screen; and a key the person may not use says why.
#include "app/composed_desk_fixture.h"
#include "core/permissions/permission_providers.h"
#include "core/session/session_providers.h"
#include "core/widgets/desk_toast.h"
#include "features/front_desk/presentation/workspace/front_desk_day_grid.h"
#include "features/schedule/presentation/appointment_dialogs.h"
#include "features/schedule/presentation/appointment_panel.h"
#include "features/schedule/presentation/appt_dialog_kit.h"
#include "features/schedule/presentation/block_time_dialog.h"
#include "features/shell/shell_texts.h"
#include "support/fake_clinic_server/request_latch.h"

#include <QScopeGuard>

#include <algorithm>

namespace navira::app {
namespace {

class DeskLargeClinicTest : public ComposedDeskTest
{
protected:
    // A clinic of `therapists` at a desk's screen: the demo's five and the rest without hours.
    void largeClinic(int therapists)
    {
        m_clinic->addTherapists(0, therapists - 5);
        m_view->resize(1280, 1024);
    }

    FrontDeskDayGrid *grid() const { return frontDesk() ? frontDesk()->dayGrid() : nullptr; }

    QStringList columnIds() const
    {
        QStringList ids;
        if (const FrontDeskDayGrid *g = grid())
            for (const FrontDeskDayGrid::Column &column : g->columns())
                ids << column.therapist.id;
        return ids;
    }

    // Whether `control` is shown whole: inside every widget around it, up to the window.
    ::testing::AssertionResult wholeOnScreen(const QWidget *control) const
    {
        if (!control || !control->isVisible())
            return ::testing::AssertionFailure() << "hidden";
        for (const QWidget *up = control->parentWidget(); up; up = up->parentWidget()) {
            const QRect inside(control->mapTo(up, QPoint(0, 0)), control->size());
            if (!up->rect().contains(inside))
                return ::testing::AssertionFailure()
                       << "cut off by " << up->metaObject()->className() << " '"
                       << up->objectName().toStdString() << "' at " << inside.x() << ","
                       << inside.y() << " " << inside.width() << "x" << inside.height() << " of "
                       << up->width() << "x" << up->height();
            if (up == m_view)
                break;
        }
        return ::testing::AssertionSuccess();
    }
};

// The receptionist of a clinic of thirty, whose role may book but not block time: X on the front
// desk, and again after a click on the grid, opens nothing and says why, once a press; B books.
TEST_F(DeskLargeClinicTest, XTellsTheReceptionistWhoMayNotBlockTimeWhy)
{
    largeClinic(30);
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    root().lockAndRoute();
    ASSERT_TRUE(unlockAsReceptionist());
    ASSERT_TRUE(reaches([&] {
        const ActiveDeskActor &acting = container().read(activeDeskActorProvider);
        return syncedAndIdle() && !syncRunning() && acting.actor && acting.actor->grantsValid
               && acting.actor->userId == receptionistId()
               && path() == QLatin1String(desk_paths::kFrontDesk) && frontDesk()
               && frontDesk()->isVisible() && int(columnIds().size()) == 30;
    }));
    EXPECT_TRUE(container().read(deskMayProvider(QStringLiteral("CreateAppointment"))));
    ASSERT_FALSE(container().read(deskMayProvider(QStringLiteral("CreateAvailabilityException"))))
        << "the demo receptionist holds no \"availability.create\"";

    const QString why = shell_texts::kQuickCreateRefusedPrefix + shell_texts::kBlockTime
                        + shell_texts::kQuickCreateRefusedSuffix;
    const auto xSaysWhy = [&]() -> ::testing::AssertionResult {
        const int since = DeskToastController::lastId();
        const ToastWatch watch(toasts());
        press(Qt::Key_X);
        const bool told = reaches([&] {
            for (const DeskToastData &toast : toasts().state())
                if (toast.id > since && toast.message == why)
                    return true;
            return false;
        });
        if (!told)
            return ::testing::AssertionFailure() << "nothing said";
        if (watch.count() != 1)
            return ::testing::AssertionFailure() << watch.count() << " toasts";
        if (shown<BlockTimeDialog>())
            return ::testing::AssertionFailure() << "the dialog opened";
        return ::testing::AssertionSuccess();
    };
    frontDesk()->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(xSaysWhy());
    // A click on a column's header gives the grid the keys.
    QTest::mouseClick(grid()->viewport(),
                      Qt::LeftButton,
                      Qt::NoModifier,
                      QPoint(grid()->viewport()->width() - kGridColumnWidth / 2, 20));
    ASSERT_TRUE(reaches([&] { return focused() == grid() || grid()->isAncestorOf(focused()); }));
    EXPECT_TRUE(xSaysWhy());
    EXPECT_TRUE(xSaysWhy());

    press(Qt::Key_B);
    EXPECT_TRUE(reaches([&] { return shown<BookingSlideoverBody>() != nullptr; }));
}

// The demo's five columns in view after an unlock; the download that follows brings twenty-five
// more therapists: the five stay where they were, the new ones come after them.
TEST_F(DeskLargeClinicTest, ColumnsShownStayWhereTheyAreWhileTheUnlocksDownloadLands)
{
    m_view->resize(1280, 1024);
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(reaches([&] { return syncedAndIdle() && !syncRunning(); }));
    m_clinic->addTherapists(0, 25);
    const std::string download = "/v1" + wire::kOfflineBootstrapPath.toStdString();
    test::RequestLatch downloads;
    test::RequestLatch released;
    // The held download goes on when the test lets it, or when the case ends early.
    const auto releaseOnExit = qScopeGuard([&] {
        m_clinic->setRequestGate({});
        released.arrive();
    });
    m_clinic->setRequestGate([&](const test::RecordedRequest &request) {
        if (request.path != download)
            return;
        downloads.arrive();
        released.waitFor(1, std::chrono::milliseconds(kWaitMs) * 2);
    });
    root().lockAndRoute();
    unlockWithThePin();
    if (HasFatalFailure())
        return;
    // On screen with the day's hours, before the download has answered.
    ASSERT_TRUE(reaches([&] {
        return downloads.arrivals() == 1 && grid() && grid()->isVisible()
               && grid()->view().slotsKnown && columnIds().size() == 5;
    }));
    const QStringList before = columnIds();
    released.arrive();
    ASSERT_TRUE(reaches([&] { return columnIds().size() == 30 && syncedAndIdle(); }));
    EXPECT_EQ(columnIds().mid(0, 5), before);
}

class DeskLargeClinicDialogTest :
    public DeskLargeClinicTest,
    public ::testing::WithParamInterface<int>
{};

// However many therapists: the block-time dialog's chips scroll inside it while «انصراف» and
// «بلاک» stay on screen, and «بلاک» blocks; the change of therapist's list does the same.
TEST_P(DeskLargeClinicDialogTest, TheDialogsButtonsStayOnScreen)
{
    const int therapists = GetParam();
    largeClinic(therapists);
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(reaches([&] { return int(columnIds().size()) == therapists; }));

    frontDesk()->setFocus(Qt::OtherFocusReason);
    press(Qt::Key_X);
    BlockTimeDialog *block = nullptr;
    ASSERT_TRUE(reaches([&] {
        block = shown<BlockTimeDialog>();
        return block && int(block->therapistChips().size()) == therapists
               && wholeOnScreen(block->footer()->primaryButton());
    })) << wholeOnScreen(block ? block->footer()->primaryButton() : nullptr);
    EXPECT_TRUE(wholeOnScreen(block->footer()->cancelButton()));
    ApptChoiceChip *first = block->therapistChips().front();
    ASSERT_TRUE(wholeOnScreen(first));
    QTest::mouseClick(first, Qt::LeftButton);
    ASSERT_EQ(block->formState().therapistId, first->property("therapistId").toString());
    QTest::mouseClick(block->footer()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(reaches([&] { return !shown<BlockTimeDialog>(); }));
    EXPECT_FALSE(queuedActionId("CreateAvailabilityException").isEmpty());

    // The change of therapist of a waiting visit lists every other therapist.
    std::optional<FrontDeskDayGrid::Block> waiting;
    for (const FrontDeskDayGrid::Block &b : gridBlocks())
        if (!waiting && waitingAndSynced(b.appointment))
            waiting = b;
    ASSERT_TRUE(waiting) << "the demo clinic books waiting appointments today";
    AppointmentSlideoverBody *panel = openPanelByClick(*waiting);
    ASSERT_NE(panel, nullptr);
    QAbstractButton *swap = nullptr;
    ASSERT_TRUE(reaches([&] {
        swap = panel->commandButton(AppointmentCommand::swapTherapist);
        const DeskOverlayRoute *route = DeskOverlayRoute::of(panel);
        return swap && swap->isVisible() && (!route || route->progress() >= 1);
    }));
    QTest::mouseClick(swap, Qt::LeftButton);
    SwapTherapistDialog *dialog = nullptr;
    ASSERT_TRUE(reaches([&] {
        dialog = shown<SwapTherapistDialog>();
        return dialog && int(dialog->rows().size()) >= therapists - 1
               && wholeOnScreen(dialog->footer()->primaryButton());
    })) << wholeOnScreen(dialog ? dialog->footer()->primaryButton() : nullptr);
    EXPECT_TRUE(wholeOnScreen(dialog->footer()->cancelButton()));
}

INSTANTIATE_TEST_SUITE_P(Therapists, DeskLargeClinicDialogTest, ::testing::Values(35, 60));

}  // namespace
}  // namespace navira::app
