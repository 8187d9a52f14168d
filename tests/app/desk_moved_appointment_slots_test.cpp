// An appointment moved from its slot onto another free slot of its therapist, by a drag on the
// day grid or a time typed in the reschedule dialog, online or with the link down: the time it
// left is offered free by the booking panel at once and the time it took is not, the move takes
// the slot it lands on, and a booking made on the time it left reaches the server beside it,
// each action once, nothing booked twice.
#include "app/composed_desk_fixture.h"
#include "core/forms/desk_time_field.h"
#include "core/l10n/persian_numerals.h"
#include "core/time/zoned_wall_clock.h"
#include "features/appointments/domain/appointment_demo.h"
#include "features/front_desk/presentation/workspace/reschedule_confirm_dialog.h"
#include "features/schedule/presentation/appointment_dialogs.h"
#include "features/schedule/presentation/appt_dialog_kit.h"
#include "features/schedule/presentation/booking_slideover.h"
#include "features/schedule/presentation/booking_time_engine.h"
#include "features/schedule/presentation/booking_time_picker_panels.h"
#include "features/schedule/presentation/patient_picker.h"

#include <QComboBox>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace navira::app {
namespace {

using Json = nlohmann::ordered_json;

struct MoveCase
{
    const char *name;
    bool drag;     // dragged on the day grid, else a time typed in the reschedule dialog
    bool offline;  // moved and booked with the link down, sent when it is back
};

class DeskMovedAppointmentSlotsTest :
    public ComposedDeskTest,
    public ::testing::WithParamInterface<MoveCase>
{
protected:
    // An appointment still to come today on a slot of its therapist (the one it leaves), and a
    // later free slot of the same therapist and length that no appointment of the mirror covers
    // (the one it takes).
    struct Move
    {
        FrontDeskDayGrid::Block block;
        std::string leftSlot;
        int leftMinute = 0;
        std::string takenSlot;
        int takenMinute = 0;
    };

    std::optional<Move> findMove() const
    {
        const QString zone = frontDesk()->view().zone;
        const QString today = frontDesk()->view().today.toString(Qt::ISODate);
        const std::vector<Json> published = m_clinic->records("bookable_slots");
        for (const FrontDeskDayGrid::Block &block : frontDesk()->dayGrid()->blocks()) {
            const AppointmentDemo &a = block.appointment;
            if (!block.flags.movable || !waitingAndSynced(a) || !a.timeSlotId
                || a.timeSlotId->isEmpty() || block.startMinute <= kWorldClinicMinute + 5)
                continue;
            std::optional<Move> best;
            for (const Json &slot : published) {
                const std::optional<Instant> start
                    = Instant::parseIso(QString::fromStdString(recordText(slot, "start_at")));
                const std::optional<Instant> end
                    = Instant::parseIso(QString::fromStdString(recordText(slot, "end_at")));
                if (!start || !end || recordText(slot, "status") != "free"
                    || recordText(slot, "therapist_profile_id") != a.therapistId.toStdString()
                    || recordText(slot, "location_id") != m_clinic->locationId(0)
                    || std::chrono::duration_cast<std::chrono::minutes>(*end - *start).count()
                           != block.flags.minutes)
                    continue;
                const ZonedWallParts wall = zonedWallParts(*start, zone);
                if (wall.date != today || wall.minuteOfDay <= kWorldClinicMinute + 5)
                    continue;
                const qint64 covering
                    = mirrorValue(
                          QStringLiteral(
                              "SELECT COUNT(*) FROM appointments WHERE therapist_profile_id = '%1'"
                              " AND start_at < %2 AND end_at > %3 AND status NOT LIKE"
                              " 'CANCELLED%' AND status NOT IN ('RESCHEDULED', 'NO_SHOW')")
                              .arg(a.therapistId)
                              .arg(end->toUnixSeconds())
                              .arg(start->toUnixSeconds()))
                          .toInt64();
                if (covering > 0)
                    continue;
                // The nearest, so that a drag between the two stays in view.
                if (!best
                    || std::abs(wall.minuteOfDay - block.startMinute)
                           < std::abs(best->takenMinute - block.startMinute))
                    best = Move{block,
                                a.timeSlotId->toStdString(),
                                block.startMinute,
                                recordText(slot, "id"),
                                wall.minuteOfDay};
            }
            if (best)
                return best;
        }
        return std::nullopt;
    }

    // The block dragged so that its top lands on the minute, and the move confirmed.
    ::testing::AssertionResult dragTo(const FrontDeskDayGrid::Block &block, int minute)
    {
        FrontDeskDayGrid *grid = frontDesk()->dayGrid();
        revealInGrid(block.column, std::min(block.startMinute, minute));
        const QRectF box = grid->blockRect(grid->blockOf(block.appointment.id));
        const QPoint from = (box.topLeft() + QPointF(24, 6)).toPoint();
        const QPoint to
            = from
              + QPoint(0, int(std::lround((minute - block.startMinute) * grid->pixelsPerMinute())));
        if (grid->hitAt(from).kind != FrontDeskDayGrid::Hit::Kind::block
            || !grid->bodyRect().contains(to + QPoint(0, int(box.height()))))
            return ::testing::AssertionFailure() << "the move does not fit in view";
        QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(grid->viewport(), from + (to - from) * step / 10);
        if (grid->dragMinute() != std::optional<int>(minute))
            return ::testing::AssertionFailure() << "the drag lands elsewhere";
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, to);
        RescheduleConfirmDialog *dialog = nullptr;
        if (!waitFor([&] {
                dialog = m_view->findChild<RescheduleConfirmDialog *>();
                return dialog && !dialog->isClosed();
            }))
            return ::testing::AssertionFailure() << "no confirmation";
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        return ::testing::AssertionSuccess();
    }

