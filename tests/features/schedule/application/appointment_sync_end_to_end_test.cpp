// The appointment service as the application provides it, over real HTTP against the fake
// clinic server: bookings made while sync is off reach the server in one run, the server's ids
// replace the workstation's everywhere, the schedule shows them synced; a payment from credit
// whose answer is lost is charged once.

#include "features/schedule/application/walk_in_registration.h"
#include "features/schedule/schedule_desk_fixture.h"

#include "features/appointments/application/appointment_actions.h"
#include "features/appointments/application/front_desk_providers.h"
#include "features/patients/patients_texts.h"
#include "features/schedule/schedule_texts.h"
#include "support/database/row_builders.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <chrono>
#include <set>

namespace navira {
namespace {

using namespace std::chrono_literals;
using json::Json;

class AppointmentSyncTest : public ScheduleSyncFixture
{
public:
    template<typename Source>
    auto settled(const Source &source)
    {
        auto &notifier = container.notifier(source);
        while (notifier.state().isLoading() || !notifier.state().hasValue())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return *notifier.state().value();
    }

    // Held for the whole call: the container makes a new service when the names it follows
    // change, and a call must not lose its object midway.
    std::shared_ptr<AppointmentActions> actions()
    {
        return container.read(appointmentActionsProvider);
    }

    std::optional<db::Appointment> appointment(const QString &id)
    {
        using Appointments = db::AppointmentsTable;
        return await(database->read([id](sql::Connection &c) {
            return db::selectOne<Appointments>(c,
                                               db::Where<Appointments>::eq(Appointments::id, id));
        }));
    }

    // An unpaid, active appointment of this location, as the bootstrap brought it.
    Json unpaidAppointment() const
    {
        for (const Json &a : bootstrappedAppointments) {
            if (!a.value("is_paid", true) && a.value("final_amount", 0) > 0
                && a.value("amount_paid", 0) == 0
                && a.value("location_id", "") == locationId().toStdString()
                && (a.value("status", "") == "SCHEDULED" || a.value("status", "") == "CONFIRMED"))
                return a;
        }
        return Json();
    }

    // Pays `id` wholly from credit while the server settles payments but their answers are lost
    // (as long as `dropping` holds): refused with the key kept, the server charged once.
    void payWithALostAnswer(const QString &id, qint64 due, std::atomic<bool> &dropping)
    {
        clinic->setAnswerRewrite(
            [&dropping](const test::RecordedRequest &request, test::CannedReply &reply) {
                if (request.path.find("/payments") != std::string::npos && dropping)
                    reply.dropConnection = true;
            });
        try {
            await(actions()->recordCreditPayment(0, id, due, " wallet "));
            FAIL() << "the lost answer was taken for a payment";
        } catch (const CreditPaymentRefused &refused) {
            EXPECT_TRUE(refused.keepIdempotencyKey());
            EXPECT_EQ(refused.message(), QString::fromUtf8(patients_texts::kCreditOffline));
        }
        EXPECT_FALSE(appointment(id)->isPaid) << "nothing written unconfirmed";
        EXPECT_EQ(clinic->paymentsMade(), 1) << "yet the server did charge";
    }

    std::vector<Json> pushedActions()
    {
        std::vector<Json> all;
        for (const auto &push : requestsTo(kFakePushPath)) {
            const Json body = Json::parse(push.body);
            for (const Json &action : body["actions"])
                all.push_back(action);
        }
        return all;
    }

