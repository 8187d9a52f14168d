/*
 * Checks what the local database holds after the server's verdicts on pushed outbox actions are
 * applied. A test usually seeds mirrored server rows, enqueues actions through the fixture, bends
 * rows into the needed state with direct SQL, then hands one verdict or a whole batch to the
 * outbox repository and reads the tables back. The main subjects are the status of the outbox row
 * and its record, the replacement of a local identifier by the server's wherever it is stored, and
 * the conflicts a verdict opens. Order matters throughout: rows must exist and carry their final
 * status before the verdict arrives, because that status decides what is rewritten. Two further
 * tests look at the declared references and at the query plans of the statements involved.
 */
#include "support/sync/outbox_fixture.h"

#include "core/db/server_rows/server_row_mappers.h"
#include "core/db/table_registry.h"
#include "core/sync/id_map_repository.h"

#include <iterator>
#include <string>
#include <tuple>
#include <vector>

namespace navira {
namespace {

using json::Json;

// Adds short helpers to the outbox fixture: seeding and raw SQL to prepare a state, scalar queries
// to inspect it, and builders for verdicts, conflicts and appointments. The database helpers wait
// for their work to finish, so the lines of a test take effect in the order they are written.
class OutboxPushResultTest : public OutboxFixture
{
public:
    // Server records written as a delta would write them.
    void seed(const Json &payload)
    {
        // The clinic, the location and the time of application come from the context, not the
        // payload, so the test payloads can leave them out.
        await(database->write([this, payload](sql::Connection &c) {
            db::ServerRowContext context;
            context.clinicId = QStringLiteral("clinic-1");
            context.locationId = QStringLiteral("location-1");
            context.appliedAt = clock->now();
            db::upsertServerReadModels(c, payload, context);
        }));
    }
    void sql(const QString &statement)
    {
        await(database->write([=](sql::Connection &c) { c.exec(statement); }));
    }
    std::optional<QString> text(const QString &query)
    {
        // A query without a row and a row holding NULL both come back as nullopt. A test that
        // expects nullopt therefore doesn't prove that the row exists; another check on the same
        // row has to show that.
        return await(database->read([=](sql::Connection &c) -> std::optional<QString> {
            const auto value = c.queryValue(query);
            if (!value || value->isNull())
                return std::nullopt;
            return value->toText();
        }));
    }
    qint64 count(const QString &query)
    {
        // A missing value counts as 0, so a query that finds nothing fails an expectation of 1
        // instead of throwing here.
        return await(database->read([=](sql::Connection &c) {
            return c.queryValue(query).value_or(sql::Value(qint64(0))).toInt64();
        }));
    }
    void setPayload(const QString &clientActionId, const char *payload)
    {
        // Replaces the payload of a row that is already stored, so a test can use content other
        // than what it passed to enqueue. Call it after enqueue, since it needs the action's
        // identifier.
        db::SyncOutboxCompanion change;
        change.payloadJson = QString::fromUtf8(payload);
        setRow(clientActionId, change);
    }
    void apply(const SyncPushResult &result) { await(outbox->applyPushResult(result)); }

    // Builds the smallest verdict for one action. The raw answer is a fixed text, which tests look
    // for again as the stored server response and as the error message of rejected records.
    // Without an entityId the field stays unset, so a new identifier can then come only from the
    // verdict's idMap.
    static SyncPushResult result(const QString &clientActionId,
                                 SyncPushStatus status,
                                 const char *entityType,
                                 const char *entityId = nullptr)
    {
        SyncPushResult r;
        r.clientActionId = clientActionId;
        r.status = status;
        r.entityType = QString::fromLatin1(entityType);
        if (entityId)
            r.entityId = QString::fromLatin1(entityId);
        r.rawJson = QStringLiteral(R"({"status":"x"})");
        return r;
    }
    // The conflict identifier is fixed at k-1, so two verdicts built from this draft speak of the
    // same conflict. The second value, slot_taken, is the type that ends up as the record's error
    // message. Options are passed as JSON text so a test can change them between verdicts.
    static SyncConflictDraft conflictDraft(const char *options = R"(["keep_server"])")
    {
        return {QStringLiteral("k-1"),
                QStringLiteral("slot_taken"),
                QStringLiteral("high"),
                QStringLiteral(R"({"id":"apt-1"})"),
                QStringLiteral(R"({"id":"apt-1","status":"CONFIRMED"})"),
                QString::fromLatin1(options)};
    }

    // Only the identifier and the patient vary. The default p-1 need not have a patients row:
    // several tests seed appointments without one.
    static Json appointment(const char *id, const char *patientId = "p-1")
    {
        return Json{{"id", id},
                    {"therapist_profile_id", "ther-1"},
                    {"patient_id", patientId},
                    {"start_at", "2026-03-01T05:30:00Z"},
                    {"end_at", "2026-03-01T06:15:00Z"},
                    {"status", "SCHEDULED"}};
    }

