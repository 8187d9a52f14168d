// The day grid driven by the pointer and the keyboard in an offscreen right-to-left window: the
// empty-slot menu by permission, drags that move an appointment (or are refused), the column
// pager and reorder, and what assistive technology reads.

#include "core/l10n/persian_numerals.h"
#include "core/permissions/permission_providers.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "features/front_desk/presentation/workspace/day_grid_wiring.h"
#include "features/front_desk/presentation/workspace/empty_slot_menu.h"
#include "features/front_desk/presentation/workspace/front_desk_day_grid.h"
#include "features/front_desk/presentation/workspace/reschedule_confirm_dialog.h"
#include "features/schedule/application/appointment_actions_fixture.h"
#include "support/screen/desk_screen_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

namespace navira {
namespace {

using Hit = FrontDeskDayGrid::Hit;

// The day, the zone and kGridTen must be changed together: 06:30 UTC is 10:00 on this day only
// because Tehran is 3:30 ahead.
const QDate kGridDay(2026, 12, 22);
const QString kGridZone = QStringLiteral("Asia/Tehran");
// 10:00 in Tehran that day.
const Instant kGridTen = *Instant::parseIso(QStringLiteral("2026-12-22T06:30:00Z"));

template<typename T>
std::shared_ptr<T> unowned(T &value)
{
    return std::shared_ptr<T>(&value, [](T *) {});
}

// The name is decoded as UTF-8 because the tests pass Persian text; the id is plain Latin.
TherapistDemo therapist(const char *id, const char *name)
{
    return {QString::fromLatin1(id), QString::fromUtf8(name), std::nullopt, 0xFF3B82F6u};
}

// The start is stored as text made from the instant, not as local time, so the grid has to convert
// it with the view's zone. Tests that need another status or name change the returned value.
AppointmentDemo demoAppointment(const char *id, const char *therapistId, Instant start, int minutes)
{
    AppointmentDemo a;
    a.id = QString::fromLatin1(id);
    a.therapistId = QString::fromLatin1(therapistId);
    a.startAt = start.toIso();
    a.durationMin = minutes;
    a.rawStatus = QStringLiteral("CONFIRMED");
    a.patientName = QStringLiteral("سارا احمدی");
    return a;
}

// The grants are marked valid even for an empty list, so snapshots made here differ only in the
// keys they hold.
OperatorPermissionSnapshot holding(std::initializer_list<const char *> keys)
{
    OperatorPermissionSnapshot snapshot;
    for (const char *key : keys)
        snapshot.permissions.insert(QString::fromLatin1(key));
    snapshot.grantsValid = true;
    return snapshot;
}

// Joins the schedule actions fixture, which supplies the clock, the timers and the actions, with a
// window and a provider container. A test builds a view, shows it with showGrid, and wires it with
// wireDayGrid only if clicks and drops should lead to menus or dialogs.
class DayGridTest : public AppointmentActionsFixture
{
public:
    DayGridTest()
    {
        ui.installToastSink(container);
        container.overrideWithValue(appointmentActionsProvider, actions);
        permit({"appointment.create", "patient.create", "availability.create"});
    }
    // The window is closed before the members and the base fixture are destroyed, because the grid
    // in it was built with the base's clock and timers.
    ~DayGridTest() override { ui.closeWindow(); }

    // May be called again after the grid is wired, which is how a test withdraws a permission
    // while a drag is still on offer. The value is given as loaded data, so there is no loading
    // state to wait for.
    void permit(std::initializer_list<const char *> keys)
    {
        container.overrideWithValue(
            operatorPermissionsProvider,
            state::AsyncValue<OperatorPermissionSnapshot>::data(holding(keys)));
    }

    // Without a saved order, t-1 takes column 0 and t-2 column 1. The column indexes used
    // throughout the tests rely on this.
    FrontDeskDayGridView dayView(std::vector<AppointmentDemo> appointments = {})
    {
        FrontDeskDayGridView view;
        view.day = kGridDay;
        view.therapists
            = {therapist("t-1", "دکتر آرش رضایی"), therapist("t-2", "دکتر بهاره صالحی")};
        view.appointments = std::move(appointments);
        view.zone = kGridZone;
        return view;
    }

    // Creates a new grid on every call and points the member at it, so geometry must be read
    // through grid after the call and not from an older pointer.
    FrontDeskDayGrid *showGrid(const FrontDeskDayGridView &view, QSize size = {1000, 760})
    {
        grid = new FrontDeskDayGrid(clock, timers);
        grid->render(view);
        ui.show(grid, size);
        // Minute 540 is 09:00, which at 1.2 px a minute is 648 px down. Without this scroll the
        // points of the morning hours that the tests click could lie outside the viewport.
        grid->verticalScrollBar()->setValue(int(540 * grid->pixelsPerMinute()));
        ui.settle();
        return grid;
    }

    // The 400 ms after the click let what it opened or closed finish, so callers can look for a
    // menu straight away.
    void click(const QPoint &at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(grid->viewport(), button, Qt::NoModifier, at);
        ui.settle();
        ui.advanceMs(400);
    }

    // Presses at `from`, moves in small steps to `to` and releases there.
    void drag(const QPoint &from, const QPoint &to)
    {
        // Multiplying before dividing keeps rounding errors from adding up, and step 8 lands
        // exactly on the target. A 72 px drag thus moves 9 px at a time, as a hand would, instead
        // of jumping to the end.
        QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 8; ++step)
            QTest::mouseMove(grid->viewport(), from + (to - from) * step / 8);
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, to);
        ui.settle();
        ui.advanceMs(400);
    }

    // Gives null when there is no window or no such child. It does not tell an open overlay from
    // one that is closed but not yet deleted.
    template<typename T>
    T *open() const
    {
        return ui.window() ? ui.window()->findChild<T *>() : nullptr;
    }

