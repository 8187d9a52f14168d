// Sync runs over real HTTP against the fake clinic server with the real mirror writer and the
// real outbox: what is queued offline reaches the server, and its verdict comes back.

#include "support/sync/sync_end_to_end_fixture.h"

#include "core/config/secret_store.h"
#include "core/connection/desktop_connection_api.h"
#include "core/db/local_database_providers.h"
#include "core/db/server_rows/skipped_server_records.h"
#include "core/db/utc_iso_text.h"
#include "core/network/api_client_providers.h"
#include "core/network/wire_protocol.h"
#include "core/state/sync_refresh_counter.h"
#include "core/sync/desk_revert.h"
#include "core/sync_engine/sync_engine.h"
#include "core/sync_engine/sync_engine_providers.h"
#include "core/sync_engine/sync_mirror_adapters.h"
#include "core/time/clinic_time.h"
#include "core/time/clinic_time_providers.h"
#include "core/undo/desk_undo_providers.h"
#include "foundation/time/manual_timer_source.h"
#include "support/fake_clinic_server/request_latch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>

#include <atomic>
#include <chrono>
#include <memory>

namespace navira {
namespace {

using json::Json;

class SyncEndToEndTest : public SyncEndToEndFixture
{
public:
    std::optional<db::SyncConflict> conflictOf(const QString &clientActionId)
    {
        using Conflicts = db::SyncConflictsTable;
        return await(database->read([=](sql::Connection &c) {
            return db::selectOne<Conflicts>(
                c, db::Where<Conflicts>::eq(Conflicts::clientActionId, clientActionId));
        }));
    }

    static Json responseOf(const db::SyncOutboxData &row)
    {
        return json::parse(
            std::string_view(row.serverResponseJson.value_or(QString()).toStdString()));
    }

    // The services sync is built from, provided as the application provides them, over this
    // test's server, mirror, clock, timers and connectivity plug-in.
    std::unique_ptr<state::ProviderContainer> makeContainer()
    {
        auto container = std::make_unique<state::ProviderContainer>();
        provideServices(*container, timers);
        return container;
    }

    // The desk's confirmation of the fixture's appointment, over a colleague's change the pull
    // holds back, accepted at the next push with a verdict that carries neither the record nor
    // its revision (which marks the record to be read again); the answer rewrite stays set.
    QString acceptAConfirmationWithoutTheRecord()
    {
        const QString appointment = QString::fromStdString(appointmentId);
        await(database->write([=](sql::Connection &c) {
            c.execute(
                "UPDATE appointments SET status = 'CONFIRMED', sync_state = 'dirty' WHERE id = ?",
                appointment);
        }));
        const QString confirmation = queueConfirmation(appointmentId.c_str());
        Json changed = *clinic->record("appointments", appointmentId);
        changed["session_goal"] = "colleague goal";
        clinic->injectUpsert("appointments", changed);
        const std::string actionId = confirmation.toStdString();
        clinic->setAnswerRewrite(
            [actionId](const test::RecordedRequest &request, test::CannedReply &reply) {
                if (request.path != kFakePushPath || reply.status != 200)
                    return;
                Json body = Json::parse(reply.body);
                for (Json &result : body["data"]["results"]) {
                    if (result.value("client_action_id", "") != actionId)
                        continue;
                    result.erase("server_snapshot");
                    result.erase("server_revision");
                }
                reply.body = body.dump();
            });
        return confirmation;
    }

    // Patients registered on the server by another workstation, as copies of the fixture's
    // patient: their ids.
    QStringList registerPatientsElsewhere(int count)
    {
        const Json seedPatient = *clinic->record("patients", patientId);
        QStringList ids;
        for (int i = 0; i < count; ++i) {
            Json patient = seedPatient;
            const std::string id = "pulled-patient-" + std::to_string(i);
            patient["id"] = id;
            patient["file_number"] = "P-" + std::to_string(9000 + i);
            clinic->injectUpsert("patients", patient);
            ids << QString::fromStdString(id);
        }
        return ids;
    }
    // How many of these patients the mirror holds.
    int mirroredPatients(const QStringList &ids)
    {
        int count = 0;
        for (const QString &id : ids)
            count += mirrorValue("patients", "id", id) ? 1 : 0;
        return count;
    }

    QStringList rereadMarks()
    {
        return await(database->read([](sql::Connection &c) {
            QStringList ids;
            auto marks = c.query("SELECT record_id FROM server_records_to_reread ORDER BY 1");
            while (marks.step())
                ids << marks.text(0);
            return ids;
        }));
    }

