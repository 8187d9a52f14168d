// Sync runs over real HTTP against a fake clinic server that edits its own answers, as a broken
// or hostile server would: what it sends may settle the desk's own actions and nothing more.

#include "support/sync/sync_end_to_end_fixture.h"

#include "core/errors/desk_exception.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

namespace navira {
namespace {

using json::Json;

class HostileSyncAnswerTest : public SyncEndToEndFixture
{
public:
    // Every verdict of every push answer goes through `edit` before it is sent.
    void editEveryVerdict(std::function<void(Json &verdict)> edit)
    {
        clinic->setAnswerRewrite([edit = std::move(edit)](const test::RecordedRequest &request,
                                                          test::CannedReply &reply) {
            if (request.path != kFakePushPath || reply.status != 200)
                return;
            Json body = Json::parse(reply.body);
            for (Json &verdict : body["data"]["results"])
                edit(verdict);
            reply.body = body.dump();
        });
    }

    // A patient of the mirror other than `than`.
    QString anotherPatient(const QString &than)
    {
        return await(database->read([=](sql::Connection &c) {
            return c.queryValue("SELECT id FROM patients WHERE id <> ? ORDER BY id LIMIT 1", than)
                ->toText();
        }));
    }

    int mapCount()
    {
        return await(database->read([](sql::Connection &c) {
            return int(c.queryValue("SELECT count(*) FROM sync_id_maps")->toInt64());
        }));
    }
};

TEST_F(HostileSyncAnswerTest, AnIdentifierMapOnAnUnrelatedVerdictMovesAndDeletesNothing)
{
    const QString appointment = QString::fromStdString(appointmentId);
    const QString owner = *mirrorValue("appointments", "patient_id", appointment);
    const QString other = anotherPatient(owner);
    const QString unsynced = QStringLiteral("local-patient-41");
    addLocalRow("patients", patientId, unsynced);
    const QString confirmation = queueConfirmation(appointmentId.c_str());
    editEveryVerdict([&](Json &verdict) {
        verdict["id_map"] = Json::array({
            Json{{"local_id", owner.toStdString()},
                 {"server_id", other.toStdString()},
                 {"entity_type", "patient"}},
            Json{{"local_id", unsynced.toStdString()},
                 {"server_id", other.toStdString()},
                 {"entity_type", "patient"}},
        });
    });

    const SyncRunSummary summary = await(engine->syncNow());

    EXPECT_EQ(summary.accepted, 1);
    EXPECT_EQ(row(confirmation)->status, QStringLiteral("accepted"));
    EXPECT_EQ(mirrorValue("patients", "id", owner), owner) << "the patient is still there";
    EXPECT_EQ(mirrorValue("appointments", "patient_id", appointment), owner)
        << "the appointment still belongs to its patient";
    EXPECT_EQ(mirrorValue("patients", "sync_state", unsynced), QStringLiteral("dirty"))
        << "the unsynced desk patient is kept with its change";
    EXPECT_EQ(mapCount(), 0);
}

// The acceptance of a create names the record the server holds for it: a map under another
// entity type is ignored, and when the mirror already holds the record the map names, the desk's
// copy gives way to it, whatever word the server accepted the create with. The record it gives way
// to keeps what it holds.
TEST_F(HostileSyncAnswerTest, ACreatedRecordMappedOntoARowTheMirrorHoldsGivesWayToIt)
{
    const QString local = QStringLiteral("local-patient-42");
    addLocalRow("patients", patientId, local);
    const QString creation = queuePatient("local-patient-42", "09120000942");
    const QString other = anotherPatient(QString::fromStdString(patientId));
    const QString otherName = *mirrorValue("patients", "display_name", other);
    editEveryVerdict([&](Json &verdict) {
        // The right record under a wrong type, then the right type onto a taken identifier.
        verdict["id_map"] = Json::array({
            Json{{"local_id", local.toStdString()},
                 {"server_id", "server-never"},
                 {"entity_type", "appointment"}},
            Json{{"local_id", local.toStdString()},
                 {"server_id", other.toStdString()},
                 {"entity_type", "patient"}},
        });
    });

    await(engine->syncNow());

    EXPECT_EQ(row(creation)->status, QStringLiteral("accepted"));
    EXPECT_FALSE(mirrorValue("patients", "id", local)) << "the desk's copy gave way";
    EXPECT_EQ(mirrorValue("patients", "display_name", other), otherName);
    ASSERT_TRUE(idMapOf(local));
    EXPECT_EQ(idMapOf(local)->serverId, other);
}

TEST_F(HostileSyncAnswerTest, TheMapOfTheCreatedRecordStillReKeysIt)
{
    const QString local = QStringLiteral("local-patient-43");
    addLocalRow("patients", patientId, local);
    const QString creation = queuePatient("local-patient-43", "09120000943");
    // The server adds entries for records the action did not create; only its own is taken.
    editEveryVerdict([&](Json &verdict) {
        verdict["id_map"].push_back(Json{{"local_id", patientId},
                                         {"server_id", "server-elsewhere"},
                                         {"entity_type", "patient"}});
    });

    await(engine->syncNow());

    const auto mapped = idMapOf(local);
    ASSERT_TRUE(mapped.has_value());
    EXPECT_EQ(row(creation)->entityId, mapped->serverId);
    EXPECT_FALSE(mirrorValue("patients", "id", local)) << "the desk row took the server's id";
    EXPECT_EQ(mirrorValue("patients", "id", mapped->serverId), mapped->serverId);
    EXPECT_EQ(mirrorValue("patients", "id", QString::fromStdString(patientId)),
              QString::fromStdString(patientId));
    EXPECT_EQ(mapCount(), 1);
}

TEST_F(HostileSyncAnswerTest, DeltaPagesThatNeverEndAreReadOnlyToTheCap)
{
    // Every page says there is more, under a token the server then refuses: the first page is
    // served again in its place.
    auto page = std::make_shared<std::string>();
    auto guard = std::make_shared<std::mutex>();
    clinic->setAnswerRewrite(
        [page, guard](const test::RecordedRequest &request, test::CannedReply &reply) {
            if (request.path != kFakeDeltaPath)
                return;
            const std::lock_guard lock(*guard);
            if (page->empty()) {
                Json body = Json::parse(reply.body);
                body["data"]["has_more"] = true;
                body["data"]["page_token"] = "again";
                *page = body.dump();
            }
            reply = test::CannedReply::json(200, Json::parse(*page));
        });
    const std::optional<QString> cursor = storedCursor();
    ASSERT_TRUE(cursor.has_value());

    // A hundred round trips under the sanitizers on a busy two-core machine outlast the usual
    // limit; a task abandoned at the limit would outlive the fixture it writes into.
    EXPECT_THROW(testing::waitForTask(realTransport->pullLatest(), std::chrono::minutes(5)),
                 DesktopSyncProtocolException);

    EXPECT_EQ(requestsTo(kFakeDeltaPath).size(),
              std::size_t(DesktopSyncApiTransport::kMaxDeltaPagesPerRun));
    EXPECT_EQ(storedCursor(), cursor) << "the cursor moves only past a finished pull";
}

// Where a verdict smuggles a clinical record in; each is stored by the desk when let through.
struct SmuggledRecordCase
{
    const char *name;
    std::function<void(Json &verdict)> smuggle;
};

void PrintTo(const SmuggledRecordCase &c, std::ostream *out)
{
    *out << c.name;
}

class SmuggledRecordTest :
    public HostileSyncAnswerTest,
    public ::testing::WithParamInterface<SmuggledRecordCase>
{
public:
    // Rows of the outbox, the conflicts and the appointments whose stored text holds `text`.
    int storedTextsHolding(const std::string &text)
    {
        const QString needle = QString::fromStdString(text);
        return await(database->read([=](sql::Connection &c) {
            qint64 count = 0;
            for (const char *sql :
                 {"SELECT count(*) FROM sync_outbox WHERE instr(coalesce(server_response_json, "
                  "'') || payload_json, ?1) > 0",
                  "SELECT count(*) FROM sync_conflicts WHERE instr(local_snapshot_json || "
                  "server_snapshot_json || resolution_options_json, ?1) > 0",
                  "SELECT count(*) FROM appointments WHERE instr(coalesce(last_error_message, "
                  "''), ?1) > 0"})
                count += c.queryValue(QString::fromLatin1(sql), needle)->toInt64();
            return int(count);
        }));
    }
};

TEST_P(SmuggledRecordTest, IsRefusedBeforeAnythingOfTheVerdictIsStored)
{
    const QString confirmation = queueConfirmation(appointmentId.c_str());
    editEveryVerdict(GetParam().smuggle);

    EXPECT_THROW(await(engine->syncNow()), DeskStateException) << "the run fails visibly";

    EXPECT_EQ(storedTextsHolding("progress_notes"), 0);
    EXPECT_NE(row(confirmation)->status, QStringLiteral("accepted"))
        << "the refused verdict settled nothing";
    EXPECT_EQ(row(confirmation)->serverResponseJson, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Places,
    SmuggledRecordTest,
    ::testing::Values(
        SmuggledRecordCase{"ServerSnapshot",
                           [](Json &verdict) {
                               verdict["server_snapshot"]["progress_notes"]
                                   = Json::array({"a clinical note"});
                           }},
        SmuggledRecordCase{"ConflictSnapshot",
                           [](Json &verdict) {
                               verdict["status"] = "conflict";
                               verdict["conflict"] = Json{
                                   {"conflict_id", "conflict-smuggled"},
                                   {"type", "appointment_time_overlap"},
                                   {"severity", "blocking"},
                                   {"local_snapshot", Json::object()},
                                   {"server_snapshot",
                                    Json{{"id", "x"}, {"progress_notes", "a clinical note"}}},
                                   {"resolution_options", Json::array()}};
                           }},
        SmuggledRecordCase{
            "RawVerdictOnly",
            [](Json &verdict) {
                verdict["rejection_details"] = Json{{"progress_notes", "a clinical note"}};
            }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(HostileSyncAnswerTest, TheDesksOwnFieldsEchoedInAConflictAreNoLeak)
{
    // The desk may send a national id with a new patient; the server's conflict (and its
    // snapshot of the patient) echo it back.
    const QString creation = queuePatient("local-patient-44", "09120000944");
    await(database->write([=](sql::Connection &c) {
        c.execute(
            "UPDATE sync_outbox SET payload_json = json_set(payload_json, '$.national_id', "
            "'0012345678') WHERE client_action_id = ?",
            creation);
    }));
    editEveryVerdict([](Json &verdict) {
        verdict["status"] = "conflict";
        verdict["conflict"] = Json{
            {"conflict_id", "conflict-echo"},
            {"type", "PATIENT_DUPLICATE"},
            {"severity", "blocking"},
            {"local_snapshot", Json{{"phone", "09120000944"}, {"national_id", "0012345678"}}},
            {"server_snapshot", Json{{"id", "p"}}},
            {"resolution_options", Json::array()}};
    });

    await(engine->syncNow());

    EXPECT_EQ(row(creation)->status, QStringLiteral("conflicted"));
}

}  // namespace
}  // namespace navira
