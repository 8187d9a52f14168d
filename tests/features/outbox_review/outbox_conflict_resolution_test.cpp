// Settling conflicts against the fake clinic server over real HTTP: "keep_server" on a duplicate
// patient links the local patient to the existing one everywhere, and a conflict answer to a
// resolution is stored as a new conflict while the old one keeps its submitted choice.

#include "support/sync/sync_end_to_end_fixture.h"

#include "core/connection/desktop_connection_api.h"
#include "core/db/tables/all_tables.h"
#include "features/outbox_review/application/outbox_action_service.h"
#include "features/outbox_review/data/outbox_review_repository.h"
#include "features/outbox_review/outbox_review_texts.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

using json::Json;

class OutboxConflictResolutionTest : public SyncEndToEndFixture
{
public:
    OutboxActionService service()
    {
        return OutboxActionService(
            std::make_shared<OutboxReviewRepository>(database, clock),
            realOutbox,
            std::make_shared<DesktopConnectionApi>(client, QByteArrayLiteral("2.0.0+8"), clock),
            clock);
    }

    std::optional<db::SyncConflict> conflictOf(const QString &clientActionId)
    {
        using Conflicts = db::SyncConflictsTable;
        return await(database->read([=](sql::Connection &c) {
            return db::selectOne<Conflicts>(
                c,
                db::Where<Conflicts>::eq(Conflicts::clientActionId, clientActionId)
                    && db::Where<Conflicts>::eq(Conflicts::status, QStringLiteral("open")));
        }));
    }

    std::optional<db::SyncConflict> conflictWithId(const QString &id)
    {
        using Conflicts = db::SyncConflictsTable;
        return await(database->read([=](sql::Connection &c) {
            return db::selectOne<Conflicts>(c, db::Where<Conflicts>::eq(Conflicts::id, id));
        }));
    }

    // An active appointment of the therapist the fixture books for.
    Json activeAppointment() const
    {
        for (const Json &a : bootstrappedAppointments) {
            if (a["therapist_profile_id"] == therapistId
                && (a.value("status", "") == "SCHEDULED" || a.value("status", "") == "CONFIRMED"))
                return a;
        }
        return Json();
    }
};

TEST_F(OutboxConflictResolutionTest, KeepingTheServersPatientLinksTheDuplicateEverywhere)
{
    const Json existing = clinic->records("patients").front();
    const QString existingId = QString::fromStdString(existing["id"]);
    addLocalRow("patients", existing["id"], QStringLiteral("patient-local"));
    const QString created
        = queuePatient("patient-local", existing["phone"].get<std::string>().c_str());
    const QString booking = queueBooking("apt-local", "patient-local", {created});
    await(engine->syncNow());
    const auto conflict = conflictOf(created);
    ASSERT_TRUE(conflict);
    ASSERT_EQ(conflict->conflictType, u"PATIENT_DUPLICATE");

    await(service().resolveConflict(conflict->id, std::nullopt, QStringLiteral("keep_server")));

    EXPECT_EQ(row(created)->status, u"discarded");
    EXPECT_FALSE(mirrorValue("patients", "id", QStringLiteral("patient-local")));
    EXPECT_TRUE(mirrorValue("patients", "id", existingId));
    const auto mapped = idMapOf(QStringLiteral("patient-local"));
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->serverId, existingId);
    // The booking no longer waits for the creation and names the existing patient.
    EXPECT_TRUE(
        OutboxRepository::decodeDependencyIds(row(booking)->dependsOnActionIdsJson).isEmpty());
    EXPECT_EQ(json::parse(row(booking)->payloadJson)["patient_id"], existing["id"]);
    const auto resolved = conflictWithId(conflict->id);
    EXPECT_EQ(resolved->status, u"resolved");
    EXPECT_EQ(json::parse(*resolved->selectedResolutionJson)["outcome"], "server_state_kept");
}