    // The block's panel, its reschedule dialog, the minute typed as a time and saved.
    ::testing::AssertionResult typeTimeFor(const FrontDeskDayGrid::Block &block, int minute)
    {
        AppointmentSlideoverBody *panel = openPanelByClick(block);
        if (!panel
            || !waitFor([&] { return panel->commandButton(AppointmentCommand::reschedule); }))
            return ::testing::AssertionFailure() << "no reschedule command";
        QTest::mouseClick(panel->commandButton(AppointmentCommand::reschedule), Qt::LeftButton);
        RescheduleDialog *dialog = nullptr;
        if (!waitFor([&] { return (dialog = shown<RescheduleDialog>()) != nullptr; }))
            return ::testing::AssertionFailure() << "no reschedule dialog";
        DeskTimeField *field = dialog->timeField();
        field->setFocus();
        if (!waitFor([&] { return focused() == field; }))
            return ::testing::AssertionFailure() << "the time field has no focus";
        press(Qt::Key_Home);
        typeText(PersianNumerals::toPersian(
            QTime(minute / 60, minute % 60).toString(QStringLiteral("HHmm"))));
        QAbstractButton *save = dialog->footer()->primaryButton();
        if (!waitFor([&] { return save->isEnabled(); }))
            return ::testing::AssertionFailure() << "the time is not taken";
        QTest::mouseClick(save, Qt::LeftButton);
        return ::testing::AssertionSuccess();
    }

    // The chip of the booking panel's day that starts at the minute; -1 when there is none.
    int chipAt(BookingSlideoverBody *booking, int minute) const
    {
        const auto &views = booking->timeEngine()->views();
        const QString zone = frontDesk()->view().zone;
        for (int i = 0; i < int(views.size()); ++i)
            if (zonedWallParts(views[std::size_t(i)].startAt, zone).minuteOfDay == minute)
                return i;
        return -1;
    }
};