    // Every declared text column of every table that holds exactly this value, as
    // "table.column"; the identifier maps' own local column is left out.
    QStringList columnsHolding(const char *value)
    {
        // The tables and columns come from the registry, so a newly declared text column is
        // searched without a change here. The comparison is on the whole value: an identifier
        // inside a JSON text isn't found, and tests check payloads and snapshots separately.
        QStringList found;
        for (const db::TableInfo &table : db::allTables()) {
            for (const db::ColumnSpec &column : table.columns) {
                if (column.kind != db::ColumnKind::Text)
                    continue;
                const QString name
                    = QString::fromLatin1(table.name.data(), table.name.size()) + u'.'
                      + QString::fromLatin1(column.sqlName.data(), column.sqlName.size());
                // The map has to keep the old identifier to translate it later, so finding it
                // there is expected after a successful re-key.
                if (name == u"sync_id_maps.local_id")
                    continue;
                // The value goes into the SQL between single quotes without escaping, so callers
                // must pass text that contains no quote. Table and column names go through
                // quoteIdentifier.
                const qint64 n = count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = '%3'")
                                           .arg(db::quoteIdentifier(table.name),
                                                db::quoteIdentifier(column.sqlName),
                                                QString::fromLatin1(value)));
                if (n > 0)
                    found << name;
            }
        }
        return found;
    }
};

// One verdict with the states it should leave on the outbox row and on the appointment. The two
// are listed apart because they differ: an adjusted action keeps its own outbox status while its
// record becomes clean.
struct VerdictCase
{
    // Serves as the trace label and as the end of the appointment's identifier: "retry" gives
    // apt-retry. Names must differ, or two cases would share one record.
    const char *name;
    SyncPushStatus status;
    const char *outboxStatus;
    const char *syncState;
    // The stored error message: the conflict's type, the server's answer, or none.
    enum class Message { none, conflictType, rawJson } message;
};

TEST_F(OutboxPushResultTest, EachVerdictEndsTheRowAndMarksTheRecord)
{
    // A replay must end exactly like a first acceptance, and the three kinds of rejection must end
    // alike. A request to retry later gives failed instead of rejected on both the outbox row and
    // the record.
    const VerdictCase cases[] = {
        {"accepted", SyncPushStatus::accepted, "accepted", "clean", VerdictCase::Message::none},
        {"replay",
         SyncPushStatus::duplicateReplay,
         "accepted",
         "clean",
         VerdictCase::Message::none},
        {"adjusted", SyncPushStatus::adjusted, "adjusted", "clean", VerdictCase::Message::none},
        {"conflict",
         SyncPushStatus::conflict,
         "conflicted",
         "conflicted",
         VerdictCase::Message::conflictType},
        {"validation",
         SyncPushStatus::rejectedValidation,
         "rejected",
         "rejected",
         VerdictCase::Message::rawJson},
        {"permission",
         SyncPushStatus::rejectedPermission,
         "rejected",
         "rejected",
         VerdictCase::Message::rawJson},
        {"revoked",
         SyncPushStatus::rejectedDeviceRevoked,
         "rejected",
         "rejected",
         VerdictCase::Message::rawJson},
        {"retry", SyncPushStatus::retryLater, "failed", "failed", VerdictCase::Message::rawJson},
    };
    for (const VerdictCase &k : cases) {
        SCOPED_TRACE(k.name);
        const QString appointmentId = QStringLiteral("apt-") + QString::fromLatin1(k.name);
        seed(Json{{"appointments", Json::array({appointment(json::utf8(appointmentId).c_str())})}});
        // Starts from a pending record with an old error. Without the old message, the cases that
        // expect none would pass even if the verdict never cleared it.
        sql(QStringLiteral("UPDATE appointments SET sync_state = 'pending', "
                           "last_error_message = 'earlier' WHERE id = '%1'")
                .arg(appointmentId));
        const QString id = enqueue(
            draft("ConfirmAppointment", "appointment", json::utf8(appointmentId).c_str()));
        // Moves the row to the state of an action on its way to the server. The attempt count
        // checked below is 1, so sending and receiving the verdict together must count as one
        // attempt, not two.
        ASSERT_TRUE(await(outbox->markPushing(id)));
        db::SyncOutboxCompanion waiting;
        // Gives the row a retry time so that its absence after the verdict shows it was cleared.
        // The retry-later case expects it cleared as well.
        waiting.nextRetryAt = clock->now();
        setRow(id, waiting);

        SyncPushResult r = result(id, k.status, "appointment");
        // The revision is set for each case, and the record must take it over even when the action
        // was rejected or ran into a conflict.
        r.serverRevision = 8;
        if (k.status == SyncPushStatus::conflict)
            r.conflict = conflictDraft();
        apply(r);

        const auto after = row(id);
        EXPECT_EQ(after->status, QString::fromLatin1(k.outboxStatus));
        EXPECT_EQ(after->nextRetryAt, std::nullopt);
        EXPECT_EQ(after->serverResponseJson, r.rawJson);
        EXPECT_EQ(after->attemptCount, 1);
        const QString where
            = QStringLiteral(" FROM appointments WHERE id = '%1'").arg(appointmentId);
        EXPECT_EQ(text("SELECT sync_state" + where), QString::fromLatin1(k.syncState));
        EXPECT_EQ(text("SELECT server_revision" + where), QStringLiteral("8"));
        // Only the conflict verdict raises the level to SERVER. A rejection marks the record as
        // rejected but leaves the level at NONE.
        EXPECT_EQ(text("SELECT local_conflict_level" + where),
                  k.status == SyncPushStatus::conflict ? QStringLiteral("SERVER")
                                                       : QStringLiteral("NONE"));
        const std::optional<QString> message = text("SELECT last_error_message" + where);
        switch (k.message) {
            case VerdictCase::Message::none:
                EXPECT_EQ(message, std::nullopt);
                break;
            case VerdictCase::Message::conflictType:
                EXPECT_EQ(message, QStringLiteral("slot_taken"));
                break;
            case VerdictCase::Message::rawJson:
                EXPECT_EQ(message, r.rawJson);
                break;
        }
    }
}

TEST_F(OutboxPushResultTest, ARejectedPreferenceChangeIsDiscarded)
{
    // The action is enqueued as an ordinary confirmation and its stored type is changed
    // afterwards. The update has no WHERE clause and relies on this being the sole outbox row.
    const QString id = enqueue(draft("ConfirmAppointment", "appointment", "apt-9"));
    sql(QStringLiteral("UPDATE sync_outbox SET entity_type = 'ui_preferences'"));
    // The verdict names its entity type as unknown, so the outcome has to follow from the type
    // stored in the outbox row. For an appointment the same verdict ends in rejected, as the
    // verdict table above shows.
    apply(result(id, SyncPushStatus::rejectedPermission, "unknown"));
    EXPECT_EQ(row(id)->status, QStringLiteral("discarded"));
}

TEST_F(OutboxPushResultTest, AnAcceptedPatientReKeysEveryRowThatNamesIt)
{
    // Puts p-local into one row of each seeded table that refers to a patient. The patient_id
    // checks further down expect a count of exactly 1 per table, so a second row here for the same
    // patient would break them.
    seed(Json{
        {"patients",
         Json::array({Json{
             {"id", "p-local"}, {"user_id", "u-1"}, {"file_number", "F-1"}, {"first_name", "x"}}})},
        {"appointments", Json::array({appointment("apt-1", "p-local")})},
        {"patient_calls",
         Json::array({Json{{"id", "call-1"},
                           {"patient_id", "p-local"},
                           {"outcome", "ANSWERED"},
                           {"called_at", "2026-03-01T07:00:00Z"}}})},
        {"waitlist_entries", Json::array({Json{{"id", "w-1"}, {"patient_id", "p-local"}}})},
        {"payment_records", Json::array({Json{{"id", "pay-1"}, {"patient_id", "p-local"}}})},
        {"receivable_summaries", Json::array({Json{{"id", "r-1"}, {"patient_id", "p-local"}}})},
        {"invoice_summaries",
         Json::array({Json{{"id", "inv-1"},
                           {"patient_id", "p-local"},
                           {"invoice_number", "INV-1"},
                           {"invoice_date", "2026-03-01T00:00:00Z"},
                           {"due_date", "2026-03-08T00:00:00Z"}}})}});
    // The file row is inserted with SQL, since it describes a file staged on this machine and
    // isn't part of the seeded server payload.
    sql(QStringLiteral(
        "INSERT INTO local_files (id, clinic_id, owner_user_id, file_kind, local_path, sha256, "
        "mime_type, size_bytes, created_at, upload_status, patient_id) VALUES ('f-1', 'clinic-1', "
        "'u', 'attachment', 'staged/f-1.bin', 'abc', 'application/pdf', 1, 0, 'staged', "
        "'p-local')"));
    sql(QStringLiteral("UPDATE patients SET sync_state = 'pending' WHERE id = 'p-local'"));

    const QString create = enqueue(draft("CreatePatient",
                                         "patient",
                                         "p-local",
                                         R"({"first_name":"x","last_name":"y","phone":"0912"})"));
    // Enqueued after the registration of the same patient, so it comes to depend on that action.
    // The dependency is checked below and must survive the change of identifier.
    const QString update
        = enqueue(draft("UpdatePatient", "patient", "p-local", R"({"notes":"t"})"));
    const QString booking = enqueue(draft("CreateAppointment",
                                          "appointment",
                                          "apt-2",
                                          R"({"therapist_profile_id":"t","type":"IN_PERSON"})"));
    // Places the identifier in four positions: as a plain value, inside a longer text, as a key
    // and as a nested value. Only the first and the last may change, so the nested entry turns
    // from {"p-local":"p-local"} into {"p-local":"p-server"}.
    setPayload(
        booking,
        R"({"patient_id":"p-local","notes":"p-local-ish","nested":[{"p-local":"p-local"}]})");
    // The conflict belongs to the update action, but its entity and its local snapshot are then
    // pointed at the patient. This covers both forms of reference in one row: a column holding the
    // identifier and a JSON text containing it.
    addConflict("k-old", qPrintable(update));
    sql(
        QStringLiteral("UPDATE sync_conflicts SET entity_id = 'p-local', "
                       "local_snapshot_json = '{\"patient\":\"p-local\"}'"));

    SyncPushResult accepted = result(create, SyncPushStatus::accepted, "patient");
    accepted.entityId = QStringLiteral("p-server");
    accepted.idMap = {{QStringLiteral("p-local"), QStringLiteral("p-server"), "patient"}};
    apply(accepted);

    // The broad check comes first: no declared text column may still equal the old identifier,
    // apart from the map itself. The checks after it show that the rows were re-keyed and not
    // simply deleted, which would satisfy this line too.
    EXPECT_EQ(columnsHolding("p-local"), QStringList());
    EXPECT_EQ(count("SELECT COUNT(*) FROM patients WHERE id = 'p-server'"), 1);
    // These are table names, not payload names: what was seeded as payment_records is stored in
    // local_payment_records.
    for (const char *table : {"appointments",
                              "patient_calls",
                              "waitlist_entries",
                              "local_payment_records",
                              "receivable_summaries",
                              "invoice_summaries",
                              "local_files"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE patient_id = 'p-server'")
                            .arg(QString::fromLatin1(table))),
                  1);
    }
    EXPECT_EQ(row(update)->entityId, QStringLiteral("p-server"));
    EXPECT_EQ(row(create)->entityId, QStringLiteral("p-server"));
    // Only whole values change: keys and longer texts that contain the identifier stay.
    EXPECT_EQ(
        json::parse(row(booking)->payloadJson),
        json::parse(std::string_view(
            R"({"patient_id":"p-server","notes":"p-local-ish","nested":[{"p-local":"p-server"}]})")));
    EXPECT_EQ(text("SELECT local_snapshot_json FROM sync_conflicts"),
              QStringLiteral(R"({"patient":"p-server"})"));
    // Dependencies name actions, not records.
    EXPECT_EQ(row(update)->dependsOnActionIdsJson, QStringLiteral("[\"%1\"]").arg(create));
    // Later lookups of the old identifier must lead to the server's one. An identifier without a
    // mapping comes back unchanged, so callers can pass any identifier without checking first.
    EXPECT_EQ(await(IdMapRepository(database).canonicalize(QStringLiteral("p-local"))),
              QStringLiteral("p-server"));
    EXPECT_EQ(await(IdMapRepository(database).canonicalize(QStringLiteral("p-other"))),
              QStringLiteral("p-other"));
}

