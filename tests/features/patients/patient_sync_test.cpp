// A patient registered, called and booked offline reaches the fake clinic server over real HTTP
// through the real sync engine; the server's identifier then replaces the local one on every
// row that names the patient.

#include "core/undo/desk_undo_coordinator.h"
#include "features/patients/data/patient_action_store.h"
#include "foundation/time/manual_timer_source.h"
#include "support/sync/sync_end_to_end_fixture.h"

#include <gtest/gtest.h>

#include <chrono>

namespace navira {
namespace {

QCoro::Task<> noSyncRequest()
{
    co_return;
}

class PatientSyncTest : public SyncEndToEndFixture
{
public:
    PatientSyncTest()
    {
        pipeline = std::make_shared<DeskActionPipeline>(
            database, realOutbox, DeskUndoOffers([](DeskUndoTicket) {}), [] {
                return noSyncRequest();
            });
    }

    QString run(DeskAction action) { return await(pipeline->run(std::move(action))); }

    std::shared_ptr<DeskActionPipeline> pipeline;
};

TEST_F(PatientSyncTest, AnAcceptedRegistrationReKeysThePatientsCallsAndAppointments)
{
    const QString local = QStringLiteral("0190a0b1-0000-7000-8000-00000000c0de");
    PatientRegistrationInput input;
    input.firstName = QStringLiteral("نگار");
    input.lastName = QStringLiteral("امینی");
    input.phone = QStringLiteral("۰۹۱۲ ۷۷۷ ۶۶۵۵");
    run(PatientActionStore::registration(deskScope(), local, input, clock->now(), nullptr));
    PatientCallInput call;
    call.outcome = PatientCallOutcome::reached;
    const QString callId = QStringLiteral("0190a0b1-0000-7000-8000-0000000ca11a");
    run(PatientActionStore::callLog(deskScope(), callId, local, call, clock->now()));
    // A booking made for the new patient before it was sent.
    addLocalRow("appointments", appointmentId, QStringLiteral("local-appt-1"));
    await(database->write([local](sql::Connection &c) {
        c.execute("UPDATE appointments SET patient_id = ? WHERE id = 'local-appt-1'", local);
    }));

    // The actions wait out their undo window before they are sent.
    clock->advance(std::chrono::seconds(31));
    const SyncRunSummary summary = await(engine->syncNow());
    EXPECT_EQ(summary.rejected + summary.conflicted, 0);

    const auto mapped = idMapOf(local);
    ASSERT_TRUE(mapped.has_value());
    const QString server = mapped->serverId;
    EXPECT_NE(server, local);
    const auto pushes = requestsTo(kFakePushPath);
    ASSERT_FALSE(pushes.empty());
    const json::Json sent = json::Json::parse(pushes[0].body)["actions"][0];
    EXPECT_EQ(sent["action_type"], "CreatePatient");
    EXPECT_EQ(sent["payload"]["phone"], "+989127776655");
    EXPECT_FALSE(sent["payload"].contains("file_number"));

    EXPECT_EQ(mirrorValue("patients", "id", server), server);
    EXPECT_EQ(mirrorValue("patients", "id", local), std::nullopt);
    EXPECT_EQ(mirrorValue("patient_calls", "patient_id", callId), server);
    EXPECT_EQ(mirrorValue("appointments", "patient_id", QStringLiteral("local-appt-1")), server);
}

// The name is corrected inside the registration's window; the registration's window ends first
// and the server accepts it under its own id. The correction undone from its offer puts the name
// back on the server's row, which is left clean (nothing is left to send): the patient is listed
// once, the server never hears of the correction, and a colleague's later rename reaches the row.
TEST_F(PatientSyncTest, ANameCorrectionUndoneAfterTheRegistrationWasMappedPutsBackTheServersRow)
{
    const QString local = QStringLiteral("0190a0b1-0000-7000-8000-00000000c0df");
    PatientRegistrationInput input;
    input.firstName = QStringLiteral("نگار");
    input.lastName = QStringLiteral("امینی");
    input.phone = QStringLiteral("09127776656");
    const QString registration
        = run(PatientActionStore::registration(deskScope(), local, input, clock->now(), nullptr));
    clock->advance(std::chrono::seconds(10));
    PatientEditInput correction;
    correction.firstName = QStringLiteral("نسرین");
    std::optional<DeskAction> corrected
        = PatientActionStore::update(deskScope(), local, correction, clock->now());
    ASSERT_TRUE(corrected);
    const DeskUndoTicket offer{run(std::move(*corrected)), QStringLiteral("ویرایش"), {}};

    // Only the registration's window has ended.
    clock->advance(std::chrono::seconds(21));
    await(engine->syncNow());
    const auto mapped = idMapOf(local);
    ASSERT_TRUE(mapped);
    const QString server = mapped->serverId;
    ASSERT_NE(server, local);
    ASSERT_EQ(row(registration)->status, QStringLiteral("accepted"));
    ASSERT_EQ(row(offer.clientActionId)->status, QStringLiteral("queued"));

    DeskToastController toasts;
    const auto coordinator = std::make_shared<DeskUndoCoordinator>(
        database, clock, std::make_shared<ManualTimerSource>(*clock), toasts, [] {
            return noSyncRequest();
        });
    EXPECT_TRUE(await(coordinator->undo(offer)));
    EXPECT_EQ(mirrorValue("patients", "id", local), std::nullopt) << "the local id came back";
    EXPECT_EQ(mirrorValue("patients", "first_name", server), QStringLiteral("نگار"));
    EXPECT_EQ(mirrorValue("patients", "sync_state", server), QStringLiteral("clean"));

    await(engine->syncNow());
    const std::string serverId = server.toStdString();
    std::size_t listed = 0;
    for (const auto &patient : clinic->records("patients"))
        listed += patient.value("id", std::string()) == serverId ? 1 : 0;
    EXPECT_EQ(listed, 1u);
    EXPECT_EQ(clinic->record("patients", serverId)->value("first_name", std::string()), "نگار");
    for (const auto &request : requestsTo(kFakePushPath))
        EXPECT_EQ(request.body.find(offer.clientActionId.toStdString()), std::string::npos)
            << "the correction was sent";

    // A colleague renames the patient on the server: the next run brings it.
    nlohmann::ordered_json renamed = *clinic->record("patients", serverId);
    renamed["first_name"] = "نسترن";
    clinic->injectUpsert("patients", renamed);
    await(engine->syncNow());
    EXPECT_EQ(mirrorValue("patients", "first_name", server), QStringLiteral("نسترن"));
    EXPECT_EQ(mirrorValue("patients", "sync_state", server), QStringLiteral("clean"));
}

}  // namespace
}  // namespace navira