    // The reschedule dialog that is still open (a closed one lingers until deleted).
    RescheduleConfirmDialog *openDialog() const
    {
        // A missing dialog and a closed one both read as null, so a test can wait for the closing
        // with a plain negation.
        auto *dialog = open<RescheduleConfirmDialog>();
        return dialog && !dialog->isClosed() ? dialog : nullptr;
    }

    // Members are destroyed in reverse order, so the container goes before ui, whose toast sink
    // was installed in it.
    testing::DeskScreenFixture ui;
    state::ProviderContainer container;
    FrontDeskDayGrid *grid = nullptr;
};

TEST_F(DayGridTest, ClickOnFreeTimeOffersWhatThePersonMayStart)
{
    struct Case
    {
        const char *name;
        std::initializer_list<const char *> keys;
        std::vector<QString> entries;
    };
    const QString n = QStringLiteral("نوبت جدید، برای مراجع ثبت\u200Cشده");
    const QString w = QStringLiteral("مراجعه\u200Cی حضوری، مراجع تازه و نوبت با هم");
    const QString x = QStringLiteral("بلاک کردن زمان، مرخصی، جلسه و …");
    // The walk-in entry needs both appointment.create and patient.create, since it makes a patient
    // and an appointment together. That is why "patients without booking" shows only the block
    // entry, and why patient.create alone gives no menu at all.
    const Case cases[] = {
        {"everything", {"appointment.create", "patient.create", "availability.create"}, {n, w, x}},
        {"booking without patients", {"appointment.create"}, {n}},
        {"patients without booking", {"patient.create", "availability.create"}, {x}},
        {"only blocks", {"availability.create"}, {x}},
        {"nothing", {"patient.create"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        permit(c.keys);
        std::vector<EmptySlotRequest> started;
        DayGridHandlers handlers;
        // The recorder does not await anything, so the request is stored as soon as a flow is
        // started. The three flows share it because they take the same request.
        const auto record = [&started](QWidget *, EmptySlotRequest request) -> QCoro::Task<> {
            started.push_back(request);
            co_return;
        };
        handlers.flows.newAppointment = record;
        handlers.flows.walkIn = record;
        handlers.flows.blockTime = record;
        showGrid(dayView());
        wireDayGrid(grid, container, handlers);
        // 09:05 snaps to 09:00 (cozy: 1.2 px a minute).
        click(grid->pointAt(1, 9 * 60 + 5));
        // With nothing to offer, the click must leave no empty menu and no other overlay behind,
        // so the round ends here.
        auto *menu = open<EmptySlotMenu>();
        if (c.entries.empty()) {
            EXPECT_EQ(menu, nullptr);
            EXPECT_EQ(ui.openOverlays(), 0);
            continue;
        }
        ASSERT_NE(menu, nullptr);
        // The name carries the snapped 09:00 and not the clicked 09:05, with Persian digits, and
        // the therapist of column 1.
        EXPECT_EQ(menu->accessibleName(),
                  QStringLiteral("اقدام برای ") + PersianNumerals::toPersian("09:00")
                      + QStringLiteral(" — دکتر بهاره صالحی"));
        std::vector<QString> shown;
        for (QAbstractButton *entry : menu->entries())
            shown.push_back(entry->accessibleName());
        EXPECT_EQ(shown, c.entries);
        // A key whose entry is not shown does nothing; the first shown entry's key chooses it.
        const bool walkInShown
            = std::find(c.entries.begin(), c.entries.end(), w) != c.entries.end();
        if (!walkInShown) {
            QTest::keyClick(menu, Qt::Key_W);
            ui.settle();
            EXPECT_TRUE(started.empty());
            EXPECT_FALSE(menu->isClosed());
        }
        // In every case that shows a menu the first entry is either the new appointment or the
        // block, so these two keys are enough.
        QTest::keyClick(menu, c.entries[0] == n ? Qt::Key_N : Qt::Key_X);
        ui.settle();
        ui.advanceMs(400);
        // The count must hold before started[0] is read. The request then carries the clicked
        // therapist's id, the snapped minute 540 and the whole list of two therapists, not just
        // the one clicked.
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].therapistId, QStringLiteral("t-2"));
        EXPECT_EQ(started[0].day, kGridDay);
        EXPECT_EQ(started[0].minute, 9 * 60);
        EXPECT_EQ(started[0].therapists.size(), 2u);
    }
}

TEST_F(DayGridTest, DismissedMenuStartsNothingAndShowsTheOfflineHint)
{
    bool started = false;
    DayGridHandlers handlers;
    // Records any start of the new appointment flow, the first entry for the permissions the
    // fixture grants by default.
    handlers.flows.newAppointment = [&started](QWidget *, EmptySlotRequest) -> QCoro::Task<> {
        started = true;
        co_return;
    };
    handlers.flows.offline = [] {
        return true;
    };
    showGrid(dayView());
    wireDayGrid(grid, container, handlers);
    click(grid->pointAt(0, 11 * 60));
    auto *menu = open<EmptySlotMenu>();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->findChild<QLabel *>() != nullptr);
    // The menu has several possible labels, so the hint is searched for among all of them by its
    // exact text, including the zero-width non-joiners.
    bool hint = false;
    for (QLabel *label : menu->findChildren<QLabel *>())
        hint = hint
               || label->text() == QStringLiteral("تداخل پس از همگام\u200Cسازی بررسی می\u200Cشود.");
    EXPECT_TRUE(hint);
    // Escape has to close the menu without choosing the entry that a letter key would have chosen.
    QTest::keyClick(menu, Qt::Key_Escape);
    ui.settle();
    ui.advanceMs(400);
    EXPECT_FALSE(started);
}

