// A booking made from the day grid's empty-slot menu goes out as the server's slot when the menu
// was opened on the start of a free slot this desk holds for that therapist: the server books
// the slot itself, so no colleague can offer or book it again. A start where no slot of the
// therapist begins goes out as a free time. Online and offline, each reaches the server once.
#include "app/composed_desk_fixture.h"
#include "core/time/zoned_wall_clock.h"
#include "features/appointments/domain/appointment_demo.h"
#include "features/schedule/presentation/booking_slideover.h"
#include "features/schedule/presentation/booking_time_engine.h"
#include "features/schedule/presentation/patient_picker.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace navira::app {
namespace {

using Json = nlohmann::ordered_json;

struct MenuBookingCase
{
    const char *name;
    bool onSlot;   // the menu opens on a free slot's start, else where no slot of it begins
    bool offline;  // the booking is made with the link down and sent when it is back
};

class DeskEmptySlotBookingTest :
    public ComposedDeskTest,
    public ::testing::WithParamInterface<MenuBookingCase>
{
protected:
    // Where the menu opens: a therapist's column and minute today, and the id of the free slot
    // that starts there (empty when the minute is off the therapist's slots).
    struct Target
    {
        int column = -1;
        int minute = -1;
        std::string slotId;
    };

    // A free slot that the server publishes for this desk's location (what the desk caches) to a
    // therapist of the day grid, later today; with `onSlot` false, the quarter hour where the
    // therapist's last slot today ends, where no slot of the therapist begins. Read from the
    // server, so the desk's own list of slots is first read by the booking panel, as at a desk.
    std::optional<Target> target(bool onSlot) const
    {
        const FrontDeskDayGrid *grid = frontDesk()->dayGrid();
        const QString zone = frontDesk()->view().zone;
        const QString today = frontDesk()->view().today.toString(Qt::ISODate);
        const std::vector<Json> published = m_clinic->records("bookable_slots");
        const int later = kWorldClinicMinute + 60;
        for (int c = 0; c < int(grid->columns().size()); ++c) {
            const std::string therapist
                = grid->columns()[std::size_t(c)].therapist.id.toStdString();
            std::optional<Target> first;
            int lastEnd = -1;
            std::vector<int> starts;
            for (const Json &slot : published) {
                const std::optional<Instant> start
                    = Instant::parseIso(QString::fromStdString(recordText(slot, "start_at")));
                const std::optional<Instant> end
                    = Instant::parseIso(QString::fromStdString(recordText(slot, "end_at")));
                if (!start || !end || recordText(slot, "therapist_profile_id") != therapist
                    || recordText(slot, "location_id") != m_clinic->locationId(0))
                    continue;
                const ZonedWallParts wall = zonedWallParts(*start, zone);
                if (wall.date != today)
                    continue;
                starts.push_back(wall.minuteOfDay);
                lastEnd = std::max(
                    lastEnd,
                    wall.minuteOfDay
                        + int(std::chrono::duration_cast<std::chrono::minutes>(*end - *start)
                                  .count()));
                if (recordText(slot, "status") == "free" && wall.minuteOfDay >= later
                    && (!first || wall.minuteOfDay < first->minute))
                    first = Target{c, wall.minuteOfDay, recordText(slot, "id")};
            }
            if (!first)
                continue;
            if (onSlot)
                return first;
            if (lastEnd % 15 == 0 && lastEnd < 24 * 60
                && std::find(starts.begin(), starts.end(), lastEnd) == starts.end())
                return Target{c, lastEnd, {}};
        }
        return std::nullopt;
    }

    // The menu on the column's minute, N, a patient of the clinic picked by name, and «ثبت»: the
    // client action id of the booking queued.
    QString bookFromTheMenu(const Target &at, const QString &patientId)
    {
        if (!openEmptySlotMenu(at.column, at.minute))
            return {};
        press(Qt::Key_N);
        BookingSlideoverBody *booking = nullptr;
        if (!waitFor([&] { return (booking = shown<BookingSlideoverBody>()) != nullptr; }))
            return {};
        if (!pickPatient(booking->patientPicker(), patientId))
            return {};
        if (!waitFor([&] {
                return booking->formState().patient && booking->formState().patient->id == patientId
                       && booking->saveButton()->isEnabled();
            }))
            return {};
        QTest::mouseClick(booking->saveButton(), Qt::LeftButton);
        return queuedActionId("CreateAppointment");
    }
};

TEST_P(DeskEmptySlotBookingTest, TheMenusBookingGoesOutAsTheSlotItStartsOnElseAsAFreeTime)
{
    const MenuBookingCase c = GetParam();
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const std::optional<Target> at = target(c.onSlot);
    ASSERT_TRUE(at) << "the demo clinic publishes free slots later today";
    const QString therapistId
        = frontDesk()->dayGrid()->columns()[std::size_t(at->column)].therapist.id;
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
    const QString action = bookFromTheMenu(*at, patientId);
    ASSERT_FALSE(action.isEmpty()) << where();
    if (c.offline) {
        EXPECT_FALSE(m_clinic->actionVerdict(action.toStdString())) << "sent while offline";
        m_fakes.connectivity.changeKinds({"ethernet"});
    }
    ASSERT_TRUE(sent({action}));
    EXPECT_EQ(pushesOf(action), 1u);

    const std::string appointmentId
        = recordText(*m_clinic->actionVerdict(action.toStdString()), "entity_id");
    const std::optional<Json> served = m_clinic->record("appointments", appointmentId);
    ASSERT_TRUE(served) << "the server holds the booking";
    EXPECT_EQ(recordText(*served, "therapist_profile_id"), therapistId.toStdString());
    EXPECT_EQ(recordText(*served, "patient_id"), patientId.toStdString());
    AppointmentDemo start;
    start.startAt = QString::fromStdString(recordText(*served, "start_at"));
    EXPECT_EQ(start.clinicMinuteOfDay(frontDesk()->view().zone), std::optional<int>(at->minute));
    if (!at->slotId.empty()) {
        EXPECT_EQ(recordText(*served, "time_slot_id"), at->slotId);
        // Booked on the server: no colleague can offer it or book it any more.
        const std::optional<Json> slot = m_clinic->record("bookable_slots", at->slotId);
        ASSERT_TRUE(slot);
        EXPECT_EQ(recordText(*slot, "status"), "booked");
    } else {
        EXPECT_EQ(recordText(*served, "time_slot_id"), "") << "a free time names no slot";
    }
}

INSTANTIATE_TEST_SUITE_P(Starts,
                         DeskEmptySlotBookingTest,
                         ::testing::Values(MenuBookingCase{"OnAFreeSlot", true, false},
                                           MenuBookingCase{"OnAFreeSlotOffline", true, true},
                                           MenuBookingCase{"WhereNoSlotBegins", false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace navira::app
