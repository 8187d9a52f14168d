// A booking made the way a receptionist makes it, on the real widgets (offscreen) over the demo
// clinic's mirror, with the fake clinic server on 127.0.0.1 and the clocks moved by hand: the
// new-booking panel, a patient found by a name typed with Arabic letters, a slot chip, save; the
// undo takes the appointment and its action back; a second booking reaches the server once and
// comes back synced.

#include "features/schedule/schedule_desk_fixture.h"

#include "core/db/tables/all_tables.h"
#include "core/l10n/persian_numerals.h"
#include "core/undo/desk_undo_texts.h"
#include "features/appointments/domain/appointment_changes.h"
#include "features/schedule/presentation/booking_slideover.h"
#include "features/schedule/presentation/booking_time_engine.h"
#include "features/schedule/presentation/booking_time_picker_panels.h"
#include "features/schedule/presentation/patient_picker.h"
#include "features/schedule/presentation/schedule_flows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace navira {
namespace {

using namespace std::chrono_literals;
using json::Json;

class BookingEndToEndTest : public ScheduleDeskFixture
{
public:
    BookingSlideoverBody *panel() const { return ui.window()->findChild<BookingSlideoverBody *>(); }

    // A free server slot of this location a day or more ahead.
    Json freeSlotAhead(const QString &skipId = {}) const
    {
        const Instant from = clock->now() + std::chrono::hours(24);
        for (const Json &slot : clinic->records("bookable_slots")) {
            const auto start = Instant::parseIso(QString::fromStdString(slot["start_at"]));
            if (slot.value("status", "") == "free"
                && slot.value("location_id", "") == locationId().toStdString() && start
                && *start > from && QString::fromStdString(slot["id"]) != skipId
                && !clinicHolidayAt(slot["start_at"]))
                return slot;
        }
        return Json();
    }

    // A patient of the mirror whose name holds a Persian yeh, with the name as typed on an Arabic
    // keyboard (Arabic yeh and kaf).
    std::pair<QString, QString> patientWithYeh()
    {
        using Patients = db::PatientsTable;
        const auto rows
            = await(database->read([](sql::Connection &c) { return db::select<Patients>(c); }));
        for (const db::Patient &p : rows) {
            if (p.displayName.contains(QChar(0x06CC)) && !p.serverDeletedAt) {
                QString typed = p.lastName.isEmpty() ? p.displayName : p.lastName;
                if (!typed.contains(QChar(0x06CC)))
                    typed = p.displayName;
                typed.replace(QChar(0x06CC), QChar(0x064A)).replace(QChar(0x06A9), QChar(0x0643));
                return {p.id, typed};
            }
        }
        return {};
    }

    std::vector<db::SyncOutboxData> bookingActions()
    {
        using Outbox = db::SyncOutboxTable;
        return await(database->read([](sql::Connection &c) {
            return db::select<Outbox>(
                c, db::Where<Outbox>::eq(Outbox::actionType, QStringLiteral("CreateAppointment")));
        }));
    }

    std::optional<db::Appointment> appointmentOn(const QString &slotId)
    {
        using Appointments = db::AppointmentsTable;
        return await(database->read([slotId](sql::Connection &c) {
            return db::selectOne<Appointments>(
                c, db::Where<Appointments>::eq(Appointments::timeSlotId, slotId));
        }));
    }