// Holds the same appointment twice: as a row in the mirror, which the reschedule reads and writes,
// and as the block the grid draws. Signals for a requested move are collected in requested, so a
// test can tell a drag the grid refused from one that was refused after the drop.
class DayGridDragTest : public DayGridTest
{
public:
    DayGridDragTest()
    {
        // The id, start and length must match the block made below, or the move would act on an
        // appointment other than the one dragged.
        seed("apt-1", [](db::Appointment &row) {
            row.therapistProfileId = QStringLiteral("t-1");
            row.startAt = kGridTen;
            row.endAt = kGridTen + std::chrono::minutes(45);
            row.sessionLengthMin = 45;
            row.status = QStringLiteral("CONFIRMED");
        });
        moved = demoAppointment("apt-1", "t-1", kGridTen, 45);
        // Moving an appointment depends on appointment.close here: one test below withdraws just
        // that key and the drop is refused.
        permit({"appointment.create", "appointment.close"});
        FrontDeskDayGridView view = dayView({moved});
        // This lets the grid begin a drag. The permission is checked separately when the block is
        // dropped, so both must allow the move.
        view.mayReschedule = true;
        showGrid(view);
        wireDayGrid(grid, container, {});
        QObject::connect(
            grid,
            &FrontDeskDayGrid::rescheduleRequested,
            grid,
            [this](const AppointmentDemo &, Instant start) { requested.push_back(start); });
    }

    // Computed from the current geometry, so it has to be read after the grid is shown and
    // scrolled.
    QPoint blockCentre() const
    {
        return grid->blockRect(grid->blockOf("apt-1")).center().toPoint();
    }

    AppointmentDemo moved;
    std::vector<Instant> requested;
};

TEST_F(DayGridDragTest, DragToAnotherTherapistIsRefused)
{
    // The drop is also 72 px lower, which is a full hour. A move in time alone would be accepted,
    // so the refusal here comes from the change of column.
    const QPoint from = blockCentre();
    drag(from, QPoint(grid->pointAt(1, 0).x(), from.y() + 72));
    EXPECT_TRUE(requested.empty());
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_TRUE(rows().empty());
}

TEST_F(DayGridDragTest, WithoutTheReschedulePermissionNoBlockIsDraggedAndNoDropIsTaken)
{
    // One point serves both drags, because neither of them moves the block.
    const QPoint from = blockCentre();
    // The grid told the person may not move appointments: the block stays put.
    FrontDeskDayGridView view = grid->view();
    view.mayReschedule = false;
    grid->render(view);
    ui.settle();
    drag(from, from + QPoint(0, 72));
    EXPECT_TRUE(requested.empty());
    EXPECT_EQ(openDialog(), nullptr);

    // The permission gone while the grid still offered the drag: the drop is refused.
    view.mayReschedule = true;
    // The view is rendered first and the permission withdrawn afterwards, so the grid still offers
    // a drag that the container no longer allows.
    grid->render(view);
    permit({"appointment.create"});
    ui.settle();
    drag(from, from + QPoint(0, 72));
    // One request shows that the drag itself went through. The missing dialog and the unchanged
    // 10:00 in the mirror show that the refusal came after it.
    EXPECT_EQ(requested.size(), 1u) << "the grid itself still let go of the block";
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(appointment("apt-1")->startAt, kGridTen);
}

TEST_F(DayGridDragTest, DragBackToTheSameInstantDoesNothing)
{
    const QPoint from = blockCentre();
    // Away and back, landing 5 px lower: still 10:00.
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    // 60 px is 50 minutes, far enough to count as a drag and not as a click. The final 5 px are
    // about 4 minutes, which snap back to 10:00, the start it already has.
    QTest::mouseMove(grid->viewport(), from + QPoint(0, 60));
    QTest::mouseMove(grid->viewport(), from + QPoint(0, 5));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, from + QPoint(0, 5));
    ui.settle();
    EXPECT_TRUE(requested.empty());
    EXPECT_EQ(openDialog(), nullptr);
}

TEST_F(DayGridDragTest, ConfirmedDragQueuesARescheduleWithUndo)
{
    const QPoint from = blockCentre();
    // One hour down at 1.2 px a minute, with 4 px of slack that the quarter-hour snap absorbs.
    drag(from, from + QPoint(0, 72 + 4));
    // 76 px is a little over 63 minutes, and the snap brings that to exactly one hour.
    ASSERT_EQ(requested.size(), 1u);
    EXPECT_EQ(requested[0], kGridTen + std::chrono::hours(1));
    // The confirmation opens once the mirror has said whether the new time is taken.
    RescheduleConfirmDialog *dialog = nullptr;
    // The dialog appears asynchronously, so the lambda both polls for it and keeps the pointer
    // found. The assertion after it stops the test if the wait ended without a dialog.
    ui.waitUntil([&] { return (dialog = openDialog()) != nullptr; });
    ASSERT_NE(dialog, nullptr);
    // The SMS choice is shown but not offered: the move never notifies the patient.
    EXPECT_FALSE(dialog->smsBox()->isEnabled());
    // The spaces around the word must be gone from the queued payload, which is checked below for
    // the bare "late".
    QTest::keyClicks(dialog->reasonField(), "  late  ");
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ui.waitUntil([&] { return !openDialog(); });
    const auto action = onlyAction();
    ASSERT_TRUE(action.has_value());
    EXPECT_EQ(action->actionType, QStringLiteral("RescheduleAppointment"));
    EXPECT_TRUE(action->payloadJson.contains(QStringLiteral("\"reason\":\"late\"")));
    EXPECT_EQ(tickets.size(), 1u);  // the undo was offered
    // The mirror already shows 11:00 while the action is only queued, so the person sees the move
    // without waiting for the server.
    EXPECT_EQ(appointment("apt-1")->startAt, kGridTen + std::chrono::hours(1));
    EXPECT_TRUE(ui.toasts->errors.empty());
}