// A payload is read again only when its row is sent: rows that can still go (or be requeued) are
// re-keyed, settled ones keep what was sent. Their entity_id follows the record either way.
TEST_F(OutboxPushResultTest, OnlyPayloadsThatCanStillBeSentAreReKeyed)
{
    const struct
    {
        const char *status;
        bool rewritten;
    } cases[] = {
        {"queued", true},
        {"pushing", true},
        {"failed", true},
        {"blocked", true},
        {"conflicted", true},
        {"accepted", false},
        {"adjusted", false},
        {"rejected", false},
        {"discarded", false},
    };
    // The registration is enqueued first because its verdict brings the mapping. The nine updates
    // after it differ in nothing but their status.
    const QString create = enqueue(draft("CreatePatient",
                                         "patient",
                                         "p-local",
                                         R"({"first_name":"x","last_name":"y","phone":"0912"})"));
    // Runs parallel to the cases: ids[i] is the action made for cases[i]. The loop that checks the
    // results depends on this order.
    std::vector<QString> ids;
    for (const auto &c : cases) {
        const QString id
            = enqueue(draft("UpdatePatient", "patient", "p-local", R"({"notes":"t"})"));
        setPayload(id, R"({"patient_id":"p-local"})");
        // The status is set last, after the payload is in place, so each row has its final form
        // before the verdict is applied.
        setStatus(id, c.status);
        ids.push_back(id);
    }
    SyncPushResult accepted = result(create, SyncPushStatus::accepted, "patient");
    // No entityId is set on this verdict, so the mapping alone has to re-key the rows.
    accepted.idMap = {{QStringLiteral("p-local"), QStringLiteral("p-server"), "patient"}};
    apply(accepted);

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].status);
        const auto stored = row(ids[i]);
        ASSERT_TRUE(stored.has_value());
        // Compares the text itself, not the parsed JSON. A settled row must keep its payload
        // character for character.
        EXPECT_EQ(stored->payloadJson,
                  cases[i].rewritten ? QStringLiteral(R"({"patient_id":"p-server"})")
                                     : QStringLiteral(R"({"patient_id":"p-local"})"));
        // Checked for each status, settled ones included: the old identifier no longer names a
        // record, so a row that kept it would point at nothing.
        EXPECT_EQ(stored->entityId, QStringLiteral("p-server"));
    }
}

