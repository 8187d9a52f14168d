// A patient registered, called and booked offline reaches the fake clinic server over real HTTP
// through the real sync engine; the server's identifier then replaces the local one on every
// row that names the patient.

#include "features/patients/data/patient_action_store.h"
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

}  // namespace
}  // namespace navira