TEST_F(DayGridDragTest, FailedMoveKeepsTheDialogOpenWithTheErrorToast)
{
    // The window from the constructor is replaced by a grid that is not wired. The dialog is built
    // by hand, so the test can supply a move that fails.
    ui.closeWindow();
    FrontDeskDayGridView view = dayView({moved});
    grid = new FrontDeskDayGrid(clock, timers);
    grid->render(view);
    ui.show(grid);
    int attempts = 0;
    auto *dialog = new RescheduleConfirmDialog(
        container,
        moved,
        kGridTen + std::chrono::hours(2),
        [&attempts](AppointmentDemo, Instant, std::optional<QString>) -> QCoro::Task<QString> {
            ++attempts;
            throw std::runtime_error("refused");
            // This line is not reached, but it makes the lambda a coroutine. The exception is then
            // kept in the task and appears where the task is awaited; without it, the exception
            // would leave the call itself.
            co_return QString();
        });
    dialog->openDialog(grid);
    ui.settle();
    QTest::keyClicks(dialog->reasonField(), "traffic");
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ui.settle();
    EXPECT_EQ(attempts, 1);
    // After a failure the dialog must be ready for another try: still open, no longer saving, both
    // buttons enabled and the typed reason kept.
    EXPECT_FALSE(dialog->isClosed());
    EXPECT_FALSE(dialog->isSaving());
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());
    EXPECT_TRUE(dialog->cancelButton()->isEnabled());
    EXPECT_EQ(dialog->reasonField()->text(), QStringLiteral("traffic"));
    EXPECT_EQ(ui.toasts->messages(),
              std::vector<QString>({QStringLiteral("نوبت جابه\u200Cجا نشد")}));
    // Cancelling may delete the dialog, so the check goes through a pointer that turns null by
    // itself. Deleted and closed are both accepted.
    QPointer<RescheduleConfirmDialog> alive(dialog);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    ui.settle();
    EXPECT_TRUE(!alive || alive->isClosed());
}

TEST_F(DayGridTest, PagerOffsetsCountFromTheStartEdge)
{
    FrontDeskDayGridView view = dayView();
    view.therapists.clear();
    // Five columns are more than the viewport can hold, which is what brings the page buttons into
    // play.
    for (int i = 0; i < 5; ++i)
        view.therapists.push_back(
            therapist(QByteArray("t-" + QByteArray::number(i)).constData(), "درمانگر"));
    view.therapistOrder = {"t-0", "t-1", "t-2", "t-3", "t-4"};
    grid = new FrontDeskDayGrid(clock, timers);
    // With the scroll bars off, the viewport is exactly as wide as the window, and the pixel
    // figures below depend on that.
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->render(view);
    ui.show(grid, {1000, 760});
    ASSERT_EQ(grid->viewport()->width(), 1000);
    // Five columns of 320 px make 1600; the viewport less the 60 px axis leaves 940, and 1600 -
    // 940 = 660.
    EXPECT_EQ(grid->maxColumnOffset(), 660);
    // Right to left: the first column stands at the right, beside the axis.
    EXPECT_EQ(grid->columnRect(0).right() + 1, 1000 - 60);
    // The first flag is the left button, which leads onwards in a right-to-left grid. At offset 0
    // there is nothing to go back to, so the second is false.
    EXPECT_EQ(grid->pagerButtons(), (ColumnPagerButtons{true, false}));
    EXPECT_EQ(grid->hitAt(grid->pagerButtonRect(true).center()).kind, Hit::Kind::pagerLeft);

    // The buttons are accessible items too, pressed through their action.
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(grid);
    ASSERT_NE(table, nullptr);
    // The last two children are the page buttons, next before previous. Both exist at every
    // offset, and the one not shown is marked invisible instead of being removed, so these indexes
    // stay valid.
    QAccessibleInterface *next = table->child(table->childCount() - 2);
    QAccessibleInterface *previous = table->child(table->childCount() - 1);
    EXPECT_EQ(next->text(QAccessible::Name), QStringLiteral("درمانگران بعدی"));
    EXPECT_EQ(previous->text(QAccessible::Name), QStringLiteral("درمانگران قبلی"));
    EXPECT_FALSE(next->state().invisible);
    EXPECT_TRUE(previous->state().invisible);
    // Pressing through the action must page just as a click does. The 300 ms let the scroll reach
    // its end before the offset is read.
    next->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ui.advanceMs(300);
    EXPECT_EQ(grid->columnOffset(), 320);
    EXPECT_FALSE(previous->state().invisible);
    grid->setColumnOffset(0);

    // Each press moves one column of 320 px, and the third is cut off at the maximum: 640 + 320
    // would be 960, but only 660 is possible.
    const int expected[] = {320, 640, 660};
    for (const int offset : expected) {
        click(grid->pagerButtonRect(true).center());
        ui.advanceMs(300);
        EXPECT_EQ(grid->columnOffset(), offset);
        // A growing offset pushes the columns to the right: at 320 the first column's edge is at
        // 1260, beyond the 1000 px viewport.
        EXPECT_EQ(grid->columnRect(0).right() + 1, 1000 - 60 + offset);
    }
    EXPECT_EQ(grid->pagerButtons(), (ColumnPagerButtons{false, true}));
    grid->setColumnOffset(320);
    EXPECT_EQ(grid->pagerButtons(), (ColumnPagerButtons{true, true}));
    click(grid->pagerButtonRect(false).center());
    ui.advanceMs(300);
    EXPECT_EQ(grid->columnOffset(), 0);

    // Two columns fit the same viewport: no button.
    view.therapists.resize(2);
    // Two columns take 640 px of the 940 available. The saved order still names five therapists,
    // but ids without a therapist make no column.
    grid->render(view);
    EXPECT_EQ(grid->pagerButtons(), ColumnPagerButtons{});
}