// One batch maps two created patients while other actions name both: each payload that can still
// be sent is rewritten for both mappings in one write, the batch's own later row too (before its
// verdict settles it); a row the batch settled before the mappings keeps what was sent.
TEST_F(OutboxPushResultTest, ABatchRewritesEachPayloadNamingItsCreatedRecordsOnce)
{
    // The two identifiers sit at different depths, one at the top level and one in an object
    // within an array, so one write has to reach both places.
    const char *namesBoth = R"({"patient_id":"p-local","family":[{"guardian":"q-local"}]})";
    const char *mappedBoth = R"({"patient_id":"p-server","family":[{"guardian":"q-server"}]})";
    const char *patient = R"({"first_name":"x","last_name":"y","phone":"0912"})";
    const QString createP = enqueue(draft("CreatePatient", "patient", "p-local", patient));
    const QString createQ = enqueue(draft("CreatePatient", "patient", "q-local", patient));
    const struct
    {
        const char *name;
        const char *status;
        const char *payload;
        const char *expected;
        // How often the payload may be written. Two mappings touch most of these payloads, yet 1
        // is expected: writing once per mapping would give 2.
        int writes;
    } cases[] = {
        {"settled by the batch before the mappings", "pushing", namesBoth, namesBoth, 0},
        {"settled by the batch after the mappings", "pushing", namesBoth, mappedBoth, 1},
        {"queued", "queued", namesBoth, mappedBoth, 1},
        {"blocked", "blocked", namesBoth, mappedBoth, 1},
        {"written with escapes",
         "queued",
         R"({"notes":"a \"p-local\" b","patient_id":"p\u002dlocal","guardian":"q-local"})",
         R"({"notes":"a \"p-local\" b","patient_id":"p-server","guardian":"q-server"})",
         1},
        {"naming neither", "queued", R"({"notes":"p-local-ish"})", R"({"notes":"p-local-ish"})", 0},
        {"settled before the batch", "accepted", namesBoth, namesBoth, 0},
    };
    std::vector<QString> ids;
    for (const auto &c : cases) {
        const QString id
            = enqueue(draft("UpdatePatient", "patient", "p-local", R"({"notes":"t"})"));
        setPayload(id, c.payload);
        setStatus(id, c.status);
        ids.push_back(id);
    }
    for (const QString &create : {createP, createQ})
        setStatus(create, "pushing");
    // TEMP tables and triggers belong to the connection that creates them, so the batch and the
    // counting query must see that same connection. They are created only now because the
    // setPayload calls above would otherwise be counted.
    sql(QStringLiteral("CREATE TEMP TABLE payload_writes (client_action_id TEXT)"));
    // SQLite fires this trigger whenever an update names payload_json, even if the text stays the
    // same. A count of 0 therefore also rules out a pointless rewrite with identical content.
    sql(
        QStringLiteral("CREATE TEMP TRIGGER payload_written AFTER UPDATE OF payload_json ON "
                       "main.sync_outbox BEGIN INSERT INTO payload_writes "
                       "VALUES (new.client_action_id); END"));

    SyncPushBatchOutcome batch;
    // The order of the verdicts is what is being tested. The first one settles ids[0] before a
    // mapping is known, so its payload keeps p-local and q-local.
    batch.verdicts << result(ids[0], SyncPushStatus::accepted, "patient");
    for (const auto &[create, local, server] :
         {std::tuple{createP, "p-local", "p-server"}, std::tuple{createQ, "q-local", "q-server"}}) {
        SyncPushResult accepted = result(create, SyncPushStatus::accepted, "patient");
        accepted.idMap = {{QString::fromLatin1(local), QString::fromLatin1(server), "patient"}};
        batch.verdicts << accepted;
    }
    // Comes after both mappings. While they are made, ids[1] is still pushing and its payload is
    // rewritten; only then does this verdict settle it.
    batch.verdicts << result(ids[1], SyncPushStatus::accepted, "patient");
    await(outbox->applyPushBatch(batch));

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Compared as parsed JSON, so the spacing, key order or escaping a rewrite produces
        // doesn't matter.
        EXPECT_EQ(json::parse(row(ids[i])->payloadJson),
                  json::parse(std::string_view(cases[i].expected)));
        EXPECT_EQ(count(QStringLiteral(
                            "SELECT COUNT(*) FROM payload_writes WHERE client_action_id = '%1'")
                            .arg(ids[i])),
                  cases[i].writes);
    }
    EXPECT_EQ(row(ids[1])->status, u"accepted");
    EXPECT_EQ(row(createQ)->entityId, QStringLiteral("q-server"));
}

