// Bookings the server makes directly, outside the outbox (a family visit), as the composed desk
// shows them against the fake clinic: on the grid at once, told with their day and time, and
// marked off-schedule where they lie outside the therapist's published slots.
#include "app/composed_desk_fixture.h"
#include "core/time/calendar_month.h"
#include "core/widgets/desk_toast.h"
#include "features/schedule/appointment_panel_texts.h"
#include "features/schedule/presentation/booking_series_sections.h"
#include "features/schedule/presentation/booking_slideover.h"
#include "features/schedule/series_texts.h"

#include <QLabel>

#include <map>
#include <set>

namespace navira::app {
namespace {

using Json = nlohmann::ordered_json;

class DeskDirectBookingsTest : public ComposedDeskTest
{
protected:
    FrontDeskDayGrid *grid() const { return frontDesk()->dayGrid(); }

    // A day ahead when a therapist's last published slot is free: a visit booked there runs its
    // next member past the therapist's hours. The day, the therapist and the slot's minute.
    struct LastSlot
    {
        QDate day;
        QString therapistId;
        int minute = 0;
    };
    std::optional<LastSlot> freeLastSlotAhead() const
    {
        const QString zone = frontDesk()->view().zone;
        // The last slot of each therapist and day.
        std::map<std::pair<std::string, QString>, Json> last;
        for (const Json &slot : m_clinic->records("bookable_slots")) {
            AppointmentDemo at;
            at.startAt = QString::fromStdString(slot.value("start_at", std::string()));
            const std::optional<QString> day = at.clinicDateIso(zone);
            if (!day)
                continue;
            const auto key = std::pair{slot.value("therapist_profile_id", std::string()), *day};
            const auto found = last.find(key);
            if (found == last.end()
                || slot.value("start_at", std::string())
                       > found->second.value("start_at", std::string()))
                last[key] = slot;
        }
        const QDate today = frontDesk()->view().today;
        std::optional<LastSlot> chosen;
        for (const auto &[key, slot] : last) {
            const QDate day = QDate::fromString(key.second, Qt::ISODate);
            AppointmentDemo at;
            at.startAt = QString::fromStdString(slot.value("start_at", std::string()));
            if (slot.value("status", std::string()) != "free" || day <= today
                || (chosen && chosen->day <= day))
                continue;
            chosen = LastSlot{day, QString::fromStdString(key.first), *at.clinicMinuteOfDay(zone)};
        }
        return chosen;
    }

    std::set<std::string> linkedOnServer() const
    {
        std::set<std::string> ids;
        for (const Json &row : m_clinic->records("appointments"))
            if (row.contains("link_group_id") && row["link_group_id"].is_string())
                ids.insert(row.value("id", std::string()));
        return ids;
    }
};

// A family visit from the empty-slot menu on the day's last free slot: both appointments are on
// the grid as soon as it is saved, with no sync asked for; the toast names the day and the
// times; the second, past the therapist's hours, carries the off-schedule mark in its panel.
TEST_F(DeskDirectBookingsTest, AFamilyVisitIsOnTheGridAtOnceAndItsMemberPastHoursIsMarked)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const std::optional<LastSlot> slot = freeLastSlotAhead();
    ASSERT_TRUE(slot) << "a therapist's last slot of a day ahead is free in the demo clinic";
    // That day on the grid, by the key that moves it on.
    frontDesk()->setFocus(Qt::OtherFocusReason);
    for (int step = 0; step < 60 && frontDesk()->view().anchor < slot->day; ++step) {
        const QDate from = frontDesk()->view().anchor;
        press(Qt::Key_Left);
        ASSERT_TRUE(reaches([&] { return frontDesk()->view().anchor > from; }));
    }
    ASSERT_EQ(frontDesk()->view().anchor, slot->day);
    int column = -1;
    ASSERT_TRUE(reaches([&] {
        for (int c = 0; c < int(grid()->columns().size()); ++c)
            if (grid()->columns()[std::size_t(c)].therapist.id == slot->therapistId)
                column = c;
        return column >= 0 && frontDesk()->view().load == FrontDeskScreenView::Load::ready;
    }));
    const int minute = slot->minute;
    const QStringList patients
        = mirrorValue(QStringLiteral("SELECT group_concat(id, ' ') FROM (SELECT id FROM patients"
                                     " WHERE display_name IS NOT NULL ORDER BY display_name"
                                     " LIMIT 2)"))
              .toText()
              .split(QLatin1Char(' '));
    ASSERT_EQ(patients.size(), 2);
    const std::set<std::string> before = linkedOnServer();