TEST_F(DayGridTest, HeaderDropSavesTheShownOrder)
{
    FrontDeskDayGridView view = dayView();
    // The saved order names X, who is not in the view, and leaves out t-1. The grid skips the
    // first and puts the second after the known ones, so the columns are t-2 and t-1.
    view.therapistOrder = {"t-2", "X"};
    showGrid(view);
    QSignalSpy order(grid, &FrontDeskDayGrid::therapistOrderChanged);
    ASSERT_EQ(grid->columns()[0].therapist.id, QStringLiteral("t-2"));
    // Dropped on itself: nothing.
    drag(grid->headerRect(0).center(), grid->headerRect(0).center() + QPoint(-20, 0));
    EXPECT_EQ(order.count(), 0);
    // Dropping column 0 on column 1 swaps them. The order sent out lists only the therapists
    // shown, so X is no longer in it.
    drag(grid->headerRect(0).center(), grid->headerRect(1).center());
    ASSERT_EQ(order.count(), 1);
    EXPECT_EQ(order.at(0).at(0).toStringList(), QStringList({"t-1", "t-2"}));

    // With one column nothing can be dragged.
    view.therapists.resize(1);
    // Only t-1 is left. The 300 px pull is long enough for a drag, so the unchanged count means
    // that none was started.
    grid->render(view);
    drag(grid->headerRect(0).center(), grid->headerRect(0).center() + QPoint(-300, 0));
    EXPECT_EQ(order.count(), 1);
}

TEST_F(DayGridTest, KeyboardReachesHeadersBlocksAndFreeTimeWithTheirNames)
{
    AppointmentDemo booked = demoAppointment("apt-9", "t-1", kGridTen, 45);
    booked.rawStatus = QStringLiteral("SCHEDULED");
    showGrid(dayView({booked}));
    QSignalSpy opened(grid, &FrontDeskDayGrid::appointmentOpened);
    std::vector<int> picked;
    QObject::connect(
        grid,
        &FrontDeskDayGrid::emptySlotPicked,
        grid,
        [&picked](const QString &, QDate, int minute, Instant) { picked.push_back(minute); });
    // Focus arriving by Tab starts at the first column's header, whose name gives the therapist
    // and the number of appointments.
    grid->setFocus(Qt::TabFocusReason);
    ui.settle();
    using K = FrontDeskDayGrid::Focus::Kind;
    EXPECT_EQ(grid->focusItem().kind, K::header);
    EXPECT_EQ(grid->accessibleNameOf(grid->focusItem()),
              QStringLiteral("دکتر آرش رضایی، ") + PersianNumerals::toPersian("1")
                  + QStringLiteral(" نوبت"));
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->focusItem().kind, K::free);
    EXPECT_EQ(grid->focusItem().minute, 0);
    // Each press goes down one quarter of an hour, so 40 presses lead from minute 0 to minute 600.
    // That is 10:00, where the block stands in place of free time.
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->focusItem().kind, K::block);
    EXPECT_EQ(grid->accessibleNameOf(grid->focusItem()),
              QStringLiteral("نوبت سارا احمدی، ") + PersianNumerals::toPersian("10:00")
                  + QStringLiteral("، ") + labelOf(AppointmentStatusUi::scheduled));
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toString(), QStringLiteral("apt-9"));
    // Left is the next column in a right-to-left view; the minute stays.
    QTest::keyClick(grid, Qt::Key_Left);
    // Column 1 has nothing booked at 10:00, so the focus changes from a block to free time there.
    EXPECT_EQ(grid->focusItem().kind, K::free);
    EXPECT_EQ(grid->focusItem().column, 1);
    EXPECT_EQ(grid->focusItem().minute, 600);
    EXPECT_EQ(grid->accessibleNameOf(grid->focusItem()),
              QStringLiteral("ثبت نوبت برای دکتر بهاره صالحی با انتخاب زمان خالی، ")
                  + PersianNumerals::toPersian("10:00"));
    QTest::keyClick(grid, Qt::Key_Space);
    // Space on free time picks the slot as a click would, with the focused minute.
    EXPECT_EQ(picked, std::vector<int>({600}));

    // The same items, named the same, through the accessibility interface.
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(grid);
    ASSERT_NE(table, nullptr);
    // Two headers, one block, 96 quarter hours for each of the two columns and the two page
    // buttons make 197 children.
    EXPECT_EQ(table->childCount(), 2 + 1 + 2 * 96 + 2);  // with the two pager buttons
    EXPECT_EQ(table->child(2)->text(QAccessible::Name), grid->blockAccessibleName(0));
    EXPECT_EQ(table->child(2)->role(), QAccessible::Button);
    EXPECT_EQ(table->child(0)->role(), QAccessible::ColumnHeader);
    // Children run headers, blocks, then free slots column by column. The free slots start at 3,
    // so column 1 starts at 3 + 96, and its slot 40 is 10:00: child 139.
    EXPECT_EQ(table->child(3 + 96 + 40)->text(QAccessible::Name),
              grid->accessibleNameOf(grid->focusItem()));
    EXPECT_TRUE(table->focusChild()->state().focused);
}