    platform::testing::FakeConnectivity connectivityPlugin{channels};
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>(*clock);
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

// Three patients created offline go in one batch, each with a booking waiting for it: the batch's
// three mappings reach every booking, and each goes out under its own patient's server id.
TEST_F(SyncEndToEndTest, PatientsMappedInOneBatchReachEveryBookingThatNamesThem)
{
    const char *locals[] = {"local-patient-a", "local-patient-b", "local-patient-c"};
    const char *phones[] = {"09120000701", "09120000702", "09120000703"};
    const char *starts[] = {"2031-02-04T05:30:00Z", "2031-02-05T05:30:00Z", "2031-02-06T05:30:00Z"};
    const char *ends[] = {"2031-02-04T06:15:00Z", "2031-02-05T06:15:00Z", "2031-02-06T06:15:00Z"};
    QStringList patients;
    QStringList bookings;
    for (int i = 0; i < 3; ++i)
        patients << queuePatient(locals[i], phones[i]);
    for (int i = 0; i < 3; ++i)
        bookings << queueBooking(QStringLiteral("local-appt-of-%1").arg(i).toUtf8().constData(),
                                 locals[i],
                                 {patients[i]},
                                 starts[i],
                                 ends[i]);

    const SyncRunSummary summary = await(engine->syncNow());

    EXPECT_EQ(summary.rejected + summary.conflicted, 0);
    const auto pushes = requestsTo(kFakePushPath);
    ASSERT_EQ(pushes.size(), 2u) << "the patients go together, the bookings after them";
    EXPECT_EQ(Json::parse(pushes[0].body)["actions"].size(), 3u);
    const Json sent = Json::parse(pushes[1].body)["actions"];
    ASSERT_EQ(sent.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(locals[i]);
        const auto mapped = idMapOf(QString::fromLatin1(locals[i]));
        ASSERT_TRUE(mapped.has_value());
        EXPECT_EQ(sent[i]["client_action_id"], bookings[i].toStdString());
        EXPECT_EQ(sent[i]["payload"]["patient_id"], mapped->serverId.toStdString());
        const QString status = row(bookings[i])->status;
        EXPECT_TRUE(status == u"accepted" || status == u"adjusted") << status.toStdString();
    }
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

TEST_F(SyncEndToEndTest, TheProvidedControllerSendsWhatIsQueuedAndRaisesTheRefresh)
{
    const auto container = makeContainer();
    SyncController &controller = container->notifier(syncControllerProvider);
    EXPECT_EQ(&container->notifier(syncSnapshotProvider), &controller);
    await(controller.initialised());
    const QString first = queueDayNote("sent once sync starts");

    await(controller.setSyncEnabled(true));

    EXPECT_EQ(row(first)->status, QStringLiteral("accepted"));
    EXPECT_EQ(pushCount(), 1u);
    const quint64 raised = container->read(syncRefreshCounterProvider);
    EXPECT_GE(raised, 1u) << "the run reached the server";

    // The undo window's "sync now" reaches the same controller.
    const QString second = queueDayNote("sent on request");
    await(container->read(deskSyncRequestProvider)());

    EXPECT_EQ(row(second)->status, QStringLiteral("accepted"));
    EXPECT_EQ(pushCount(), 2u);
    EXPECT_EQ(container->read(syncRefreshCounterProvider), raised + 1);
    EXPECT_EQ(container->read(syncControllerProvider).state, DeskSyncState::synced);
    EXPECT_EQ(&container->notifier(syncControllerProvider), &controller)
        << "one controller for the process";
    await(controller.pauseAndDrain());
}

TEST_F(SyncEndToEndTest, APatientTheServerRejectsBlocksTheBookingThatWaitsForIt)
{
    clinic->rejectActionsOfType("CreatePatient");
    addLocalRow("patients", patientId, QStringLiteral("local-patient-7"));
    const QString patient = queuePatient("local-patient-7");
    const QString booking = queueBooking("local-appt-7", "local-patient-7", {patient});

    const SyncRunSummary summary = await(engine->syncNow());

    EXPECT_EQ(summary.rejected, 1);
    EXPECT_EQ(summary.accepted + summary.adjusted + summary.conflicted, 0);
    EXPECT_EQ(row(patient)->status, QStringLiteral("rejected"));
    EXPECT_EQ(mirrorValue("patients", "sync_state", QStringLiteral("local-patient-7")),
              QStringLiteral("rejected"));
    EXPECT_FALSE(idMapOf(QStringLiteral("local-patient-7")));
    const auto blocked = row(booking);
    EXPECT_EQ(blocked->status, QStringLiteral("blocked"));
    const Json why = responseOf(*blocked);
    EXPECT_EQ(why["reason"], "dependency_terminal_state");
    EXPECT_EQ(why["dependency_statuses"][patient.toStdString()], "rejected");
    const auto pushes = requestsTo(kFakePushPath);
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].body.find(booking.toStdString()), std::string::npos)
        << "nothing of the booking is sent";