// A bulk shift still queued names an appointment created in the same batch: the shift learns the
// server's identifier as the mapping is made, so the create's verdict sees the shift holding the
// record, and the desk's unsent change is not overwritten by the server's copy.
TEST_F(OutboxPushResultTest, ABulkShiftQueuedBehindACreateHoldsTheMappedRecord)
{
    seed(Json{{"appointments", Json::array({appointment("a-local")})}});
    // The desk's goal differs from the one in the server's copy below, so the value found at the
    // end tells which copy won. The dirty state marks it as a change not sent yet.
    sql(
        QStringLiteral("UPDATE appointments SET session_goal = 'desk goal', sync_state = 'dirty' "
                       "WHERE id = 'a-local'"));
    const QString create = enqueue(draft("CreateAppointment",
                                         "appointment",
                                         "a-local",
                                         R"({"therapist_profile_id":"t","type":"IN_PERSON"})"));
    // The shift has no entity identifier of its own. Its only link to the appointment is the list
    // in its payload, so it can be recognised as holding the record only through that list.
    const QString shift
        = enqueue(draft("BulkShiftAppointments",
                        "appointment",
                        nullptr,
                        R"({"appointment_ids":["a-local"],"shift_minutes":30,"reason":"r"})"));
    // Only the creation is under way. The shift stays queued and so still has a claim on the
    // record when the verdict arrives.
    setStatus(create, "pushing");

    SyncPushResult accepted = result(create, SyncPushStatus::accepted, "appointment", "a-server");
    accepted.idMap = {{QStringLiteral("a-local"), QStringLiteral("a-server"), "appointment"}};
    // The snapshot already carries the server's identifier. If the mapping came after the check
    // for waiting actions, the shift would still name a-local, a-server would look free, and this
    // goal would replace the desk's.
    Json copy = appointment("a-server");
    copy["session_goal"] = "server goal";
    accepted.serverSnapshot = Json{{"appointment", copy}};
    SyncPushBatchOutcome batch;
    batch.verdicts << accepted;
    await(outbox->applyPushBatch(batch));

    EXPECT_EQ(json::parse(row(shift)->payloadJson)["appointment_ids"], Json::array({"a-server"}));
    EXPECT_EQ(text("SELECT session_goal FROM appointments WHERE id = 'a-server'"),
              QStringLiteral("desk goal"));
    // An acceptance normally leaves the record clean. Here it must stay dirty, because the queued
    // shift and the desk's goal are still outstanding.
    EXPECT_EQ(text("SELECT sync_state FROM appointments WHERE id = 'a-server'"),
              QStringLiteral("dirty"));
    // The row was renamed, not copied: no second appointment may remain under the old identifier.
    EXPECT_EQ(count("SELECT COUNT(*) FROM appointments WHERE id = 'a-local'"), 0);
}

TEST_F(OutboxPushResultTest, AnAcceptedAppointmentReKeysItsHistoryAndTheWaitlist)
{
    // Names apt-local from each kind of row that can point at an appointment: the patient's next
    // appointment, the status history, the waitlist booking and the payment. The second
    // appointment, apt-next, is there to refer to the first.
    seed(Json{
        {"patients", Json::array({Json{{"id", "p-1"}, {"next_appointment_id", "apt-local"}}})},
        {"appointments", Json::array({appointment("apt-local"), appointment("apt-next")})},
        {"appointment_status_history",
         Json::array({Json{{"id", "sh-1"},
                           {"appointment_id", "apt-local"},
                           {"new_status", "SCHEDULED"},
                           {"changed_at", "2026-03-01T05:00:00Z"}}})},
        {"waitlist_entries",
         Json::array(
             {Json{{"id", "w-1"}, {"patient_id", "p-1"}, {"booked_appointment_id", "apt-local"}}})},
        {"payment_records",
         Json::array({Json{{"id", "pay-1"}, {"appointment_id", "apt-local"}}})}});
    // Set directly in SQL, this makes one appointment refer to another in the same table, so
    // re-keying must cover a table's references to itself as well as its key.
    sql(
        QStringLiteral("UPDATE appointments SET rescheduled_from_id = 'apt-local' "
                       "WHERE id = 'apt-next'"));
    const QString booking = enqueue(draft("CreateAppointment",
                                          "appointment",
                                          "apt-local",
                                          R"({"therapist_profile_id":"t","type":"IN_PERSON"})"));
    // The class name is needed: inside its own initializer, the plain name confirm would mean the
    // variable being declared, not the fixture's function.
    const QString confirm = enqueue(OutboxFixture::confirm("apt-local"));

    SyncPushResult accepted = result(booking, SyncPushStatus::accepted, "appointment");
    accepted.idMap = {{QStringLiteral("apt-local"), QStringLiteral("apt-server"), "appointment"}};
    apply(accepted);

    // This also covers the reference from apt-next, which has no check of its own below.
    EXPECT_EQ(columnsHolding("apt-local"), QStringList());
    EXPECT_EQ(row(confirm)->entityId, QStringLiteral("apt-server"));
    EXPECT_EQ(row(booking)->entityId, QStringLiteral("apt-server"));
    EXPECT_EQ(text("SELECT appointment_id FROM appointment_status_history"),
              QStringLiteral("apt-server"));
    EXPECT_EQ(text("SELECT booked_appointment_id FROM waitlist_entries"),
              QStringLiteral("apt-server"));
    EXPECT_EQ(text("SELECT appointment_id FROM local_payment_records"),
              QStringLiteral("apt-server"));
    EXPECT_EQ(text("SELECT next_appointment_id FROM patients"), QStringLiteral("apt-server"));
    EXPECT_EQ(text("SELECT sync_state FROM appointments WHERE id = 'apt-server'"),
              QStringLiteral("clean"));
}