TEST_F(DayGridTest, HoverAndThePresentFollowThePointerAndTheClock)
{
    // Today at 10:00 Tehran.
    clock->set(kGridTen);
    // The appointment runs from 09:30 to 10:15, so at 10:00 it is in session.
    showGrid(dayView({demoAppointment("apt-1", "t-1", kGridTen - std::chrono::minutes(30), 45)}));
    EXPECT_EQ(grid->presentMinute(), 600);
    EXPECT_TRUE(grid->columns()[0].inSession);
    QTest::mouseMove(grid->viewport(), grid->pointAt(1, 13 * 60 + 20));
    // Hovering at 13:20 gives the quarter hour that contains it, 13:15.
    EXPECT_EQ(grid->hoverMinute(), 13 * 60 + 15);
    // Fifteen minutes on, the present moves and the column's session is over.
    clock->advance(std::chrono::minutes(15));
    // The wall clock and the timers are moved separately. The clock only changes what time it is;
    // the grid notices when its timers run, which the 30 seconds allow.
    timers->advance(std::chrono::seconds(30));
    EXPECT_EQ(grid->presentMinute(), 615);
    EXPECT_FALSE(grid->columns()[0].inSession);
    // At 10:15 the end of the appointment is reached while its status is still CONFIRMED, so it
    // counts as overdue.
    EXPECT_TRUE(grid->blocks()[0].flags.overdue);

    // Another day: no present.
    FrontDeskDayGridView tomorrow = grid->view();
    // The clock still stands on kGridDay, so a view of the next day has no present line to place.
    tomorrow.day = kGridDay.addDays(1);
    grid->render(tomorrow);
    EXPECT_FALSE(grid->presentMinute().has_value());
}

TEST_F(DayGridTest, TheTooltipWaitsItsDelayAndAHeldPressOpensTheBlockMenu)
{
    showGrid(dayView({demoAppointment("apt-1", "t-1", kGridTen, 45)}));
    QSignalSpy menu(grid, &FrontDeskDayGrid::appointmentMenuRequested);
    QSignalSpy opened(grid, &FrontDeskDayGrid::appointmentOpened);
    const QPoint at = grid->blockRect(0).center().toPoint();
    QTest::mouseMove(grid->viewport(), at);
    // Stopping one millisecond short and then adding it pins the delay exactly: a shorter one
    // fails the first check and a longer one the second.
    timers->advance(std::chrono::milliseconds(FrontDeskDayGrid::kTooltipDelayMs - 1));
    EXPECT_FALSE(QToolTip::isVisible());
    timers->advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), grid->blockTooltip(0));

    // Held still: the block's menu where the press began; letting go then opens nothing.
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    timers->advance(std::chrono::milliseconds(FrontDeskDayGrid::kLongPressMs - 1));
    EXPECT_EQ(menu.count(), 0);
    timers->advance(std::chrono::milliseconds(1));
    ASSERT_EQ(menu.count(), 1);
    EXPECT_EQ(menu.at(0).at(0).toString(), QStringLiteral("apt-1"));
    // The menu position is in screen coordinates, mapped from the point in the viewport where the
    // press began.
    EXPECT_EQ(menu.at(0).at(1).toPoint(), grid->viewport()->mapToGlobal(at));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(opened.count(), 0);

    // A press let go sooner is a click; a right click is the menu at once.
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    timers->advance(std::chrono::milliseconds(FrontDeskDayGrid::kLongPressMs / 2));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // Waiting a full long-press time after the release shows that letting go cancelled the pending
    // menu: its count stays at 1.
    timers->advance(std::chrono::milliseconds(FrontDeskDayGrid::kLongPressMs));
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(menu.count(), 1);
    QTest::mouseClick(grid->viewport(), Qt::RightButton, Qt::NoModifier, at);
    EXPECT_EQ(menu.count(), 2);
    EXPECT_EQ(opened.count(), 1);
}

TEST_F(DayGridTest, ABlockTooltipShowsMarkupInTheDataAsText)
{
    AppointmentDemo hostile = demoAppointment("apt-1", "t-1", kGridTen, 45);
    // If these tags were interpreted, the name would vanish from the text and the image would ask
    // for 3200 px of height. The checks on the text and on the document's height would each
    // notice.
    hostile.patientName = QStringLiteral("<img src=\"x\" width=\"2400\" height=\"3200\">");
    hostile.sessionGoal = QStringLiteral("<h1>goal</h1>");
    showGrid(dayView({hostile}));
    // From free time onto the block: a move to where the pointer already is sends nothing.
    QTest::mouseMove(grid->viewport(), grid->pointAt(1, 13 * 60));
    QTest::mouseMove(grid->viewport(), grid->blockRect(0).center().toPoint());
    timers->advance(std::chrono::milliseconds(FrontDeskDayGrid::kTooltipDelayMs));
    ASSERT_TRUE(QToolTip::isVisible());
    const QString shown = QToolTip::text();
    // The tooltip has to be recognised as rich text, because the escaped data would otherwise be
    // shown with its escapes. Reading it back through a document gives what the person sees, and
    // that must equal the grid's own tooltip text.
    ASSERT_TRUE(Qt::mightBeRichText(shown));
    QTextDocument document;
    document.setHtml(shown);
    EXPECT_EQ(document.toPlainText(), grid->blockTooltip(0));
    EXPECT_TRUE(document.toPlainText().contains(hostile.patientName));
    // Laid out as text, the tooltip stays the size of a few lines.
    EXPECT_LT(document.size().height(), 400);
}