    // Opens a new booking for the slot's day and therapist, finds the patient by the typed name,
    // taps the slot's chip and saves; returns when the panel has closed.
    void bookThroughThePanel(const Json &slot, const QString &patientId, const QString &typed)
    {
        const QString therapist = QString::fromStdString(slot["therapist_profile_id"]);
        const Instant start = *Instant::parseIso(QString::fromStdString(slot["start_at"]));
        const QDate day
            = QDateTime::fromSecsSinceEpoch(start.toUnixSeconds(), QTimeZone("Asia/Tehran")).date();
        const std::vector<TherapistDemo> therapists{
            TherapistDemo{therapist, QStringLiteral("درمانگر"), std::nullopt, 0}};
        bool flowDone = false;
        auto flow = [&]() -> QCoro::Task<> {
            co_await createAppointmentFlow(ui.window(), container, day, therapists);
            flowDone = true;
        };
        QCoro::Task<> running = flow();
        ui.waitUntil([&] { return panel() != nullptr; });
        ui.settle();
        BookingSlideoverBody *body = panel();
        EXPECT_FALSE(body->saveButton()->isEnabled()) << "nothing chosen yet";

        // The patient, by a name typed with Arabic letters.
        PatientPicker *picker = body->patientPicker();
        QTest::mouseClick(picker->queryField(), Qt::LeftButton);
        type(picker->queryField(), typed);
        advance(250ms);
        ui.waitUntil([&] { return !picker->isLoading(); });
        ui.settle();
        int row = -1;
        for (std::size_t i = 0; i < picker->options().size(); ++i) {
            if (picker->options()[i].id == patientId)
                row = int(i);
        }
        ASSERT_GE(row, 0) << "the patient is found by the Arabic spelling";
        const QRect rowRect
            = picker->optionsList()->visualRect(picker->optionsList()->model()->index(row, 0));
        QTest::mouseClick(picker->optionsList()->viewport(), Qt::LeftButton, {}, rowRect.center());
        ui.settle();
        ASSERT_TRUE(body->formState().patient);
        EXPECT_EQ(body->formState().patient->id, patientId);

        // The slot's chip.
        BookingTimeEngine *engine = body->timeEngine();
        ui.waitUntil([&] {
            for (const DaySlotView &v : engine->views()) {
                if (v.slotId == QString::fromStdString(slot["id"]))
                    return true;
            }
            return false;
        });
        ui.settle();
        int chip = -1;
        for (std::size_t i = 0; i < engine->views().size(); ++i) {
            if (engine->views()[i].slotId == QString::fromStdString(slot["id"]))
                chip = int(i);
        }
        ASSERT_GE(chip, 0);
        BookingSlotChips *chips = engine->slotPanel()->chips();
        QTest::mouseClick(chips, Qt::LeftButton, {}, chips->chipRect(chip).center());
        ui.settle();
        ASSERT_TRUE(body->formState().time);
        EXPECT_EQ(body->formState().time->slotId, QString::fromStdString(slot["id"]));

        ASSERT_TRUE(body->saveButton()->isEnabled());
        QTest::mouseClick(body->saveButton(), Qt::LeftButton);
        ui.waitUntil([&] { return flowDone; });
        ui.settle();
    }
};

TEST_F(BookingEndToEndTest, ABookingMadeOnThePanelIsUndoneAndTheNextReachesTheServerOnce)
{
    SyncController &controller = container.notifier(syncControllerProvider);
    await(controller.initialised());
    ui.show(new QWidget, {1280, 900});

    const auto [patientId, typed] = patientWithYeh();
    ASSERT_FALSE(patientId.isEmpty());
    const Json first = freeSlotAhead();
    ASSERT_FALSE(first.is_null());
    const QString firstSlot = QString::fromStdString(first["id"]);

    bookThroughThePanel(first, patientId, typed);
    const std::optional<db::Appointment> booked = appointmentOn(firstSlot);
    ASSERT_TRUE(booked) << "the appointment is in the mirror";
    EXPECT_EQ(booked->patientId, patientId);
    ASSERT_EQ(bookingActions().size(), 1u) << "and its action in the outbox";
    EXPECT_EQ(bookingActions()[0].entityId, booked->id);

    // One toast for the one action: the undo offer, naming the patient, the day and the time.
    const Instant start = *Instant::parseIso(QString::fromStdString(first["start_at"]));
    const QDateTime wall
        = QDateTime::fromSecsSinceEpoch(start.toUnixSeconds(), QTimeZone("Asia/Tehran"));
    ASSERT_EQ(ui.toastCards.state().size(), 1u);
    const DeskToastData &toast = ui.toastCards.state().front();
    ASSERT_TRUE(toast.title);
    const QString name = booked->patientDisplayName.value_or(QString());
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(*toast.title, bookingUndoTitle(name, wall.date(), wall.time()));
    EXPECT_TRUE(toast.title->contains(name));
    EXPECT_TRUE(toast.title->contains(PersianNumerals::toPersian(wall.toString("HH:mm"))));

    // Undo inside the 30 seconds takes both back.
    advance(10s);
    QAbstractButton *undo = buttonLabelled(undo_texts::kUndoAction);
    ASSERT_NE(undo, nullptr);
    QTest::mouseClick(undo, Qt::LeftButton);
    ui.waitUntil([&] { return !appointmentOn(firstSlot); });
    EXPECT_TRUE(bookingActions().empty());

    // A second booking, left to go: pushed once, it comes back under the server's id, synced.
    const Json second = freeSlotAhead(firstSlot);
    ASSERT_FALSE(second.is_null());
    const QString secondSlot = QString::fromStdString(second["id"]);
    bookThroughThePanel(second, patientId, typed);
    const std::optional<db::Appointment> local = appointmentOn(secondSlot);
    ASSERT_TRUE(local);
    ASSERT_EQ(bookingActions().size(), 1u);
    const QString actionId = bookingActions()[0].clientActionId;
    advance(31s);
    await(controller.setSyncEnabled(true));

    EXPECT_EQ(timesPushed(actionId), 1);
    int onServer = 0;
    for (const Json &a : clinic->records("appointments"))
        onServer += a.value("time_slot_id", Json()) == secondSlot.toStdString() ? 1 : 0;
    EXPECT_EQ(onServer, 1) << "the server holds it once";
    const std::optional<db::Appointment> synced = appointmentOn(secondSlot);
    ASSERT_TRUE(synced);
    EXPECT_EQ(synced->syncState, "clean");
    EXPECT_NE(synced->id, local->id) << "under the server's id";
}

}  // namespace
}  // namespace navira