TEST_F(OutboxPushResultTest, TheServerCopyAlreadyMirroredWinsOverTheLocalOne)
{
    // Both identifiers already have a row, so p-local can't simply be renamed to p-server. The
    // desk's row carries no change of its own here, so it goes, and the server's first name
    // remains.
    seed(Json{{"patients",
               Json::array({Json{{"id", "p-local"}, {"first_name", "local"}},
                            Json{{"id", "p-server"}, {"first_name", "server"}}})},
              {"appointments", Json::array({appointment("apt-1", "p-local")})}});
    const QString create = enqueue(draft("CreatePatient",
                                         "patient",
                                         "p-local",
                                         R"({"first_name":"x","last_name":"y","phone":"0912"})"));
    SyncPushResult accepted = result(create, SyncPushStatus::accepted, "patient");
    accepted.idMap = {{QStringLiteral("p-local"), QStringLiteral("p-server"), "patient"}};
    apply(accepted);
    EXPECT_EQ(count("SELECT COUNT(*) FROM patients"), 1);
    EXPECT_EQ(text("SELECT first_name FROM patients"), QStringLiteral("server"));
    // The appointment belonged to the row that was removed. It must now point at the surviving
    // patient and not at a missing one.
    EXPECT_EQ(text("SELECT patient_id FROM appointments"), QStringLiteral("p-server"));
}

// The desk's copy of a new patient holds a change not sent yet, and the mirror already holds the
// server's copy that the acceptance of its registration names (a pull brought it first). Whatever
// word the server accepted the registration with (a replay, its first verdict given again word
// for word, a verdict looked up after the answer was lost) and however many times it was sent,
// the desk's copy goes and the server's stands, with the unsent change carried onto it. Only a
// server copy that holds a change of the desk's own is another record, and nothing is merged.
struct MergeCase
{
    // Becomes part of the test's name. GoogleTest accepts letters, digits and underscores there
    // and requires each name to be unique.
    const char *name;
    SyncPushStatus status;
    // How often the registration was sent, at least 1. The value also sets the time between first
    // and last attempt: 1 gives the same moment, 2 gives one minute.
    int attempts;
    bool lookedUp;
    // Marks p-server as dirty before the verdict, which makes it a record the desk is working on
    // in its own right.
    bool serverCopyChanged;
    // The expected outcome: one patient under p-server, or two separate patients and no stored
    // mapping.
    bool merged;
};

// Adds parameters to the fixture through WithParamInterface. TestWithParam would bring in a second
// Test base class, since the fixture already has one.
class OutboxPushResultMergeTest :
    public OutboxPushResultTest,
    public ::testing::WithParamInterface<MergeCase>
{};

TEST_P(OutboxPushResultMergeTest, ADeskRowWithChangesIsMergedIntoTheCopyItsCreateWasAcceptedAs)
{
    const MergeCase c = GetParam();
    seed(Json{{"patients",
               Json::array({Json{{"id", "p-local"}, {"first_name", "local"}},
                            Json{{"id", "p-server"}, {"first_name", "server"}}})},
              {"appointments", Json::array({appointment("apt-1", "p-local")})}});
    // Gives the desk's row a third first name. With "local", "server" and "desk" all different,
    // the final value shows whether the unsent change was carried over.
    sql(QStringLiteral(
        "UPDATE patients SET sync_state = 'dirty', first_name = 'desk' WHERE id = 'p-local'"));
    if (c.serverCopyChanged)
        sql(QStringLiteral("UPDATE patients SET sync_state = 'dirty' WHERE id = 'p-server'"));
    const QString create
        = enqueue(draft("CreatePatient",
                        "patient",
                        "p-local",
                        R"({"first_name":"desk","last_name":"y","phone":"0912"})"));
    // The change made after the registration, with the name it replaced for its undo.
    EnqueueOptions undo;
    undo.revert = DeskRevert({RevertStep{QStringLiteral("patients"),
                                         QStringLiteral("p-local"),
                                         Json{{"id", "p-local"}, {"first_name", "local"}},
                                         false}});
    const QString edit
        = enqueue(draft("UpdatePatient", "patient", "p-local", R"({"first_name":"desk"})"), undo);
    // Writes the sending history straight into the row instead of sending the action. The merge
    // must not depend on it: one attempt and two lead to the same result.
    db::SyncOutboxCompanion sent;
    sent.attemptCount = qint64(c.attempts);
    sent.firstAttemptedAt = clock->now();
    sent.lastAttemptedAt = clock->now() + std::chrono::minutes(c.attempts - 1);
    setRow(create, sent);
    SyncPushResult verdict = result(create, c.status, "patient");
    verdict.idMap = {{QStringLiteral("p-local"), QStringLiteral("p-server"), "patient"}};
    verdict.lookedUp = c.lookedUp;
    apply(verdict);

    // Without a merge both patients stay, and the mapping isn't stored either. A stored mapping
    // would translate p-local to a record it was not merged into.
    EXPECT_EQ(count("SELECT COUNT(*) FROM patients"), c.merged ? 1 : 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_id_maps WHERE local_id = 'p-local'"),
              c.merged ? 1 : 0);
    // The identifier under which the desk's record should now be found. The name, the appointment
    // and the waiting edit must agree on it, in the merged and in the unmerged case.
    const QString owner = c.merged ? QStringLiteral("p-server") : QStringLiteral("p-local");
    EXPECT_EQ(text(QStringLiteral("SELECT first_name FROM patients WHERE id = '%1'").arg(owner)),
              QStringLiteral("desk"))
        << "the desk's unsent change stays on the record";
    EXPECT_EQ(text("SELECT patient_id FROM appointments"), owner);
    EXPECT_EQ(text(QStringLiteral("SELECT entity_id FROM sync_outbox WHERE client_action_id = "
                                  "'%1'")
                       .arg(edit)),
              owner);
    EXPECT_EQ(text(QStringLiteral("SELECT status FROM sync_outbox WHERE client_action_id = '%1'")
                       .arg(edit)),
              QStringLiteral("queued"))
        << "the change is still to be sent";
}