    ASSERT_TRUE(openEmptySlotMenu(column, minute));
    press(Qt::Key_N);
    BookingSlideoverBody *booking = nullptr;
    ASSERT_TRUE(reaches([&] { return (booking = shown<BookingSlideoverBody>()) != nullptr; }));
    ASSERT_TRUE(pickPatient(booking->patientPicker(), patients[0]));
    QTest::mouseClick(booking->modeButton(AppointmentBookingMode::linkedFamily), Qt::LeftButton);
    BookingFamilySection *family = booking->familySection();
    ASSERT_TRUE(reaches([&] { return family->isVisible(); }));
    ASSERT_TRUE(pickPatient(family->picker(), patients[1]));
    ASSERT_TRUE(reaches(
        [&] { return family->members().size() == 1u && booking->saveButton()->isEnabled(); }));
    QTest::mouseClick(booking->saveButton(), Qt::LeftButton);

    // On the grid with no sync asked for: the desk's timers never fire in this test.
    std::vector<std::string> made;
    ASSERT_TRUE(reaches([&] {
        made.clear();
        for (const std::string &id : linkedOnServer())
            if (!before.count(id))
                made.push_back(id);
        if (made.size() != 2u)
            return false;
        for (const std::string &id : made)
            if (grid()->blockOf(QString::fromStdString(id)) < 0)
                return false;
        return true;
    }));

    // The toast tells the day and both times.
    const QString day = jalaliDayLabel(slot->day);
    const DeskToastCard *told = nullptr;
    ASSERT_TRUE(reaches([&] {
        for (const DeskToastCard *card : m_view->findChildren<DeskToastCard *>())
            if (card->isVisible() && card->titleLabel()
                && card->titleLabel()->text() == series_texts::kFamilyBooked)
                told = card;
        return told != nullptr;
    }));
    const QString message = told->messageLabel()->text();
    EXPECT_TRUE(message.contains(day)) << message.toStdString();
    EXPECT_TRUE(message.contains(series_texts::kBookedTimesJoin)) << message.toStdString();

    // The member past the therapist's hours has no slot of the server's, and its panel says so.
    int unslotted = 0;
    for (const std::string &id : made) {
        const Json row = *m_clinic->record("appointments", id);
        if (row.contains("time_slot_id") && row["time_slot_id"].is_string())
            continue;
        ++unslotted;
        closeAllDeskOverlays(m_view);
        const int block = grid()->blockOf(QString::fromStdString(id));
        ASSERT_GE(block, 0);
        AppointmentSlideoverBody *panel = openPanelByClick(grid()->blocks()[std::size_t(block)]);
        ASSERT_TRUE(panel);
        EXPECT_TRUE(reaches([&] {
            return panel->headerBadges().contains(appointment_panel_texts::kOffSchedule);
        })) << "no off-schedule mark on "
            << id << ": " << panel->headerBadges().join(QLatin1Char('|')).toStdString() << " slot "
            << mirrorValue(
                   QStringLiteral("SELECT COALESCE(time_slot_id, '-') || ' ' || status FROM "
                                  "appointments WHERE id = '%1'")
                       .arg(QString::fromStdString(id)))
                   .toText()
                   .toStdString();
    }
    EXPECT_EQ(unslotted, 1) << "the first member keeps the slot chosen";
}

}  // namespace
}  // namespace navira::app