    platform::testing::FakeConnectivity connectivityPlugin{channels};
};

const AppointmentDemo *findIn(const FrontDeskSnapshot &snapshot, const QString &id)
{
    for (const AppointmentDemo &a : snapshot.appointments) {
        if (a.id == id)
            return &a;
    }
    return nullptr;
}

TEST_F(AppointmentSyncTest, BookingsMadeOfflineReachTheServerInOneRunAndComeBackUnderItsIds)
{
    SyncController &controller = container.notifier(syncControllerProvider);
    await(controller.initialised());
    // The therapist's name comes from today's schedule, which the service follows.
    const FrontDeskSnapshotPtr today = settled(frontDeskSnapshotProvider);
    QString therapistName;
    for (const TherapistDemo &t : today->therapists) {
        if (t.id == QString::fromStdString(therapistId))
            therapistName = t.name;
    }
    ASSERT_FALSE(therapistName.isEmpty());

    // A free server slot of some therapist at this location.
    std::optional<Json> slot;
    for (const Json &candidate : clinic->records("bookable_slots")) {
        if (candidate.value("status", "") == "free"
            && candidate.value("location_id", "") == locationId().toStdString()
            && !clinicHolidayAt(candidate.value("start_at", ""))) {
            slot = candidate;
            break;
        }
    }
    ASSERT_TRUE(slot);

    // Sync is off (the network is down): everything stays on the workstation.
    AppointmentBooking onSlot;
    onSlot.patientId = QString::fromStdString(patientId);
    onSlot.therapistId = QString::fromStdString((*slot)["therapist_profile_id"]);
    onSlot.startAt = *Instant::parseIso(QString::fromStdString((*slot)["start_at"]));
    onSlot.slotId = QString::fromStdString((*slot)["id"]);
    onSlot.slotVersion = QString::number((*slot).value("server_revision", 0));
    onSlot.basePrice = 350'000;
    const CreatedAppointment slotBooking = await(actions()->createAppointment(onSlot));

    AppointmentBooking freeTime;
    freeTime.patientId = QString::fromStdString(patientId);
    freeTime.therapistId = QString::fromStdString(therapistId);
    freeTime.startAt = *Instant::parseIso(QStringLiteral("2031-02-03T05:30:00Z"));
    freeTime.clientGeneratedSlot = true;
    freeTime.priceLeftToServer = true;
    const CreatedAppointment booked = await(actions()->createAppointment(freeTime));
    EXPECT_EQ(appointment(booked.appointmentId)->therapistDisplayName, therapistName);
    // Confirmed before it was ever sent: the confirmation waits for the booking.
    const QString confirmation = await(actions()->markConfirmed(booked.appointmentId));
    EXPECT_EQ(OutboxRepository::decodeDependencyIds(row(confirmation)->dependsOnActionIdsJson),
              QStringList{booked.actionId});
    // A status history row the desk keeps under the workstation's id.
    await(database->write([id = booked.appointmentId](sql::Connection &c) {
        testing::AppointmentStatusHistoryRowBuilder{}
            .id(QStringLiteral("history-local-1"))
            .appointmentId(id)
            .newStatus(QStringLiteral("CONFIRMED"))
            .insertInto(c);
    }));
    EXPECT_TRUE(requestsTo(kFakePushPath).empty());

    const QDate day = QDate(2031, 2, 3);
    const auto dayProvider = scheduleSnapshotProvider(day);
    auto keepDay = container.listen(dayProvider, [](const auto &) {});
    const AppointmentDemo *local = findIn(*settled(dayProvider), booked.appointmentId);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->sync, LocalSyncDemo::pending);

    // The network is back once the undo windows have passed.
    clock->advance(31s);
    timers->advance(31s);
    await(controller.setSyncEnabled(true));

    // Each action went to the server exactly once, in one run.
    std::multiset<std::string> sent;
    for (const Json &action : pushedActions())
        sent.insert(action["client_action_id"].get<std::string>());
    EXPECT_EQ(sent,
              (std::multiset<std::string>{slotBooking.actionId.toStdString(),
                                          booked.actionId.toStdString(),
                                          confirmation.toStdString()}));
    EXPECT_TRUE(row(booked.actionId)->status == "adjusted")
        << "the server priced it: " << row(booked.actionId)->status.toStdString();
    EXPECT_EQ(row(slotBooking.actionId)->status, "accepted");
    EXPECT_EQ(row(confirmation)->status, "accepted");

    const auto mapped = idMapOf(booked.appointmentId);
    ASSERT_TRUE(mapped);
    const QString serverId = mapped->serverId;
    EXPECT_FALSE(appointment(booked.appointmentId));
    const auto stored = appointment(serverId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, "CONFIRMED");
    EXPECT_EQ(stored->syncState, "clean");
    EXPECT_EQ(mirrorValue("appointment_status_history", "appointment_id", "history-local-1"),
              serverId)
        << "the history follows its appointment to the server's id";
    EXPECT_EQ((*clinic->record("appointments", serverId.toStdString()))["status"], "CONFIRMED");
    const auto slotMapped = idMapOf(slotBooking.appointmentId);
    ASSERT_TRUE(slotMapped);
    EXPECT_EQ((*clinic->record("appointments", slotMapped->serverId.toStdString()))["time_slot_id"],
              (*slot)["id"]);

    // The schedule views read the mirror again and show the server's id, synced.
    const AppointmentDemo *shown = findIn(*settled(dayProvider), serverId);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->sync, LocalSyncDemo::synced);
    EXPECT_EQ(shown->rawStatus, "CONFIRMED");
    EXPECT_FALSE(findIn(*settled(dayProvider), booked.appointmentId));
}