TEST_P(DeskMovedAppointmentSlotsTest, TheTimeLeftIsOfferedFreeAndTheTimeTakenIsNot)
{
    const MoveCase c = GetParam();
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const std::optional<Move> move = findMove();
    ASSERT_TRUE(move) << "the demo clinic books a session after 11:00 and keeps a later one free";
    const QString appointmentId = move->block.appointment.id;
    const QString therapistId = move->block.appointment.therapistId;
    const QString patientId
        = mirrorValue(QStringLiteral("SELECT COALESCE((SELECT id FROM patients WHERE"
                                     " display_name IS NOT NULL ORDER BY display_name LIMIT 1),"
                                     " '')"))
              .toText();
    ASSERT_FALSE(patientId.isEmpty());

    if (c.offline) {
        m_fakes.connectivity.changeKinds({"none"});
        ASSERT_TRUE(reaches([&] { return sync().state == DeskSyncState::offline; }));
    }
    if (c.drag)
        ASSERT_TRUE(dragTo(move->block, move->takenMinute));
    else
        ASSERT_TRUE(typeTimeFor(move->block, move->takenMinute));
    const QString moved = queuedActionId("RescheduleAppointment");
    ASSERT_FALSE(moved.isEmpty());
    // The move took the slot it landed on: the appointment is on its therapist's schedule.
    EXPECT_EQ(mirrorValue(QStringLiteral("SELECT COALESCE((SELECT time_slot_id FROM appointments"
                                         " WHERE id = '%1'), '')")
                              .arg(appointmentId))
                  .toText()
                  .toStdString(),
              move->takenSlot);
    closeAllDeskOverlays(m_view);
    ASSERT_TRUE(reaches([&] { return !shown<BookingSlideoverBody>(); }));

    // B on the front desk, the therapist chosen by keys: the chips read the move at once.
    BookingSlideoverBody *booking = openBookingByKey();
    ASSERT_TRUE(booking);
    ASSERT_TRUE(chooseTherapistByKeys(booking, therapistId));
    ASSERT_EQ(booking->formState().chosenTherapistId, std::optional<QString>(therapistId));
    int left = -1;
    int taken = -1;
    ASSERT_TRUE(reaches([&] {
        left = chipAt(booking, move->leftMinute);
        taken = chipAt(booking, move->takenMinute);
        return left >= 0 && taken >= 0;
    }));
    BookingSlotChips *chips = booking->timeEngine()->slotPanel()->chips();
    ASSERT_TRUE(reaches([&] {
        return chips->chips().size() > std::size_t(std::max(left, taken))
               && chips->chips()[std::size_t(left)].pickable
               && !chips->chips()[std::size_t(taken)].pickable;
    })) << "left free: "
        << chips->chips()[std::size_t(left)].pickable
        << ", taken offered: " << chips->chips()[std::size_t(taken)].pickable;
    EXPECT_EQ(chips->chips()[std::size_t(left)].view.status, SlotStatus::free);
    EXPECT_EQ(chips->chips()[std::size_t(taken)].view.status, SlotStatus::booked);

    // The time left, booked for another patient by a click on its chip.
    ASSERT_TRUE(pickPatient(booking->patientPicker(), patientId));
    QTest::mouseClick(chips, Qt::LeftButton, Qt::NoModifier, chips->chipRect(left).center());
    ASSERT_TRUE(reaches([&] {
        return booking->formState().patient && booking->formState().patient->id == patientId
               && booking->timeEngine()->lastReport()
               && booking->timeEngine()->lastReport()->slotId
                      == std::optional<QString>(QString::fromStdString(move->leftSlot))
               && booking->saveButton()->isEnabled();
    }));
    QTest::mouseClick(booking->saveButton(), Qt::LeftButton);
    const QString booked = queuedActionId("CreateAppointment");
    ASSERT_FALSE(booked.isEmpty());

    if (c.offline) {
        EXPECT_FALSE(m_clinic->actionVerdict(moved.toStdString())) << "sent while offline";
        m_fakes.connectivity.changeKinds({"ethernet"});
    }
    ASSERT_TRUE(sent({moved, booked}));
    EXPECT_EQ(pushesOf(moved), 1u);
    EXPECT_EQ(pushesOf(booked), 1u);

    // The server: the moved appointment on the slot it took, the new one on the slot left.
    const std::optional<Json> served
        = m_clinic->record("appointments", appointmentId.toStdString());
    ASSERT_TRUE(served);
    EXPECT_EQ(recordText(*served, "time_slot_id"), move->takenSlot);
    const std::string newId
        = recordText(*m_clinic->actionVerdict(booked.toStdString()), "entity_id");
    const std::optional<Json> created = m_clinic->record("appointments", newId);
    ASSERT_TRUE(created);
    EXPECT_EQ(recordText(*created, "time_slot_id"), move->leftSlot);
    EXPECT_EQ(recordText(*created, "patient_id"), patientId.toStdString());
    // Nothing of the therapist's is booked twice on the server.
    std::vector<std::pair<Instant, Instant>> spans;
    for (const Json &row : m_clinic->records("appointments")) {
        const std::string status = recordText(row, "status");
        if (recordText(row, "therapist_profile_id") != therapistId.toStdString()
            || status.rfind("CANCELLED", 0) == 0 || status == "RESCHEDULED" || status == "NO_SHOW")
            continue;
        const auto start = Instant::parseIso(QString::fromStdString(recordText(row, "start_at")));
        const auto end = Instant::parseIso(QString::fromStdString(recordText(row, "end_at")));
        if (start && end)
            spans.emplace_back(*start, *end);
    }
    for (std::size_t i = 0; i < spans.size(); ++i)
        for (std::size_t j = i + 1; j < spans.size(); ++j)
            EXPECT_FALSE(spans[i].first < spans[j].second && spans[j].first < spans[i].second)
                << "two appointments of the therapist overlap on the server";
    // The slots as the server publishes them follow: the one taken is booked, the one left too.
    EXPECT_EQ(recordText(*m_clinic->record("bookable_slots", move->takenSlot), "status"), "booked");
    EXPECT_EQ(recordText(*m_clinic->record("bookable_slots", move->leftSlot), "status"), "booked");
}

INSTANTIATE_TEST_SUITE_P(Moves,
                         DeskMovedAppointmentSlotsTest,
                         ::testing::Values(MoveCase{"ByADrag", true, false},
                                           MoveCase{"ByADragOffline", true, true},
                                           MoveCase{"ByATypedTime", false, false},
                                           MoveCase{"ByATypedTimeOffline", false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace navira::app