// The last case differs from the repeated first verdict only in the changed server copy, so that
// flag alone turns a merge into two separate records.
INSTANTIATE_TEST_SUITE_P(
    Verdicts,
    OutboxPushResultMergeTest,
    ::testing::Values(
        MergeCase{"AFreshAcceptance", SyncPushStatus::accepted, 1, false, false, true},
        MergeCase{
            "TheFirstVerdictGivenAgainToARepeat", SyncPushStatus::accepted, 2, false, false, true},
        MergeCase{"AnAdjustedAcceptance", SyncPushStatus::adjusted, 2, false, false, true},
        MergeCase{"AReplay", SyncPushStatus::duplicateReplay, 2, false, false, true},
        MergeCase{"AVerdictLookedUpAfterItsAnswerWasLost",
                  SyncPushStatus::accepted,
                  1,
                  true,
                  false,
                  true},
        MergeCase{"AServerCopyTheDeskIsChanging", SyncPushStatus::accepted, 2, false, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Fixes the list of columns that follow a patient's identifier. The comparison includes the order,
// so a new or moved declaration that refers to patients has to be added here in its place.
TEST_F(OutboxPushResultTest, ReferencesComeFromTheTableDeclarations)
{
    QStringList patient;
    for (const auto &r : IdMapRepository::referencesTo(QStringLiteral("patient"))) {
        patient << QString::fromLatin1(r.table->name.data(), r.table->name.size()) + u'.'
                       + QString::fromLatin1(r.column->sqlName.data(), r.column->sqlName.size());
    }
    EXPECT_EQ(patient,
              (QStringList{"patients.id",
                           "patient_calls.patient_id",
                           "waitlist_entries.patient_id",
                           "appointments.patient_id",
                           "local_payment_records.patient_id",
                           "receivable_summaries.patient_id",
                           "invoice_summaries.patient_id",
                           "local_files.patient_id"}));
    // A type without declared references gives an empty list and not an error.
    EXPECT_TRUE(IdMapRepository::referencesTo(QStringLiteral("holiday")).empty());
}

// The statements every verdict or batch runs on the tables that grow with each queued action or
// with the clinic: storing the verdict by its key, reading the outbox payloads a mapping may
// change (those that can still be sent, and the bulk shifts through their own index), and
// re-keying the rows that name it (one statement per column declared to name a record: the
// outbox's and conflicts' entity, and every reference to a patient, an appointment or any other
// record the desk creates). None may read its whole table.
TEST_F(OutboxPushResultTest, AVerdictFindsItsRowsThroughIndexes)
{
    QStringList statements{
        QStringLiteral("SELECT * FROM sync_outbox WHERE client_action_id = ?"),
        QStringLiteral("UPDATE sync_outbox SET status = ?, server_response_json = ? "
                       "WHERE client_action_id = ?"),
        QStringLiteral("SELECT server_id FROM sync_id_maps WHERE local_id = ? LIMIT 1"),
    };
    for (const QString &candidates : IdMapRepository::jsonCandidateStatements()) {
        // The conflicts hold one row per reported conflict; only the outbox keeps every action.
        if (candidates.contains(u"sync_outbox"))
            statements << candidates;
    }
    // Builds one re-key statement for each column declared to name a record, so a new reference
    // without a suitable index makes this test fail without being listed here.
    for (const db::TableInfo &table : db::allTables()) {
        for (const db::ColumnSpec &column : table.columns) {
            if (!column.refersTo.empty())
                statements << QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?")
                                  .arg(db::quoteIdentifier(table.name),
                                       db::quoteIdentifier(column.sqlName));
        }
    }
    // Ties the two sources together: what the repository re-keys for patients and appointments
    // must be among the statements gathered from the declarations. The update text has to be built
    // exactly as above, because contains compares whole strings.
    for (const char *entity : {"patient", "appointment"}) {
        for (const auto &r : IdMapRepository::referencesTo(QString::fromLatin1(entity))) {
            if (r.primaryKey)
                continue;  // found by the key
            const QString update = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?")
                                       .arg(db::quoteIdentifier(r.table->name),
                                            db::quoteIdentifier(r.column->sqlName));
            EXPECT_TRUE(statements.contains(update)) << update.toStdString();
        }
    }
    // Three statements are written out by hand. Anything beyond them had to be gathered, so this
    // fails if the registry or the repository yields nothing and the loop would check too little.
    ASSERT_GT(statements.size(), 3);
    for (const QString &statement : statements) {
        const QStringList plan = await(database->read([statement](sql::Connection &c) {
            QStringList lines;
            // EXPLAIN QUERY PLAN makes SQLite describe its approach without running the statement,
            // so the placeholders need no values and nothing is updated. Each step gives one line
            // of the plan, with the description in column 3, counted from 0.
            auto explained = c.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + statement);
            while (explained.step())
                lines << explained.text(3);
            return lines;
        }));
        SCOPED_TRACE(statement.toStdString() + " -> " + plan.join(u" | ").toStdString());
        // An empty plan would let the loop below pass without checking anything.
        ASSERT_FALSE(plan.isEmpty());
        // In SQLite's plans a line starting with SCAN visits a whole table or index, while SEARCH
        // goes to the matching rows. The sole SCAN accepted is the one that ends in the bulk shift
        // index.
        for (const QString &line : plan) {
            // The bulk shifts' partial index holds them alone: read whole, it reads only them.
            EXPECT_FALSE(line.startsWith(u"SCAN ")
                         && !line.endsWith(u"USING INDEX sync_outbox_bulk_shift_idx"))
                << "a whole table read per verdict";
        }
    }
}

TEST_F(OutboxPushResultTest, ASecondVerdictReopensTheConflictAndKeepsTheChosenResolution)
{
    seed(Json{{"appointments", Json::array({appointment("apt-1")})}});
    const QString id = enqueue(confirm("apt-1"));
    SyncPushResult conflict = result(id, SyncPushStatus::conflict, "appointment", "apt-1");
    conflict.conflict = conflictDraft();
    apply(conflict);
    EXPECT_EQ(text("SELECT status FROM sync_conflicts WHERE id = 'k-1'"), QStringLiteral("open"));
    // The draft carries neither the action nor the location, so both must be filled in when the
    // conflict is stored.
    EXPECT_EQ(text("SELECT client_action_id FROM sync_conflicts"), id);
    EXPECT_EQ(text("SELECT location_id FROM sync_conflicts"), QStringLiteral("location-1"));

    // Plays the part of a user who has settled the conflict, by writing the choice and the name
    // straight into the sole conflict row.
    sql(
        QStringLiteral("UPDATE sync_conflicts SET status = 'resolved', "
                       "selected_resolution_json = '{\"option\":\"keep_server\"}', "
                       "resolved_by_user_id = 'user-1', resolved_at = 5"));
    // Same conflict identifier, longer list of options. The verdict must update the existing row,
    // so the count stays at 1 and the new options replace the old ones.
    conflict.conflict = conflictDraft(R"(["keep_server","pick_new_time"])");
    apply(conflict);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_conflicts"), 1);
    EXPECT_EQ(text("SELECT status FROM sync_conflicts"), QStringLiteral("open"));
    EXPECT_EQ(text("SELECT resolution_options_json FROM sync_conflicts"),
              QStringLiteral(R"(["keep_server","pick_new_time"])"));
    // Reopening changes the status but not the earlier choice or who made it. Overwriting the
    // whole row with the new draft would lose both.
    EXPECT_EQ(text("SELECT selected_resolution_json FROM sync_conflicts"),
              QStringLiteral(R"({"option":"keep_server"})"));
    EXPECT_EQ(text("SELECT resolved_by_user_id FROM sync_conflicts"), QStringLiteral("user-1"));
}

TEST_F(OutboxPushResultTest, AConflictForAnUnknownActionWritesNothing)
{
    // No outbox row has this identifier. The verdict also carries a mapping, to show that the
    // failure leaves no part of it behind.
    SyncPushResult orphan = result(QStringLiteral("nobody"), SyncPushStatus::conflict, "patient");
    orphan.conflict = conflictDraft();
    orphan.idMap = {{QStringLiteral("p-local"), QStringLiteral("p-server"), "patient"}};
    EXPECT_THROW(apply(orphan), SyncResultError);
    // The error must leave both tables empty. A mapping kept from a verdict that failed would
    // redirect p-local although nothing was accepted.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_id_maps"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_conflicts"), 0);
}

TEST_F(OutboxPushResultTest, ARejectedBulkShiftMarksEveryShiftedAppointment)
{
    seed(Json{{"appointments", Json::array({appointment("apt-1"), appointment("apt-2")})}});
    // The action is enqueued for apt-1 alone and has no entity identifier, so the appointments to
    // mark must come from the payload.
    const QString id
        = enqueue(draft("BulkShiftAppointments",
                        "appointment",
                        nullptr,
                        R"({"appointment_ids":["apt-1"],"shift_minutes":30,"reason":"r"})"));
    // Stored payloads are read leniently: blanks and other values are skipped.
    setPayload(id, R"({"appointment_ids":[" apt-1 ","apt-2","",7],"shift_minutes":30})");
    apply(result(id, SyncPushStatus::rejectedValidation, "appointment"));
    // Of the four stored entries, " apt-1 " is trimmed and matches, apt-2 matches, and the empty
    // text and the number 7 are dropped, which leaves 2. Since apt-2 was added after enqueue, the
    // payload must be read when the verdict is applied.
    EXPECT_EQ(count("SELECT COUNT(*) FROM appointments WHERE sync_state = 'rejected' "
                    "AND last_error_message = '{\"status\":\"x\"}'"),
              2);
}

TEST_F(OutboxPushResultTest, AnAcceptedFileIsMarkedUploadedWithItsObjectKey)
{
    // The file starts as staged and without an object key, so both values checked at the end must
    // come from the verdict.
    sql(QStringLiteral(
        "INSERT INTO local_files (id, clinic_id, owner_user_id, file_kind, local_path, sha256, "
        "mime_type, size_bytes, created_at, upload_status) VALUES ('f-1', 'clinic-1', 'u', "
        "'attachment', 'staged/f-1.bin', 'abc', 'application/pdf', 1, 0, 'staged')"));
    const QString id = enqueue(draft("RegisterPatientFile",
                                     "file",
                                     "f-1",
                                     R"({"patient_id":"p-1","upload_ticket":"t-1",)"
                                     R"("file_name":"a.pdf","content_type":"application/pdf",)"
                                     R"("file_size_bytes":1,"category":"OTHER"})"));
    SyncPushResult accepted = result(id, SyncPushStatus::accepted, "file", "f-1");
    // The key sits inside the file object and is padded with blanks. It must be stored as obj/f-1,
    // without them.
    accepted.serverSnapshot = Json{{"file", Json{{"object_key", " obj/f-1 "}}}};
    apply(accepted);
    EXPECT_EQ(text("SELECT upload_status FROM local_files"), QStringLiteral("uploaded"));
    EXPECT_EQ(text("SELECT server_object_key FROM local_files"), QStringLiteral("obj/f-1"));
}

TEST(OutboxServerObjectKey, TakesTheFirstNonBlankKey)
{
    // A blank key is passed over, so " " followed by "b" gives b. A key at the top level wins over
    // one in the file object, which is why "a" beats "c". Within the file object, a null
    // server_object_key gives no key even though object_key holds "c", and a file that is a plain
    // text gives none either.
    const std::pair<Json, std::optional<QString>> cases[] = {
        {Json{{"server_object_key", " "}, {"object_key", "b"}}, QStringLiteral("b")},
        {Json{{"server_object_key", "a"}, {"file", Json{{"object_key", "c"}}}},
         QStringLiteral("a")},
        {Json{{"file", Json{{"server_object_key", nullptr}, {"object_key", "c"}}}}, std::nullopt},
        {Json{{"file", Json{{"object_key", "c"}}}}, QStringLiteral("c")},
        {Json{{"file", "c"}}, std::nullopt},
    };
    for (const auto &[snapshot, expected] : cases)
        EXPECT_EQ(OutboxRepository::serverObjectKey(snapshot), expected) << json::dump(snapshot);
}

}  // namespace
}  // namespace navira
