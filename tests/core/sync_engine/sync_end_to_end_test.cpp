// Sync runs over real HTTP against the fake clinic server with the real mirror writer and the
// real outbox: what is queued offline reaches the server, and its verdict comes back.

#include "sync_transport_fixture.h"

#include "core/connection/desktop_connection_api.h"
#include "core/network/wire_protocol.h"
#include "core/sync_engine/sync_engine.h"
#include "core/sync_engine/sync_mirror_adapters.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace navira {
namespace {

using json::Json;

class SyncEndToEndTest : public SyncTransportFixture
{
public:
    SyncEndToEndTest()
    {
        // The demo clinic's snapshots are dated by the server's own clock.
        clock->set(Instant::fromUnixSeconds(QDateTime::currentSecsSinceEpoch()));
        repository = std::make_shared<DesktopBootstrapRepository>(database, clock);
        realOutbox = std::make_shared<OutboxRepository>(database, clock);
        realTransport = std::make_shared<DesktopSyncApiTransport>(
            client,
            database,
            std::make_shared<BootstrapSyncMirrorWriter>(repository),
            std::make_shared<OutboxSyncPushResultWriter>(realOutbox),
            QByteArrayLiteral("2.0.0+8"),
            clock);
        engine
            = std::make_shared<SyncEngine>(realOutbox,
                                           std::make_shared<OutboxSyncPushResultWriter>(realOutbox),
                                           realTransport,
                                           clock,
                                           [](bool) -> QCoro::Task<> { co_return; });
    }

    void SetUp() override
    {
        DesktopConnectionApi api(client, QByteArrayLiteral("2.0.0+8"), clock);
        DesktopBootstrapPackage package = await(api.bootstrap(
            QString::fromStdString(workstation.accessToken),
            deviceId(),
            DesktopBootstrapRequest::defaultReception(clinicId(), locationId(), *clock)));
        ASSERT_FALSE(package.data["patients"].empty());
        ASSERT_FALSE(package.data["appointments"].empty());
        patientId = package.data["patients"][0]["id"];
        therapistId = package.data["appointments"][0]["therapist_profile_id"];
        await(repository->applyBootstrap(std::move(package), deviceId(), locationId()));
        server.clearRequests();
    }

    QString queueBooking(const char *localId,
                         const std::string &patient = {},
                         const QStringList &dependsOn = {})
    {
        OutboxDraft d = draft("CreateAppointment", "appointment", localId, "{}", deskScope());
        d.payload = Json{{"therapist_profile_id", therapistId},
                         {"patient_id", patient.empty() ? patientId : patient},
                         {"start_at", "2031-02-03T05:30:00Z"},
                         {"end_at", "2031-02-03T06:15:00Z"},
                         {"type", "IN_PERSON"}};
        d.dependsOnActionIds = dependsOn;
        return enqueue(d);
    }
    QString queueConfirmation(const char *appointmentId)
    {
        return enqueue(
            draft("ConfirmAppointment", "appointment", appointmentId, "{}", deskScope()));
    }

    QString queuePatient(const char *localId)
    {
        OutboxDraft d = draft("CreatePatient", "patient", localId, "{}", deskScope());
        d.payload
            = Json{{"first_name", "Offline"}, {"last_name", "Patient"}, {"phone", "09120000777"}};
        return enqueue(d);
    }

    std::optional<db::SyncIdMap> idMapOf(const QString &localId)
    {
        using Maps = db::SyncIdMapsTable;
        return await(database->read([=](sql::Connection &c) {
            return db::selectOne<Maps>(c, db::Where<Maps>::eq(Maps::localId, localId));
        }));
    }