// A booking queued for the walk-in while the server's duplicate is still open stops behind the
// registration; once the server's patient is kept it goes back in the queue, and a booking made
// for the patient afterwards waits for nothing: the closed registration, re-keyed to the server's
// patient, is no creation still to come. Both reach the server under the existing patient.
TEST_F(OutboxConflictResolutionTest, BookingsForAPatientLinkedToTheServersDuplicateReachTheServer)
{
    const Json existing = clinic->records("patients").front();
    const std::string existingId = existing["id"];
    addLocalRow("patients", existingId, QStringLiteral("patient-walk-in"));
    const QString created
        = queuePatient("patient-walk-in", existing["phone"].get<std::string>().c_str());
    await(engine->syncNow());
    ASSERT_EQ(row(created)->status, u"conflicted");
    const QString early = queueBooking("apt-early", "patient-walk-in", {created});
    await(engine->syncNow());
    ASSERT_EQ(row(early)->status, u"blocked");
    const auto conflict = conflictOf(created);
    ASSERT_TRUE(conflict);

    await(service().resolveConflict(conflict->id, std::nullopt, QStringLiteral("keep_server")));
    EXPECT_EQ(row(early)->status, u"queued");
    const QString later
        = queueBooking("apt-later", existingId, {}, "2031-02-03T07:30:00Z", "2031-02-03T08:15:00Z");
    EXPECT_EQ(row(later)->dependsOnActionIdsJson, u"[]");
    await(engine->syncNow());

    for (const QString &booking : {early, later}) {
        SCOPED_TRACE(booking.toStdString());
        // The server prices it: taken as adjusted.
        EXPECT_EQ(row(booking)->status, u"adjusted");
        const auto verdict = clinic->actionVerdict(booking.toStdString());
        ASSERT_TRUE(verdict);
        const auto served
            = clinic->record("appointments", verdict->value("entity_id", std::string()));
        ASSERT_TRUE(served);
        EXPECT_EQ(served->value("patient_id", std::string()), existingId);
    }
}

TEST_F(OutboxConflictResolutionTest, AConflictAnswerIsStoredAndTheOldChoiceStaysSubmitted)
{
    const Json other = activeAppointment();
    ASSERT_FALSE(other.is_null());
    const QString booking = queueBooking("apt-overlap",
                                         {},
                                         {},
                                         other["start_at"].get<std::string>(),
                                         other["end_at"].get<std::string>());
    await(engine->syncNow());
    const auto conflict = conflictOf(booking);
    ASSERT_TRUE(conflict);
    // The server finds the slot taken again while it applies the choice.
    const std::string action = booking.toStdString();
    clinic->setAnswerRewrite([action](const test::RecordedRequest &request,
                                      test::CannedReply &reply) {
        if (request.path.find("/resolve") == std::string::npos)
            return;
        reply.status = 409;
        reply.body = Json{{"data",
                           {{"client_action_id", action},
                            {"status", "conflict"},
                            {"conflict",
                             {{"conflict_id", "conflict-again"},
                              {"type", "appointment_slot_taken"},
                              {"severity", "blocking"},
                              {"local_snapshot", Json::object()},
                              {"server_snapshot", Json::object()},
                              {"resolution_options",
                               Json::array({{{"key", "keep_server"}, {"label_fa", "سرور"}}})}}}}}}
                         .dump();
    });
    await(service().resolveConflict(
        conflict->id, QStringLiteral("  "), QStringLiteral("keep_server")));
    clinic->setAnswerRewrite({});

    const auto old = conflictWithId(conflict->id);
    const Json record = json::parse(*old->selectedResolutionJson);
    EXPECT_EQ(record["state"], "submitted");
    EXPECT_EQ(record["key"], "keep_server");
    EXPECT_EQ(record["reason"], "");
    EXPECT_TRUE(record["replacement_payload"].is_null());
    EXPECT_TRUE(conflictWithId(QStringLiteral("conflict-again")));
    EXPECT_EQ(row(booking)->status, u"conflicted");

    // A choice the server does not know is refused before anything is sent.
    try {
        await(service().resolveConflict(conflict->id, std::nullopt, QStringLiteral("merge")));
        ADD_FAILURE() << "an unknown option was accepted";
    } catch (const OutboxActionException &e) {
        EXPECT_EQ(e.message(), outbox_texts::kInvalidOption);
    }
}

TEST_F(OutboxConflictResolutionTest, KeepingTheServerDropsABookingItNeverTook)
{
    const Json other = activeAppointment();
    ASSERT_FALSE(other.is_null());
    const QString booking = queueBooking("apt-dropped",
                                         {},
                                         {},
                                         other["start_at"].get<std::string>(),
                                         other["end_at"].get<std::string>());
    addLocalRow("appointments", other["id"], QStringLiteral("apt-dropped"));
    await(engine->syncNow());
    const auto conflict = conflictOf(booking);
    ASSERT_TRUE(conflict);
    await(service().resolveConflict(conflict->id, std::nullopt, QStringLiteral("keep_server")));
    EXPECT_EQ(row(booking)->status, u"discarded");
    // The conflict verdict left the conflicting record's revision on the local row: it goes all
    // the same, the server never had it.
    EXPECT_FALSE(mirrorValue("appointments", "id", QStringLiteral("apt-dropped")));
    EXPECT_EQ(conflictWithId(conflict->id)->status, u"resolved");
}

}  // namespace
}  // namespace navira