TEST_F(AppointmentSyncTest, AWalkInReachesTheServerPatientFirstAndItsBookingFollowsTheNewId)
{
    SyncController &controller = container.notifier(syncControllerProvider);
    await(controller.initialised());

    PatientRegistrationInput person;
    person.firstName = QStringLiteral("رها");
    person.lastName = QStringLiteral("صدری");
    person.phone = QStringLiteral("۰۹۳۵ ۴۴۴ ۳۳۲۲");
    const PatientRegistrationResult walkIn = await(createWalkInPatient(*actions(), person));
    ASSERT_FALSE(walkIn.reusedExisting);
    AppointmentBooking booking;
    booking.patientId = walkIn.patientId;
    booking.patientFileNumber = walkIn.fileNumber;
    booking.therapistId = QString::fromStdString(therapistId);
    booking.startAt = *Instant::parseIso(QStringLiteral("2031-02-04T06:00:00Z"));
    booking.clientGeneratedSlot = true;
    booking.priceLeftToServer = true;
    booking.isEvaluation = true;
    booking.dependsOnActionIds = {walkIn.actionId};
    const CreatedAppointment booked = await(actions()->createAppointment(booking));
    // A waitlist entry the desk linked to the booking before it was sent, its own change held
    // back in the outbox (stopped, so this run does not send it): an open action holds the row,
    // so the reconcile after the network's return keeps it.
    await(database->write(
        [id = booked.appointmentId, clinic = clinicId(), now = clock->now()](sql::Connection &c) {
            testing::WaitlistEntryRowBuilder{}
                .id(QStringLiteral("waitlist-local-1"))
                .clinicId(clinic)
                .bookedAppointmentId(id)
                .syncState(QStringLiteral("dirty"))
                .insertInto(c);
            testing::OutboxRowBuilder{}
                .clientActionId(QStringLiteral("waitlist-change-1"))
                .idempotencyKey(QStringLiteral("key-waitlist-change-1"))
                .clinicId(clinic)
                .entityType(QStringLiteral("waitlist_entry"))
                .entityId(QStringLiteral("waitlist-local-1"))
                .status(QStringLiteral("blocked"))
                .createdAtLocal(now)
                .updatedAtLocal(now)
                .insertInto(c);
        }));

    clock->advance(31s);
    timers->advance(31s);
    await(controller.setSyncEnabled(true));

    // The patient went first; the booking only after the server had accepted it.
    std::vector<std::string> order;
    for (const Json &action : pushedActions())
        order.push_back(action["client_action_id"].get<std::string>());
    EXPECT_EQ(
        order,
        (std::vector<std::string>{walkIn.actionId.toStdString(), booked.actionId.toStdString()}));
    const auto patient = idMapOf(walkIn.patientId);
    ASSERT_TRUE(patient);
    const Json sentBooking = pushedActions().back();
    EXPECT_EQ(sentBooking["payload"]["patient_id"], patient->serverId.toStdString())
        << "the booking was sent under the patient's server id";
    const auto appointmentMap = idMapOf(booked.appointmentId);
    ASSERT_TRUE(appointmentMap);
    const auto stored = appointment(appointmentMap->serverId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->patientId, patient->serverId);
    EXPECT_EQ(mirrorValue("waitlist_entries", "booked_appointment_id", "waitlist-local-1"),
              appointmentMap->serverId)
        << "the waitlist link follows the booking to the server's id";
}