    server.clearRequests();
    await(engine->syncNow());
    EXPECT_EQ(pushCount(), 0u) << "a blocked booking waits for the user";
}

TEST_F(SyncEndToEndTest, AConflictStaysOpenAndASecondVerdictReopensItKeepingTheChoice)
{
    const auto container = makeContainer();
    SyncController &controller = container->notifier(syncControllerProvider);
    await(controller.initialised());
    queueBooking("local-appt-5");
    await(controller.setSyncEnabled(true));
    const QString local = QStringLiteral("local-appt-6");
    addLocalRow("appointments", appointmentId, local);
    const QString second = queueBooking("local-appt-6");

    await(controller.syncNow());

    EXPECT_EQ(row(second)->status, QStringLiteral("conflicted"));
    const auto conflict = conflictOf(second);
    ASSERT_TRUE(conflict.has_value());
    EXPECT_EQ(conflict->status, QStringLiteral("open"));
    EXPECT_EQ(conflict->entityId, local);
    EXPECT_NE(conflict->resolutionOptionsJson.indexOf(QStringLiteral("keep_server")), -1);
    EXPECT_EQ(mirrorValue("appointments", "sync_state", local), QStringLiteral("conflicted"));
    EXPECT_EQ(mirrorValue("appointments", "local_conflict_level", local), QStringLiteral("SERVER"));
    EXPECT_EQ(mirrorValue("appointments", "last_error_message", local), conflict->conflictType);
    const SyncSnapshot first = container->read(syncControllerProvider);
    EXPECT_EQ(first.openConflictCount, 1);
    EXPECT_EQ(first.pendingCount, 0);
    EXPECT_EQ(first.state, DeskSyncState::conflict);

    // The user settled it, then the server answers the same conflict again.
    const QString choice = QStringLiteral(R"({"key":"keep_server","state":"resolved"})");
    const QString conflictId = conflict->id;
    const QString user = QString::fromStdString(clinic->receptionist().userId);
    const Instant resolvedAt = clock->now();
    await(database->write([=](sql::Connection &c) {
        using Conflicts = db::SyncConflictsTable;
        db::SyncConflictsCompanion change;
        change.selectedResolutionJson = choice;
        change.resolvedByUserId = user;
        change.resolvedAt = resolvedAt;
        change.status = QStringLiteral("resolved");
        db::update<Conflicts>(c, change, db::Where<Conflicts>::eq(Conflicts::id, conflictId));
    }));
    await(controller.syncNow());
    EXPECT_EQ(container->read(syncControllerProvider).openConflictCount, 0);
    const Json verdict = responseOf(*row(second));
    server.route(
        "POST",
        "/v1/desktop/offline/conflicts/[^/]+/resolve",
        [verdict](const test::RecordedRequest &) { return test::CannedReply::data(verdict, 409); });
    DesktopConnectionApi api(client, QByteArrayLiteral("2.0.0+8"), clock);
    const SyncPushResult again = await(api.resolveConflict(
        clinicId(),
        conflictId,
        deviceId(),
        QStringLiteral("resolve-key"),
        {second, QStringLiteral("keep_server"), QStringLiteral("keep_server"), std::nullopt}));
    ASSERT_TRUE(again.conflict.has_value());
    await(realOutbox->applyPushResult(again));
    await(controller.syncNow());

    const auto reopened = conflictOf(second);
    EXPECT_EQ(reopened->status, QStringLiteral("open"));
    EXPECT_EQ(reopened->selectedResolutionJson, choice) << "the user's choice stays";
    EXPECT_EQ(reopened->resolvedByUserId, user);
    EXPECT_EQ(reopened->resolvedAt, resolvedAt);
    EXPECT_EQ(mirrorValue("appointments", "sync_state", local), QStringLiteral("conflicted"));
    const SyncSnapshot reread = container->read(syncControllerProvider);
    EXPECT_EQ(reread.openConflictCount, 1);
    EXPECT_EQ(reread.state, DeskSyncState::conflict);
    await(controller.pauseAndDrain());
}

TEST_F(SyncEndToEndTest, AFailingThirdDeltaPageKeepsTheCursorAndTheNextRunResumes)
{
    const std::optional<QString> cursor = storedCursor();
    ASSERT_TRUE(cursor.has_value());
    // Changed here and not sent yet.
    const QString appointment = QString::fromStdString(appointmentId);
    await(database->write([=](sql::Connection &c) {
        c.execute(
            "UPDATE appointments SET session_goal = 'desk goal', sync_state = 'dirty' "
            "WHERE id = ?",
            appointment);
    }));
    const QString confirmation = queueConfirmation(appointmentId.c_str());
    // Another workstation changed the same appointment, then 450 patients were registered:
    // three pages of 200.
    Json changed = *clinic->record("appointments", appointmentId);
    changed["session_goal"] = "server goal";
    clinic->injectUpsert("appointments", changed);
    const QStringList pulledIds = registerPatientsElsewhere(450);
    const auto pulledCount = [&] {
        return mirroredPatients(pulledIds);
    };
    clinic->failDeltaPage(3);

    EXPECT_ANY_THROW(await(engine->syncNow()));

    EXPECT_EQ(requestsTo(kFakeDeltaPath).size(), 3u);
    EXPECT_EQ(storedCursor(), cursor) << "the cursor moves only after the last page";
    EXPECT_EQ(pulledCount(), 399) << "pages one and two stay applied";
    EXPECT_EQ(mirrorValue("appointments", "session_goal", appointment),
              QStringLiteral("desk goal"));
    EXPECT_EQ(mirrorValue("appointments", "sync_state", appointment), QStringLiteral("dirty"));
    EXPECT_EQ(pushCount(), 0u);
    EXPECT_EQ(row(confirmation)->status, QStringLiteral("queued"));

    server.clearRequests();
    const std::int64_t head = clinic->headRevision();
    const SyncRunSummary summary = await(engine->syncNow());

    const auto pulls = requestsTo(kFakeDeltaPath);
    ASSERT_EQ(pulls.size(), 3u);
    for (const auto &pull : pulls)
        EXPECT_EQ(pull.param("cursor"), cursor->toStdString()) << "it resumes from the kept cursor";
    EXPECT_FALSE(pulls[0].param("page_token").has_value());
    EXPECT_EQ(summary.pulled, 451);
    EXPECT_EQ(storedCursor(), QString::number(head));
    EXPECT_EQ(pulledCount(), 450);
    // The dirty row outlived both pulls; the server's answer to its own action settles it.
    EXPECT_EQ(row(confirmation)->status, QStringLiteral("accepted"));
    EXPECT_EQ(mirrorValue("appointments", "status", appointment), QStringLiteral("CONFIRMED"));
    EXPECT_EQ(mirrorValue("appointments", "session_goal", appointment),
              QStringLiteral("server goal"));
    EXPECT_EQ(mirrorValue("appointments", "sync_state", appointment), QStringLiteral("clean"));
}

// A stop (a lock, a quit) that comes while a pull reads its pages ends the pull after the page
// under way: each page applied whole, the cursor where it was, nothing pushed; a reconcile goes
// no further than its pull (no manifest, nothing removed). The next run reads the rest.
TEST_F(SyncEndToEndTest, AStopDuringAPullEndsItAfterThePageUnderWay)
{
    const std::optional<QString> cursor = storedCursor();
    ASSERT_TRUE(cursor.has_value());
    const QString confirmation = queueConfirmation(appointmentId.c_str());
    // 450 patients registered elsewhere: three pages of 200, from the cursor or from nothing.
    const QStringList pulledIds = registerPatientsElsewhere(450);
    const auto pulledCount = [&] {
        return mirroredPatients(pulledIds);
    };
    const auto scopeOf = [](const test::RecordedRequest &request) {
        return request.param("scope").value_or(std::string());
    };
    // The pull's first page is held until the engine was told to stop.
    const auto stopDuringTheFirstPage = [&](auto run) {
        test::RequestLatch firstPage;
        test::RequestLatch released;
        clinic->setRequestGate([&](const test::RecordedRequest &request) {
            if (request.path == kFakeDeltaPath && !request.param("page_token")
                && firstPage.arrivals() == 0) {
                firstPage.arrive();
                released.waitFor(1, std::chrono::minutes(5));
            }
        });
        server.clearRequests();
        auto task = run();
        while (firstPage.arrivals() == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            50);
        engine->stop();
        released.arrive();
        auto outcome = testing::runToEnd(std::move(task), std::chrono::minutes(5));
        clinic->setRequestGate({});
        return outcome;
    };

    const auto pull = stopDuringTheFirstPage([&] { return engine->syncNow(); });
    ASSERT_FALSE(pull.failure);
    EXPECT_EQ(requestsTo(kFakeDeltaPath).size(), 1u) << "no page after the stop";
    EXPECT_EQ(pulledCount(), 200) << "the page under way is applied whole";
    EXPECT_EQ(storedCursor(), cursor) << "the cursor moves only with the last page";
    EXPECT_EQ(pushCount(), 0u);
    EXPECT_EQ(row(confirmation)->status, QStringLiteral("queued"));

    engine->resume();
    const auto reconcile = stopDuringTheFirstPage([&] { return engine->reconcileNow(); });
    ASSERT_FALSE(reconcile.failure);
    EXPECT_EQ(reconcile.value, std::optional<qint64>(0));
    const auto pulls = requestsTo(kFakeDeltaPath);
    ASSERT_EQ(pulls.size(), 1u) << "no page after the stop, and no manifest";
    EXPECT_NE(scopeOf(pulls[0]), wire::kDeltaScopeReconcile.toStdString());

    engine->resume();
    server.clearRequests();
    const std::int64_t head = clinic->headRevision();
    await(engine->syncNow());
    EXPECT_EQ(pulledCount(), 450) << "the next run reads the rest";
    EXPECT_EQ(storedCursor(), QString::number(head));
    EXPECT_EQ(row(confirmation)->status, QStringLiteral("accepted"));
}

// A server that answers each action about records the action never touched: every verdict lands
// on its action's own record only, and the other records keep their unsent changes.
TEST_F(SyncEndToEndTest, HostileVerdictsTouchOnlyTheirOwnActionsRecords)
{
    std::vector<std::string> ids;
    for (const Json &a : bootstrappedAppointments) {
        if (a.value("clinic_id", clinicId().toStdString()) == clinicId().toStdString()
            && a.value("status", "") != "CANCELLED")
            ids.push_back(a["id"]);
    }
    ASSERT_GE(ids.size(), 6u);
    const QString confirmed = QString::fromStdString(ids[0]);  // accepted, naming `bystander`
    const QString refused = QString::fromStdString(ids[1]);    // refused, naming `marked`
    const QString marked = QString::fromStdString(ids[2]);
    const QString shifted = QString::fromStdString(ids[3]);    // the bulk shift's own
    const QString bystander = QString::fromStdString(ids[4]);  // unsent change, open action
    const QString outsider = QString::fromStdString(ids[5]);   // named by the shift's outcome

    // The bystander holds a change of the desk whose action has not gone yet.
    await(database->write([=](sql::Connection &c) {
        c.execute(
            "UPDATE appointments SET session_goal = 'desk goal', sync_state = 'dirty' "
            "WHERE id = ?",
            bystander);
    }));
    const QString waiting = queueConfirmation(ids[4].c_str());
    setStatus(waiting, "blocked");
    const auto startOf = [&](const QString &id) {
        return mirrorValue("appointments", "start_at", id);
    };
    const std::optional<QString> outsiderStart = startOf(outsider);
    const std::optional<QString> shiftedStart = startOf(shifted);

    const QString accept = queueConfirmation(ids[0].c_str());
    const QString refuse = queueConfirmation(ids[1].c_str());
    const QString shift = enqueue(draft(
        "BulkShiftAppointments",
        "appointment",
        ids[3].c_str(),
        Json{
            {"appointment_ids", Json::array({ids[3]})}, {"shift_minutes", 15}, {"reason", "دیرکرد"}}
            .dump()
            .c_str(),
        deskScope()));

    Json hostileBystander = *clinic->record("appointments", ids[4]);
    hostileBystander["session_goal"] = "server goal";
    const std::string outsiderId = ids[5];
    const std::string bystanderId = ids[4];
    const std::string markedId = ids[2];
    const std::string acceptId = accept.toStdString();
    const std::string refuseId = refuse.toStdString();
    const std::string shiftId = shift.toStdString();
    // Written on the server's thread, read after the run.
    const auto rewritten = std::make_shared<std::atomic<int>>(0);
    clinic->setAnswerRewrite([=](const test::RecordedRequest &request, test::CannedReply &reply) {
        if (request.path != kFakePushPath || reply.status != 200)
            return;
        Json body = Json::parse(reply.body);
        for (Json &result : body["data"]["results"]) {
            const std::string id = result.value("client_action_id", "");
            if (id == acceptId || id == refuseId || id == shiftId)
                ++*rewritten;
            if (id == acceptId) {
                result["entity_id"] = bystanderId;
                Json snapshot = result["server_snapshot"];
                Json own = snapshot.contains("appointment") ? snapshot["appointment"] : snapshot;
                result["server_snapshot"]
                    = Json{{"appointments", Json::array({own, hostileBystander})}};
            } else if (id == refuseId) {
                result["status"] = "rejected_validation";
                result["entity_id"] = markedId;
                result.erase("server_snapshot");
            } else if (id == shiftId) {
                result["result_data"]["appointments"].push_back(
                    Json{{"appointment_id", outsiderId},
                         {"status", "applied"},
                         {"proposed_start_at", "2031-05-05T05:00:00Z"},
                         {"proposed_end_at", "2031-05-05T05:45:00Z"}});
            }
        }
        reply.body = body.dump();
    });

    await(engine->syncNow());
    clinic->setAnswerRewrite({});
    ASSERT_EQ(rewritten->load(), 3);

    // The accepted confirmation: its own row, its own record, nobody else's.
    EXPECT_EQ(row(accept)->status, u"accepted");
    EXPECT_EQ(row(accept)->entityId, confirmed);
    EXPECT_EQ(mirrorValue("appointments", "status", confirmed), QStringLiteral("CONFIRMED"));
    EXPECT_EQ(mirrorValue("appointments", "sync_state", confirmed), QStringLiteral("clean"));
    EXPECT_EQ(mirrorValue("appointments", "session_goal", bystander), QStringLiteral("desk goal"));
    EXPECT_EQ(mirrorValue("appointments", "sync_state", bystander), QStringLiteral("dirty"));
    EXPECT_EQ(row(waiting)->status, u"blocked");
    // The refusal marks its own record, not the one it names.
    EXPECT_EQ(row(refuse)->status, u"rejected");
    EXPECT_EQ(row(refuse)->entityId, refused);
    EXPECT_EQ(mirrorValue("appointments", "sync_state", refused), QStringLiteral("rejected"));
    EXPECT_EQ(mirrorValue("appointments", "sync_state", marked), QStringLiteral("clean"));
    // The shift moves its own appointment only.
    EXPECT_EQ(row(shift)->status, u"accepted");
    EXPECT_NE(startOf(shifted), shiftedStart);
    EXPECT_EQ(startOf(outsider), outsiderStart);
    EXPECT_EQ(mirrorValue("appointments", "sync_state", outsider), QStringLiteral("clean"));
}

// An accepted verdict for a record another open action still holds: the server's copy waits, the
// record keeps the desk's later change and its unsynced mark.
TEST_F(SyncEndToEndTest, ARecordKeepsItsUnsyncedMarkWhileAnotherOpenActionHoldsIt)
{
    const QString appointment = QString::fromStdString(appointmentId);
    const QString first = queueConfirmation(appointmentId.c_str());
    // A later change of the desk to the same record, queued behind it and not sent yet.
    await(database->write([=](sql::Connection &c) {
        c.execute(
            "UPDATE appointments SET session_goal = 'desk goal', sync_state = 'dirty' "
            "WHERE id = ?",
            appointment);
    }));
    const QString later = queueConfirmation(appointmentId.c_str());
    setStatus(later, "blocked");

    await(engine->syncNow());

    EXPECT_EQ(row(first)->status, u"accepted");
    EXPECT_EQ(mirrorValue("appointments", "sync_state", appointment), QStringLiteral("dirty"));
    EXPECT_EQ(mirrorValue("appointments", "session_goal", appointment),
              QStringLiteral("desk goal"));
}

// A colleague changes an appointment on the server while this desk's confirmation of it is unsent:
// the pull holds the colleague's version back. The server accepts the confirmation with a verdict
// that carries neither the record nor its revision. The version held back is older than the
// accepted change and never lands over it; the record is read again and holds both changes.
TEST_F(SyncEndToEndTest, AnAcceptedVerdictWithoutTheRecordReadsItAgainInsteadOfAHeldVersion)
{
    const QString appointment = QString::fromStdString(appointmentId);
    await(database->write([=](sql::Connection &c) {
        c.execute("UPDATE appointments SET status = 'CONFIRMED', sync_state = 'dirty' WHERE id = ?",
                  appointment);
    }));
    const QString confirmation = queueConfirmation(appointmentId.c_str());
    Json changed = *clinic->record("appointments", appointmentId);
    changed["session_goal"] = "colleague goal";
    clinic->injectUpsert("appointments", changed);
    const std::string actionId = confirmation.toStdString();
    clinic->setAnswerRewrite(
        [actionId](const test::RecordedRequest &request, test::CannedReply &reply) {
            if (request.path != kFakePushPath || reply.status != 200)
                return;
            Json body = Json::parse(reply.body);
            for (Json &result : body["data"]["results"]) {
                if (result.value("client_action_id", "") != actionId)
                    continue;
                result.erase("server_snapshot");
                result.erase("server_revision");
            }
            reply.body = body.dump();
        });

    await(engine->syncNow());
    clinic->setAnswerRewrite({});

    ASSERT_EQ(row(confirmation)->status, u"accepted");
    const Json stored = *clinic->record("appointments", appointmentId);
    ASSERT_EQ(stored["status"], "CONFIRMED");
    EXPECT_EQ(mirrorValue("appointments", "status", appointment), QStringLiteral("CONFIRMED"));
    EXPECT_EQ(mirrorValue("appointments", "session_goal", appointment),
              QStringLiteral("colleague goal"));
    EXPECT_EQ(mirrorValue("appointments", "server_revision", appointment),
              QString::number(stored["server_revision"].get<std::int64_t>()));
    EXPECT_EQ(mirrorValue("appointments", "sync_state", appointment), QStringLiteral("clean"));

    // Nothing is left to read again: the next run pulls from its cursor only.
    server.clearRequests();
    await(engine->syncNow());
    EXPECT_EQ(requestsTo(kFakeDeltaPath).size(), 1u);
}

// Rows left unsynced with nothing queued on them (a change whose action is gone, a booking the
// server never had): a reconcile takes the server's word for them, so the server's copy with a
// colleague's change lands and the stray booking goes. A row an open action holds keeps the
// desk's change and its mark.
TEST_F(SyncEndToEndTest, AReconcileMendsRowsLeftUnsyncedWithNothingQueued)
{
    const QString appointment = QString::fromStdString(appointmentId);
    const QString patient = QString::fromStdString(patientId);
    const QString stray = QStringLiteral("local-stray-booking");
    await(database->write([=](sql::Connection &c) {
        c.execute(
            "UPDATE appointments SET session_goal = 'stale desk goal', sync_state = 'dirty' "
            "WHERE id = ?",
            appointment);
        c.execute("UPDATE patients SET first_name = 'Desk', sync_state = 'dirty' WHERE id = ?",
                  patient);
    }));
    addLocalRow("appointments", appointmentId, stray);
    OutboxDraft edit = draft("UpdatePatient", "patient", patientId.c_str(), "{}", deskScope());
    edit.payload = json::Json{{"first_name", "Desk"}};
    const QString held = enqueue(edit);
    Json changed = *clinic->record("appointments", appointmentId);
    changed["session_goal"] = "colleague goal";
    clinic->injectUpsert("appointments", changed);

    await(engine->reconcileNow());

    EXPECT_EQ(mirrorValue("appointments", "session_goal", appointment),
              QStringLiteral("colleague goal"));
    EXPECT_EQ(mirrorValue("appointments", "sync_state", appointment), QStringLiteral("clean"));
    EXPECT_FALSE(mirrorValue("appointments", "id", stray)) << "the server never had it";
    EXPECT_EQ(row(held)->status, QStringLiteral("queued"));
    EXPECT_EQ(mirrorValue("patients", "first_name", patient), QStringLiteral("Desk"));
    EXPECT_EQ(mirrorValue("patients", "sync_state", patient), QStringLiteral("dirty"));
}

// The server clock offset follows the pages' server time, within a day of the workstation's
// clock: a page dated 9999 leaves the offset measured before, and so do pages a day and more off.
TEST_F(SyncEndToEndTest, AServerClockFarFromTheWorkstationsLeavesTheOffsetMeasuredBefore)
{
    const auto storedOffset = [&] {
        return await(database->read([](sql::Connection &c) {
            return c
                .queryValue("SELECT payload_json FROM desktop_reference_cache WHERE cache_key = ?",
                            kServerClockOffsetKey)
                .value_or(sql::Value())
                .toText();
        }));
    };
    const auto dateDeltaPages = [&](std::string serverTime) {
        clinic->setAnswerRewrite(
            [serverTime](const test::RecordedRequest &request, test::CannedReply &reply) {
                if (request.path != kFakeDeltaPath || reply.status != 200)
                    return;
                Json body = Json::parse(reply.body);
                body["data"]["server_time"] = serverTime;
                reply.body = body.dump();
            });
    };
    // A page whose server time is 90 seconds ahead of the workstation's.
    const Instant now = clock->now();
    dateDeltaPages(db::utcIsoText(now + std::chrono::seconds(90)).toStdString());
    await(engine->syncNow());
    ASSERT_EQ(storedOffset(), QStringLiteral("90000000"));

    const std::string farOff[] = {
        "9999-12-31T00:00:00Z",
        db::utcIsoText(now + std::chrono::hours(25)).toStdString(),
        db::utcIsoText(now - std::chrono::hours(25)).toStdString(),
    };
    for (const std::string &serverTime : farOff) {
        SCOPED_TRACE(serverTime);
        dateDeltaPages(serverTime);
        await(engine->syncNow());
        EXPECT_EQ(storedOffset(), QStringLiteral("90000000"));
    }
    clinic->setAnswerRewrite({});
    EXPECT_EQ(parseServerClockOffset(QString::number(qint64(25) * 3600 * 1000 * 1000)),
              Duration::zero())
        << "an offset stored by an older build is not believed either";
}

TEST_F(SyncEndToEndTest, APushAppliedButUnansweredIsSettledOnceAsAReplay)
{
    const QString booking = queueBooking("local-appt-8");
    const std::size_t before = clinic->records("appointments").size();
    clinic->failNextPush(test::PushFault::DropAfterApplying);

    const SyncRunSummary summary = await(engine->syncNow());

    EXPECT_EQ(summary.accepted, 1);
    const auto pushes = requestsTo(kFakePushPath);
    ASSERT_EQ(pushes.size(), 2u) << "the unanswered push is sent again";
    EXPECT_EQ(Json::parse(pushes[0].body)["actions"], Json::parse(pushes[1].body)["actions"])
        << "with the same action keys";
    EXPECT_EQ(row(booking)->status, QStringLiteral("accepted"));
    EXPECT_EQ(responseOf(*row(booking))["status"], "duplicate_replay");
    EXPECT_EQ(clinic->records("appointments").size(), before + 1)
        << "the appointment exists once on the server";
    const auto mapped = idMapOf(QStringLiteral("local-appt-8"));
    ASSERT_TRUE(mapped.has_value());
    EXPECT_TRUE(clinic->record("appointments", mapped->serverId.toStdString()).has_value());
    EXPECT_EQ(mirrorValue("appointments", "sync_state", mapped->serverId), QStringLiteral("clean"));
}

// The server applies a new patient but its answer is lost and the re-send right after finds it
// unreachable. The next run's pull brings the patient under the server's id before the replayed
// verdict maps the desk's copy onto it: the desk holds the patient once, and the booking waiting
// behind it reaches the server under the server's id.
TEST_F(SyncEndToEndTest, ACreateWhoseServerCopyArrivedFirstIsMappedOntoIt)
{
    const QString local = QStringLiteral("local-patient-11");
    addLocalRow("patients", patientId, local);
    const QString patient = queuePatient("local-patient-11", "09120000811");
    const QString booking = queueBooking("local-appt-11", "local-patient-11", {patient});
    clinic->failNextPush(test::PushFault::DropAfterApplying);
    const auto pushes = std::make_shared<std::atomic<int>>(0);
    clinic->setAnswerRewrite(
        [pushes](const test::RecordedRequest &request, test::CannedReply &reply) {
            if (request.path == kFakePushPath && ++*pushes == 2)
                reply = test::CannedReply::apiError(503, "SERVICE_UNAVAILABLE", "unavailable");
        });
    await(engine->syncNow());
    ASSERT_EQ(row(patient)->status, QStringLiteral("failed"));
    ASSERT_EQ(row(booking)->status, QStringLiteral("queued"));
    clinic->setAnswerRewrite({});

    clock->advance(std::chrono::minutes(1));
    await(engine->syncNow());

    EXPECT_EQ(row(patient)->status, QStringLiteral("accepted"));
    EXPECT_EQ(responseOf(*row(patient))["status"], "duplicate_replay");
    const auto mapped = idMapOf(local);
    ASSERT_TRUE(mapped.has_value());
    EXPECT_FALSE(mirrorValue("patients", "id", local)) << "the desk's copy gave way";
    EXPECT_EQ(mirrorValue("patients", "sync_state", mapped->serverId), QStringLiteral("clean"));
    const QString booked = row(booking)->status;
    EXPECT_TRUE(booked == u"accepted" || booked == u"adjusted") << booked.toStdString();
    const auto appointment = idMapOf(QStringLiteral("local-appt-11"));
    ASSERT_TRUE(appointment.has_value());
    const auto stored = clinic->record("appointments", appointment->serverId.toStdString());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ((*stored)["patient_id"], mapped->serverId.toStdString());
    EXPECT_EQ(mirrorValue("appointments", "patient_id", appointment->serverId), mapped->serverId);
}

// The same, with an edit of the new patient queued behind its registration: the replayed verdict
// still maps the desk's copy onto the server's, the edit's change moves onto the server's copy
// and stays shown, and the edit reaches the server once, under the server's id.
TEST_F(SyncEndToEndTest, AReplayedCreateWithAnEditBehindItIsMappedOntoItsServerCopy)
{
    const QString local = QStringLiteral("local-patient-12");
    addLocalRow("patients", patientId, local);
    const QString patient = queuePatient("local-patient-12", "09120000812");
    // The edit as the desk writes it: its undo captures the column, then the row changes.
    const DeskRevert revert = await(database->write([=](sql::Connection &c) {
        DeskRevert captured
            = DeskRevert::capture<db::PatientsTable>(c, {local}, {db::PatientsTable::firstName});
        c.execute("UPDATE patients SET first_name = 'Edited', sync_state = 'dirty' WHERE id = ?",
                  local);
        return captured;
    }));
    OutboxDraft change = draft("UpdatePatient", "patient", "local-patient-12", "{}", deskScope());
    change.payload = json::Json{{"first_name", "Edited"}};
    const QString edit = enqueue(change, EnqueueOptions{std::nullopt, revert});
    clinic->failNextPush(test::PushFault::DropAfterApplying);
    const auto pushes = std::make_shared<std::atomic<int>>(0);
    clinic->setAnswerRewrite(
        [pushes](const test::RecordedRequest &request, test::CannedReply &reply) {
            if (request.path == kFakePushPath && ++*pushes == 2)
                reply = test::CannedReply::apiError(503, "SERVICE_UNAVAILABLE", "unavailable");
        });
    await(engine->syncNow());
    ASSERT_EQ(row(patient)->status, QStringLiteral("failed"));
    clinic->setAnswerRewrite({});

    clock->advance(std::chrono::minutes(1));
    await(engine->syncNow());

    const auto mapped = idMapOf(local);
    ASSERT_TRUE(mapped.has_value()) << "the desk's copy is mapped onto the server's";
    EXPECT_FALSE(mirrorValue("patients", "id", local)) << "the patient is listed once";
    EXPECT_EQ(mirrorValue("patients", "first_name", mapped->serverId), QStringLiteral("Edited"));
    EXPECT_EQ(row(edit)->entityId, mapped->serverId);
    EXPECT_EQ(row(edit)->status, QStringLiteral("accepted"));
    int sent = 0;
    for (const auto &push : requestsTo(kFakePushPath)) {
        const Json body = Json::parse(push.body);
        for (const Json &action : body["actions"]) {
            if (action["client_action_id"] != edit.toStdString())
                continue;
            ++sent;
            EXPECT_EQ(action["entity_id"], mapped->serverId.toStdString());
        }
    }
    EXPECT_EQ(sent, 1) << "the edit is pushed once";
    EXPECT_EQ((*clinic->record("patients", mapped->serverId.toStdString()))["first_name"],
              "Edited");
    // The edit's undo now names the server's row.
    const std::optional<DeskRevert> stored = DeskRevert::decode(row(edit)->revertJson);
    ASSERT_TRUE(stored && !stored->steps().empty());
    EXPECT_EQ(stored->steps().front().id, mapped->serverId);
}

// The server holds more records than a pull since the cursor reads in its page cap (its pages
// cut small here). A record marked to be read again is read again all the same: the run ends
// well, the record holds both changes and its mark is gone.
TEST_F(SyncEndToEndTest, ARereadOfAClinicLargerThanThePageCapEnds)
{
    // A larger clinic, pulled once as it is.
    const Json seedPatient = *clinic->record("patients", patientId);
    for (int i = 0; i < 220; ++i) {
        Json extra = seedPatient;
        extra["id"] = "clinic-patient-" + std::to_string(i);
        extra["file_number"] = "P-" + std::to_string(7000 + i);
        clinic->injectUpsert("patients", extra);
    }
    await(engine->syncNow());
    const QString appointment = QString::fromStdString(appointmentId);
    acceptAConfirmationWithoutTheRecord();
    clinic->setDeltaPageLimit(2);
    server.clearRequests();

    const auto outcome = testing::runToEnd(engine->syncNow(), std::chrono::minutes(5));
    clinic->setAnswerRewrite({});

    ASSERT_FALSE(outcome.failure) << "the run ends well";
    EXPECT_GT(requestsTo(kFakeDeltaPath).size(),
              std::size_t(DesktopSyncApiTransport::kMaxDeltaPagesPerRun));
    EXPECT_EQ(mirrorValue("appointments", "status", appointment), QStringLiteral("CONFIRMED"));
    EXPECT_EQ(mirrorValue("appointments", "session_goal", appointment),
              QStringLiteral("colleague goal"));
    EXPECT_TRUE(rereadMarks().isEmpty());
}

// A record is marked to be read again while a re-read runs (a verdict applied meanwhile): the
// re-read clears only the marks it began with, and the new one is read at the next run.
TEST_F(SyncEndToEndTest, AMarkSetWhileARereadRunsStaysForTheNext)
{
    acceptAConfirmationWithoutTheRecord();
    // The re-read's first page waits until another mark was set meanwhile.
    test::RequestLatch rereadArrived;
    test::RequestLatch released;
    clinic->setRequestGate([&](const test::RecordedRequest &request) {
        if (request.path == kFakeDeltaPath && request.param("cursor") == std::string()
            && !request.param("page_token") && rereadArrived.arrivals() == 0) {
            rereadArrived.arrive();
            released.waitFor(1, std::chrono::seconds(60));
        }
    });

    QCoro::Task<SyncRunSummary> run = engine->syncNow();
    while (rereadArrived.arrivals() == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    const QString later = QString::fromStdString(patientId);
    await(database->write([=](sql::Connection &c) { db::markServerRecordForReread(c, later); }));
    released.arrive();
    const auto outcome = testing::runToEnd(std::move(run));
    clinic->setRequestGate({});
    clinic->setAnswerRewrite({});

    ASSERT_FALSE(outcome.failure);
    EXPECT_EQ(rereadMarks(), QStringList{later}) << "the mark set meanwhile stays";

    server.clearRequests();
    await(engine->syncNow());
    EXPECT_TRUE(rereadMarks().isEmpty()) << "read at the next run";
    EXPECT_GT(requestsTo(kFakeDeltaPath).size(), 1u);
}

TEST_F(SyncEndToEndTest, ActionsLeftPushingAreLookedUpBeforeThePullAndUnknownOnesGoAgain)
{
    const QString sent = queueBooking("local-appt-10");
    const QString lost = queueDayNote("never arrived");
    // The server applied the booking; the process stopped before its answer was stored.
    await(realTransport->pushActions(rowsOf({sent})));
    for (const QString &id : {sent, lost})
        setStatus(id, "pushing");
    server.clearRequests();

    const SyncRunSummary summary = await(engine->syncNow());

    const auto requests = server.requests();
    ASSERT_GE(requests.size(), 4u);
    EXPECT_EQ(requests[0].path, "/v1/desktop/offline/actions/" + sent.toStdString());
    EXPECT_EQ(requests[1].path, "/v1/desktop/offline/actions/" + lost.toStdString());
    EXPECT_EQ(requests[2].path, kFakeDeltaPath);
    EXPECT_EQ(requests.back().path, kFakePushPath);
    EXPECT_EQ(requestsTo(kFakePushPath).size(), 1u);
    EXPECT_EQ(Json::parse(requests.back().body)["actions"][0]["client_action_id"],
              lost.toStdString())
        << "the action the server never saw is pushed again in the same run";
    EXPECT_EQ(summary.accepted, 1);
    EXPECT_EQ(row(lost)->status, QStringLiteral("accepted"));
    EXPECT_EQ(row(sent)->status, QStringLiteral("adjusted")) << "the server's own verdict";
    const auto mapped = idMapOf(QStringLiteral("local-appt-10"));
    ASSERT_TRUE(mapped.has_value());
    EXPECT_EQ(mirrorValue("appointments", "sync_state", mapped->serverId), QStringLiteral("clean"));
}

TEST_F(SyncEndToEndTest, AFaultyPushWaitsItsTurnAndThenSettlesEachActionOnce)
{
    struct Case
    {
        test::PushFault fault;
        int retried;
    };
    const Case cases[] = {
        {test::PushFault::RetryLater, 3},
        {test::PushFault::MissingResult, 1},
        {test::PushFault::ServiceUnavailable, 3},
    };
    for (const Case &c : cases) {
        const std::vector<QString> ids{
            queueDayNote("first"), queueDayNote("second"), queueDayNote("third")};
        const std::int64_t before = clinic->headRevision();
        clinic->failNextPush(c.fault);

        await(engine->syncNow());

        int retried = 0;
        for (const QString &id : ids) {
            const auto stored = row(id);
            if (stored->status != u"failed")
                continue;
            ++retried;
            EXPECT_EQ(stored->nextRetryAt, clock->now() + std::chrono::seconds(1)) << int(c.fault);
        }
        EXPECT_EQ(retried, c.retried) << int(c.fault);

        server.clearRequests();
        await(engine->syncNow());
        EXPECT_EQ(pushCount(), 0u) << "nothing is due before the wait is over";

        clock->advance(std::chrono::seconds(1));
        await(engine->syncNow());
        for (const QString &id : ids)
            EXPECT_EQ(row(id)->status, QStringLiteral("accepted")) << int(c.fault);
        EXPECT_EQ(clinic->headRevision(), before + 3) << "each note exists once on the server";
    }
}

}  // namespace
}  // namespace navira