TEST_F(DayGridTest, TabReachesThePageButtonsAfterTheGridsItems)
{
    // Five therapists again overflow the width, so there are page buttons to reach.
    FrontDeskDayGridView view = dayView();
    view.therapists.clear();
    for (int i = 0; i < 5; ++i)
        view.therapists.push_back(
            therapist(QByteArray("t-" + QByteArray::number(i)).constData(), "درمانگر"));
    grid = new FrontDeskDayGrid(clock, timers);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->render(view);
    ui.show(grid, {1000, 760});
    grid->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid, Qt::Key_Down);
    using K = FrontDeskDayGrid::Focus::Kind;
    // Kept whole, so the later comparisons show that the focus returns to this very slot and not
    // just to some free time.
    const FrontDeskDayGrid::Focus item = grid->focusItem();
    ASSERT_EQ(item.kind, K::free);

    // At the first page only the next-page button is shown: Tab reaches it, Enter pages.
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(grid->focusItem().kind, K::pager);
    EXPECT_EQ(grid->accessibleNameOf(grid->focusItem()), QStringLiteral("درمانگران بعدی"));
    QTest::keyClick(grid, Qt::Key_Return);
    ui.advanceMs(300);
    EXPECT_EQ(grid->columnOffset(), 320);
    // Now both: Tab goes on to the previous-page button, Shift+Tab back through them to the
    // item the focus left.
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(grid->accessibleNameOf(grid->focusItem()), QStringLiteral("درمانگران قبلی"));
    // Qt reports Shift+Tab as its own key, Backtab, so the test sends that key along with the
    // modifier.
    QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(grid->accessibleNameOf(grid->focusItem()), QStringLiteral("درمانگران بعدی"));
    QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(grid->focusItem(), item);
    // An arrow on a page button returns to the items too, scrolled back into view.
    QTest::keyClick(grid, Qt::Key_Tab);
    // The arrow is used up by leaving the button: the focus lands on the remembered slot, not one
    // above it. That slot is in column 0, so the offset goes from 320 back to 0.
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(grid->focusItem(), item);
    EXPECT_EQ(grid->columnOffset(), 0);

    // The previous page pressed from the keyboard hides its own button at the first page: the
    // focus goes to the button still shown.
    QTest::keyClick(grid, Qt::Key_Tab);
    // Pages to 320 again, so that the previous-page button exists for the next Tab.
    QTest::keyClick(grid, Qt::Key_Return);
    ui.advanceMs(300);
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(grid->accessibleNameOf(grid->focusItem()), QStringLiteral("درمانگران قبلی"));
    QTest::keyClick(grid, Qt::Key_Space);
    ui.advanceMs(300);
    EXPECT_EQ(grid->columnOffset(), 0);
    EXPECT_EQ(grid->accessibleNameOf(grid->focusItem()), QStringLiteral("درمانگران بعدی"));
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(grid);
    // Assistive technology must agree with the grid about the moved focus. The next-page button is
    // the last child but one.
    EXPECT_TRUE(table->child(table->childCount() - 2)->state().focused);
}

TEST_F(DayGridTest, NoTherapistsShowsOnlyTheNotice)
{
    FrontDeskDayGridView view = dayView();
    view.therapists.clear();
    showGrid(view);
    // With no columns, a point in the middle of the viewport must hit nothing, so a click there
    // cannot start a booking.
    EXPECT_TRUE(grid->columns().empty());
    EXPECT_EQ(grid->hitAt(QPoint(500, 400)).kind, Hit::Kind::none);
}

// The time axis's labels read at WCAG AA (small text, 4.5:1) on both of the axis's surfaces, the
// day's and the subtle one of the hours gone by, in either theme.
TEST(DayGridAxisTest, HourAndHalfHourLabelsReadOnTheAxisInEitherTheme)
{
    // Two themes, two kinds of label and two surfaces make eight pairs, and the failure text names
    // the pair and its colours. The label colour comes from a static function, so no window is
    // needed.
    for (const bool dark : {false, true}) {
        const DeskColors colors = DeskColors::forDarkMode(dark);
        for (const bool half : {false, true}) {
            for (const QColor &behind : {colors.deskSurface(), colors.deskSurfaceSubtle()}) {
                const QColor label = FrontDeskDayGrid::axisLabelColor(dark, half);
                EXPECT_GE(deskContrastRatio(label, behind), kDeskTextContrast)
                    << (dark ? "dark " : "light ") << (half ? "half hour " : "hour ")
                    << label.name().toStdString() << " on " << behind.name().toStdString();
            }
        }
    }
}

// A day other than today opens at its first appointment (or working hour), not at midnight; a
// day with neither stays at its start.
TEST_F(DayGridTest, AnotherDayOpensAtItsFirstAppointment)
{
    // Two days after kGridTen, the grid's day is no longer today, so opening at the present does
    // not apply.
    clock->set(kGridTen + std::chrono::hours(48));
    const AppointmentDemo eleven
        = demoAppointment("apt-11", "t-1", kGridTen + std::chrono::hours(1), 45);
    // The grid is built by hand here because showGrid sets the scroll position itself and would
    // hide the one the grid chooses.
    grid = new FrontDeskDayGrid(clock, timers);
    grid->render(dayView({eleven}));
    ui.show(grid, {1000, 500});
    // The view opens a quarter of an hour above the 11:00 appointment: 645 minutes at 1.2 px are
    // 774 px.
    EXPECT_EQ(grid->verticalScrollBar()->value(), int((11 * 60 - 15) * grid->pixelsPerMinute()));
    ui.closeWindow();
    // The opening position is tested on a new grid, since the first has already been scrolled to
    // its appointment.
    grid = new FrontDeskDayGrid(clock, timers);
    grid->render(dayView());
    ui.show(grid, {1000, 500});
    EXPECT_EQ(grid->verticalScrollBar()->value(), 0);
}