TEST_F(AppointmentSyncTest, ACreditPaymentWhoseAnswerIsLostIsChargedOnceOnRetry)
{
    const std::optional<Json> target = unpaidAppointment();
    ASSERT_FALSE(target->is_null());
    const QString id = QString::fromStdString((*target)["id"]);
    const std::string patient = (*target)["patient_id"];
    const qint64 due = (*target)["final_amount"];
    clinic->setPatientCredit(patient, due + 1000);
    const qint64 revisionBefore = *appointment(id)->serverRevision;

    // The server settles the request, then the connection drops before its answer (and before
    // the answer of the network layer's own resend).
    std::atomic<bool> dropping = true;
    payWithALostAnswer(id, due, dropping);
    dropping = false;

    const auto reference = await(actions()->recordCreditPayment(0, id, due, "WALLET"));
    EXPECT_EQ(reference, QStringLiteral("RCPT-1")) << "the retry gets the first payment back";
    EXPECT_EQ(clinic->paymentsMade(), 1) << "charged once";
    EXPECT_EQ(clinic->patientCredit(patient), 1000);

    const auto payments
        = requestsTo(std::string("/v1/appointments/") + id.toStdString() + "/payments");
    ASSERT_GE(payments.size(), 2u);
    for (const auto &payment : payments) {
        EXPECT_EQ(payment.header("Idempotency-Key"), payments[0].header("Idempotency-Key"))
            << "the retry is the same attempt";
        EXPECT_EQ(payment.header("X-Clinic-ID"), clinicId().toStdString());
        EXPECT_EQ(Json::parse(payment.body),
                  (Json{{"amount", 0}, {"method", "WALLET"}, {"credit_amount", due}}));
    }

    const auto paid = appointment(id);
    EXPECT_TRUE(paid->isPaid);
    EXPECT_EQ(paid->amountPaid, due);
    EXPECT_EQ(paid->paymentMethod, "WALLET");
    EXPECT_EQ(paid->syncState, "clean") << "nothing waits to be sent for it";
    EXPECT_EQ(outboxCount(), 0);

    // The next pull brings the server's record in, since the row has nothing unsent.
    await(engine->syncNow());
    EXPECT_GT(*appointment(id)->serverRevision, revisionBefore);

    // A definite answer ends the attempt: the next payment is a new one, with a new key.
    try {
        await(actions()->recordCreditPayment(0, id, due, "WALLET"));
        FAIL() << "a paid appointment was paid again";
    } catch (const CreditPaymentRefused &refused) {
        EXPECT_FALSE(refused.keepIdempotencyKey());
        EXPECT_EQ(refused.message(), schedule_texts::kAlreadyPaid);
    }
}

TEST_F(AppointmentSyncTest, ACreditPaymentWhoseAnswerIsLostKeepsItsKeyAcrossARestart)
{
    const std::optional<Json> target = unpaidAppointment();
    ASSERT_FALSE(target->is_null());
    const QString id = QString::fromStdString((*target)["id"]);
    const std::string patient = (*target)["patient_id"];
    const qint64 due = (*target)["final_amount"];
    clinic->setPatientCredit(patient, due + 500);
    std::atomic<bool> dropping = true;
    payWithALostAnswer(id, due, dropping);
    dropping = false;

    // The program starts again over the same mirror file with the application's providers made
    // anew: the retry is still the same attempt.
    std::shared_ptr<db::LocalDatabase> reopened = openDatabase();
    std::swap(database, reopened);
    {
        state::ProviderContainer restarted;
        provideServices(restarted, timers);
        const auto again = restarted.read(appointmentActionsProvider);
        EXPECT_EQ(await(again->recordCreditPayment(0, id, due, "WALLET")),
                  QStringLiteral("RCPT-1"));
        if (restarted.isCreated(syncControllerProvider)) {
            SyncController &controller = restarted.notifier(syncControllerProvider);
            await(controller.initialised());
            await(controller.pauseAndDrain());
        }
    }
    std::swap(database, reopened);
    await(reopened->close());
    EXPECT_EQ(clinic->paymentsMade(), 1) << "charged once";
    EXPECT_EQ(clinic->patientCredit(patient), 500);
    const auto payments
        = requestsTo(std::string("/v1/appointments/") + id.toStdString() + "/payments");
    ASSERT_GE(payments.size(), 2u);
    for (const auto &payment : payments)
        EXPECT_EQ(payment.header("Idempotency-Key"), payments[0].header("Idempotency-Key"));
    EXPECT_TRUE(appointment(id)->isPaid);
}

TEST_F(AppointmentSyncTest, ACreditPaymentThatDoesNotAddUpIsRefusedBeforeAnythingIsSent)
{
    const Json target = unpaidAppointment();
    ASSERT_FALSE(target.is_null());
    const QString id = QString::fromStdString(target["id"]);
    try {
        await(actions()->recordCreditPayment(100, id, 100, "CASH"));
        FAIL() << "the payment was accepted";
    } catch (const CreditPaymentRefused &refused) {
        EXPECT_FALSE(refused.keepIdempotencyKey());
        EXPECT_EQ(refused.message(), schedule_texts::kCreditSumNotDue);
    }
    EXPECT_TRUE(requestsTo("/v1/appointments/" + id.toStdString() + "/payments").empty());
    EXPECT_FALSE(appointment(id)->isPaid);
}

}  // namespace
}  // namespace navira