    std::shared_ptr<DesktopBootstrapRepository> repository;
    std::shared_ptr<OutboxRepository> realOutbox;
    std::shared_ptr<DesktopSyncApiTransport> realTransport;
    std::shared_ptr<SyncEngine> engine;
    std::string patientId;
    std::string therapistId;
};

TEST_F(SyncEndToEndTest, ABookingAndItsConfirmationQueuedOfflineReachTheServerInOrder)
{
    const QString booking = queueBooking("local-appt-1");
    const QString confirmation = queueConfirmation("local-appt-1");
    EXPECT_EQ(OutboxRepository::decodeDependencyIds(row(confirmation)->dependsOnActionIdsJson),
              QStringList{booking})
        << "an action on an entity queued earlier waits for it";

    const SyncRunSummary summary = await(engine->syncNow());

    EXPECT_EQ(summary.accepted + summary.adjusted, 2);
    const auto pushes = requestsTo(kFakePushPath);
    ASSERT_EQ(pushes.size(), 2u) << "the confirmation waits for the booking's verdict";
    const std::string batchOfOne
        = clinicId().toStdString() + ":" + workstation.deviceId + ":batch:1:";
    for (const auto &push : pushes) {
        EXPECT_EQ(push.header(wire::kDeviceIdHeader), workstation.deviceId);
        EXPECT_EQ(push.header(wire::kClinicIdHeader), clinicId().toStdString());
        EXPECT_EQ(push.header("Idempotency-Key").value_or("").rfind(batchOfOne, 0), 0u)
            << "the batch key names the clinic, the device and the number of rows";
    }
    const Json first = Json::parse(pushes[0].body);
    ASSERT_EQ(first["actions"].size(), 1u);
    EXPECT_EQ(first["actions"][0]["client_action_id"], booking.toStdString());
    EXPECT_NE(pushes[0].header("Idempotency-Key"), pushes[1].header("Idempotency-Key"));

    const auto mapped = idMapOf(QStringLiteral("local-appt-1"));
    ASSERT_TRUE(mapped.has_value());
    const Json second = Json::parse(pushes[1].body);
    ASSERT_EQ(second["actions"].size(), 1u);
    EXPECT_EQ(second["actions"][0]["entity_id"], mapped->serverId.toStdString())
        << "the confirmation is sent under the server's identifier";
    EXPECT_EQ(row(confirmation)->entityId, mapped->serverId);
    const auto stored = clinic->record("appointments", mapped->serverId.toStdString());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ((*stored)["status"], "CONFIRMED");
}

TEST_F(SyncEndToEndTest, AnAppointmentOfAPatientCreatedOfflineIsSentUnderThePatientsServerId)
{
    const QString patient = queuePatient("local-patient-1");
    // The booking form names the patient's action it waits for.
    const QString booking = queueBooking("local-appt-2", "local-patient-1", {patient});

    const SyncRunSummary summary = await(engine->syncNow());

    EXPECT_EQ(summary.rejected + summary.conflicted, 0);
    const auto mapped = idMapOf(QStringLiteral("local-patient-1"));
    ASSERT_TRUE(mapped.has_value());
    const auto pushes = requestsTo(kFakePushPath);
    ASSERT_EQ(pushes.size(), 2u);
    const Json sent = Json::parse(pushes[1].body)["actions"][0];
    EXPECT_EQ(sent["payload"]["patient_id"], mapped->serverId.toStdString())
        << "the payload is rewritten before it is sent";
    EXPECT_EQ(json::parse(std::string_view(row(booking)->payloadJson.toStdString()))["patient_id"],
              mapped->serverId.toStdString());
}

TEST_F(SyncEndToEndTest, ABookingThatOverlapsOneOnTheServerLeavesAnOpenConflict)
{
    queueBooking("local-appt-3");
    await(engine->syncNow());
    const QString second = queueBooking("local-appt-4");

    const SyncRunSummary summary = await(engine->syncNow());

    EXPECT_EQ(summary.conflicted, 1);
    EXPECT_EQ(row(second)->status, QStringLiteral("conflicted"));
    using Conflicts = db::SyncConflictsTable;
    const auto conflict = await(database->read([=](sql::Connection &c) {
        return db::selectOne<Conflicts>(
            c, db::Where<Conflicts>::eq(Conflicts::clientActionId, second));
    }));
    ASSERT_TRUE(conflict.has_value());
    EXPECT_FALSE(conflict->resolvedAt.has_value()) << "the conflict is open";
    EXPECT_NE(conflict->resolutionOptionsJson.indexOf(QStringLiteral("keep_server")), -1);
}

}  // namespace
}  // namespace navira