TEST_F(DayGridTest, ARefreshPaintsWhatAGridShownTheNewDataAlonePaints)
{
    // A new view keeps what it drew of the blocks that did not change: whatever it keeps, its
    // frame is the one a grid that only ever saw the new data paints.
    const AppointmentDemo kept = demoAppointment("apt-kept", "t-1", kGridTen, 45);
    // These three are changed later, each in its own way: name and payment, start time, and
    // status. The fourth stays as it is, so its drawing may be reused.
    AppointmentDemo renamed = demoAppointment("apt-renamed", "t-2", kGridTen, 45);
    AppointmentDemo moved
        = demoAppointment("apt-moved", "t-1", kGridTen + std::chrono::hours(1), 30);
    AppointmentDemo cancelled
        = demoAppointment("apt-cancelled", "t-2", kGridTen + std::chrono::hours(1), 45);
    showGrid(dayView({kept, renamed, moved, cancelled}));
    const QImage first = grid->viewport()->grab().toImage();
    renamed.patientName = QStringLiteral("مهسا کریمی");
    renamed.payment = PaymentStateDemo::paid;
    moved.startAt = (kGridTen + std::chrono::minutes(90)).toIso();
    cancelled.rawStatus = QStringLiteral("CANCELLED_BY_PATIENT");
    const FrontDeskDayGridView next = dayView({kept, renamed, moved, cancelled});
    grid->render(next);
    ui.settle();
    const QImage refreshed = grid->viewport()->grab().toImage();
    // The frame must really have changed. Otherwise a grid that ignored the new data could not be
    // told apart by this step.
    EXPECT_NE(refreshed, first);
    // This makes a second grid that has seen only the new data. Both have the same size and scroll
    // position, so the frames can be compared pixel by pixel.
    showGrid(next);
    EXPECT_EQ(refreshed, grid->viewport()->grab().toImage());
    // And back: the first data paints the first frame again.
    grid->render(
        dayView({kept,
                 demoAppointment("apt-renamed", "t-2", kGridTen, 45),
                 demoAppointment("apt-moved", "t-1", kGridTen + std::chrono::hours(1), 30),
                 demoAppointment("apt-cancelled", "t-2", kGridTen + std::chrono::hours(1), 45)}));
    ui.settle();
    // The second grid started from the changed data, so matching the first grid's frame shows that
    // nothing of the changes is left in what it kept.
    EXPECT_EQ(grid->viewport()->grab().toImage(), first);
}

// A busy day redrawn while the theme switches back and forth: every switch draws the rasters of
// all the blocks in view again, from the pool, and every round's names bring characters the
// fonts have not drawn yet. No text is drawn from two threads, so nothing in the fonts is filled
// from two at once (the address sanitizer caught that as a crash in the glyph cache), and each
// theme's frame comes out the same every time.
TEST_F(DayGridTest, ABusyDayRedrawnWhileTheThemeSwitchesPaintsTheSameFrames)
{
    // The theme is shared by the whole process, so the one found here is put back at the end for
    // the tests that follow.
    const AppThemeData before = AppTheme::current();
    static const char *statuses[]
        = {"CONFIRMED", "SCHEDULED", "COMPLETED", "CANCELLED_BY_PATIENT", "NO_SHOW", "CHECKED_IN"};
    constexpr int kRounds = 24;
    // Builds 8 therapists with 14 appointments each, 112 blocks in all. What varies follows from
    // the round and the two indexes, so a round's data can be built again exactly.
    const auto busyDay = [](int round) {
        FrontDeskDayGridView view;
        view.day = kGridDay;
        view.zone = kGridZone;
        for (int c = 0; c < 8; ++c) {
            const QString id = QStringLiteral("t-%1").arg(c);
            view.therapists.push_back(
                {id, QStringLiteral("درمانگر %1").arg(c), std::nullopt, 0xFF3B82F6u});
            for (int i = 0; i < 14; ++i) {
                AppointmentDemo a;
                // The round is part of the id, so from one round to the next no block can be taken
                // for an earlier one.
                a.id = QStringLiteral("apt-%1-%2-%3").arg(round).arg(c).arg(i);
                a.therapistId = id;
                // Starts run from 09:00 in steps of 35 minutes, the last at 16:35. The lengths
                // below go from 20 to 35 minutes, so blocks of one column do not overlap.
                a.startAt
                    = (kGridTen - std::chrono::hours(1) + std::chrono::minutes(35 * i)).toIso();
                a.durationMin = 20 + 5 * ((c + i) % 4);
                a.rawStatus = QString::fromLatin1(statuses[(c + i) % 6]);
                a.payment = (c + i) % 3 == 0 ? PaymentStateDemo::paid : PaymentStateDemo::unpaid;
                // Letters of Latin, Greek and Cyrillic the earlier rounds did not use.
                QString name = QStringLiteral("مراجع ");
                // Takes three letters from each of the three alphabets, within 48 characters of
                // its base. In round 2, column 1, appointment 3, the first offset is 14 + 3 + 3 =
                // 20, giving 0x0114, 0x03A5 and 0x0424.
                for (const char32_t base : {0x0100u, 0x0391u, 0x0410u})
                    for (int k = 0; k < 3; ++k)
                        name += QString::fromUcs4(
                            std::array<char32_t, 1>{
                                char32_t(base + (round * 7 + c * 3 + i + k) % 48)}
                                .data(),
                            1);
                a.patientName = name;
                view.appointments.push_back(a);
            }
        }
        return view;
    };
    showGrid(busyDay(0), {1280, 1024});
    grid->verticalScrollBar()->setValue(int(9 * 60 * grid->pixelsPerMinute()));
    // Each round draws light, dark, light and dark again, so both themes are drawn once with new
    // names and once after a switch away and back.
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        grid->render(busyDay(round));
        AppTheme::apply(AppTheme::light());
        // Grabbing paints at once, so the frame is taken while this theme is still in force.
        const QImage light = grid->viewport()->grab().toImage();
        AppTheme::apply(AppTheme::dark());
        const QImage dark = grid->viewport()->grab().toImage();
        AppTheme::apply(AppTheme::light());
        EXPECT_EQ(grid->viewport()->grab().toImage(), light);
        AppTheme::apply(AppTheme::dark());
        EXPECT_EQ(grid->viewport()->grab().toImage(), dark);
        // The two themes must differ, or the equal frames above could come from a grid that
        // ignores the switch.
        EXPECT_NE(light, dark);
    }
    AppTheme::apply(before);
}

}  // namespace
}  // namespace navira
