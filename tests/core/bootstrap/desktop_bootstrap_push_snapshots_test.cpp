/*
 * Checks how the server's answer to a pushed action is written back into the local tables. The
 * tests seed rows, mostly through the ordinary server mapper, set a local state such as pending by
 * plain SQL, call a static repository function and read single columns back. Snapshots of several
 * shapes are brought into one payload form and upserted, while an empty one only confirms the row
 * in place. Entity states, finished uploads and bulk shifts have functions of their own. These
 * work on the connection they are given, so undoing a failed bulk shift is up to the caller's
 * transaction.
 */
#include "core/bootstrap/desktop_bootstrap_repository.h"
#include "core/db/schema/schema_migrator.h"
#include "core/db/server_rows/server_row_mappers.h"
#include "core/db/tables/all_tables.h"
#include "core/db/typed/table_operations.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

using json::Json;

// Builds an appointment of 45 minutes, from 05:30 to 06:15. Without a revision the key is left out
// rather than set to null.
Json appointment(const char *id, const char *status, std::optional<qint64> revision = {})
{
    Json a{{"id", id},
           {"therapist_profile_id", "ther-1"},
           {"start_at", "2026-03-01T05:30:00Z"},
           {"end_at", "2026-03-01T06:15:00Z"},
           {"status", status}};
    if (revision)
        a["server_revision"] = *revision;
    return a;
}

// Googletest builds a new fixture object for each test, so each one gets its own in-memory
// database, migrated in SetUp before any row is seeded.
class PushSnapshotTest : public ::testing::Test
{
protected:
    void SetUp() override { db::migrateSchema(db); }

    // Writes server records the way a delta would, then optionally makes one row dirty.
    void seed(const Json &payload)
    {
        // Rows are seeded as of kSeeded, 600 seconds before kNow, so a timestamp equal to kNow can
        // only have been written by the call under test.
        db::ServerRowContext context;
        context.clinicId = QStringLiteral("clinic-1");
        context.locationId = QStringLiteral("loc-main");
        context.appliedAt = kSeeded;
        db::upsertServerReadModels(db, payload, context);
    }
    void setColumn(const char *table, const char *id, const char *column, const char *value)
    {
        // SQL cannot bind table and column names, so these two are put into the text, while the
        // value and the id are bound. Callers pass names that are literals in this file.
        db.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE id = ?")
                       .arg(QString::fromLatin1(table), QString::fromLatin1(column)),
                   QString::fromLatin1(value),
                   QString::fromLatin1(id));
    }
    // A missing row and a column holding NULL both come back as nullopt. To see whether a row
    // exists at all, read its id column, which is set in an existing row.
    std::optional<sql::Value> stored(const char *table, const char *id, const char *column)
    {
        const auto value
            = db.queryValue(QStringLiteral("SELECT %1 FROM %2 WHERE id = ?")
                                .arg(QString::fromLatin1(column), QString::fromLatin1(table)),
                            QString::fromLatin1(id));
        if (!value || value->isNull())
            return std::nullopt;
        return value;
    }
    // Keeps the nullopt of stored, so a test can expect NULL directly, and a missing row gives an
    // ordinary failed comparison instead of a bad access.
    std::optional<QString> text(const char *table, const char *id, const char *column)
    {
        const auto value = stored(table, id, column);
        return value ? std::optional<QString>(value->toText()) : std::nullopt;
    }
    // The time columns read through this hold whole seconds, so the tests divide toMillis() by
    // 1000 before comparing.
    std::optional<qint64> integer(const char *table, const char *id, const char *column)
    {
        const auto value = stored(table, id, column);
        return value ? std::optional<qint64>(value->toInt64()) : std::nullopt;
    }
    void applySnapshot(const char *entityId,
                       const char *entityType,
                       std::optional<qint64> revision,
                       const Json &snapshot)
    {
        // The write runs in a transaction of its own, so a throw from it would leave nothing half
        // applied. A null entityId is handed on as nullopt.
        db.transaction([&](sql::Connection &c) {
            DesktopBootstrapRepository::applyPushSnapshotIn(
                c,
                QStringLiteral("clinic-1"),
                entityId ? std::optional<QString>(QString::fromLatin1(entityId)) : std::nullopt,
                QString::fromLatin1(entityType),
                QStringLiteral("loc-main"),
                kNow,
                revision,
                snapshot);
        });
    }

    static constexpr Instant kSeeded = Instant::fromUnixSeconds(1'780'000'000);
    static constexpr Instant kNow = Instant::fromUnixSeconds(1'780'000'600);
    sql::Connection db{QString::fromLatin1(sql::Connection::kInMemory)};
};

// The three shapes of a snapshot: a single record, a collection, and the bare record itself.
struct SnapshotShapeCase
{
    const char *name;
    const char *entityType;
    const char *id;
    // Its outer keys decide the shape: an entity name holding an object, a collection name holding
    // a list, or the record's own fields.
    Json snapshot;
    const char *table;
    const char *column;
    const char *expected;
};

class PushSnapshotShapeTest :
    public PushSnapshotTest,
    public ::testing::WithParamInterface<SnapshotShapeCase>
{};

// A bootstrap leaves locally changed rows alone, but the answer to a push is the outcome of that
// very change, so it replaces the row and ends the pending state.
TEST_P(PushSnapshotShapeTest, OverwritesTheDirtyLocalRow)
{
    const SnapshotShapeCase &c = GetParam();
    seed(Json{{"appointments", Json::array({appointment("apt-1", "SCHEDULED")})},
              {"waitlist_entries",
               Json::array({Json{{"id", "w-1"}, {"patient_id", "p-1"}, {"notes", "old"}}})}});
    setColumn(c.table, c.id, "sync_state", "pending");

    applySnapshot(c.id, c.entityType, 9, c.snapshot);

    EXPECT_EQ(text(c.table, c.id, c.column), QString::fromUtf8(c.expected));
    EXPECT_EQ(text(c.table, c.id, "sync_state"), QStringLiteral("clean"));
    // The seeded rows had no revision, and the bare waitlist record carries none either, so in
    // that case the 9 can only come from the argument.
    EXPECT_EQ(integer(c.table, c.id, "server_revision"), 9);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes,
    PushSnapshotShapeTest,
    ::testing::Values(SnapshotShapeCase{"SingleRecord",
                                        "appointment",
                                        "apt-1",
                                        Json{{"appointment", appointment("apt-1", "CONFIRMED", 9)}},
                                        "appointments",
                                        "status",
                                        "CONFIRMED"},
                      SnapshotShapeCase{"Collection",
                                        "appointment",
                                        "apt-1",
                                        Json{{"appointments",
                                              Json::array({appointment("apt-1", "CANCELLED", 9)})}},
                                        "appointments",
                                        "status",
                                        "CANCELLED"},
                      // The bare record takes its identifier and revision from the result.
                      SnapshotShapeCase{"BareRecord",
                                        "waitlist_entry",
                                        "w-1",
                                        Json{{"patient_id", "p-1"}, {"notes", "new"}},
                                        "waitlist_entries",
                                        "notes",
                                        "new"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PushSnapshotTest, SingleRecordReplacesACollectionUnderTheSameKey)
{
    // Three forms of the same collection compete: the list with a, payment with b and
    // payment_record with c. One list under payment_records comes back and holds only c, so a
    // single record replaces what stood there instead of being added to it. The null patients
    // entry leaves no key behind.
    const Json payload = DesktopBootstrapRepository::pushSnapshotPayload(
        QStringLiteral("pay-1"),
        QStringLiteral("payment"),
        std::nullopt,
        Json{{"payment_records", Json::array({Json{{"id", "a"}}})},
             {"payment", Json{{"id", "b"}}},
             {"payment_record", Json{{"id", "c"}}},
             {"patients", nullptr}});
    EXPECT_EQ(payload, (Json{{"payment_records", Json::array({Json{{"id", "c"}}})}}));
    // A bare day_note is not turned into a payload, although an identifier and a revision are
    // given with it.
    EXPECT_TRUE(DesktopBootstrapRepository::pushSnapshotPayload(
                    QStringLiteral("n-1"), QStringLiteral("day_note"), 3, Json{{"body", "x"}})
                    .empty());
}

// With an empty object there is no record to upsert, so the local row is confirmed in place:
// state, error text, revision and local time are brought up to date.
TEST_F(PushSnapshotTest, AnEmptySnapshotMarksTheRecordCleanWithTheRevision)
{
    seed(Json{
        {"appointments", Json::array({appointment("apt-1", "SCHEDULED")})},
        {"day_notes", Json::array({Json{{"id", "n-1"}, {"note_date", "2026-03-01T00:00:00Z"}}})}});
    for (const char *table : {"appointments", "day_notes"}) {
        // The comparison goes through string_view because == on two const char pointers compares
        // addresses, not text.
        const char *id = std::string_view(table) == "appointments" ? "apt-1" : "n-1";
        setColumn(table, id, "sync_state", "failed");
        setColumn(table, id, "last_error_message", "earlier");
    }
    // Both rows are in state failed with an old error text at this point, and confirming them has
    // to clear the state and the text together.
    applySnapshot("apt-1", "appointment", 12, Json::object());
    applySnapshot("n-1", "day_note", 4, Json::object());
    // No table holds availability exceptions here: nothing is written, nothing fails.
    applySnapshot("ex-1", "availability_exception", 2, Json::object());

    EXPECT_EQ(text("appointments", "apt-1", "sync_state"), QStringLiteral("clean"));
    EXPECT_EQ(text("appointments", "apt-1", "last_error_message"), std::nullopt);
    EXPECT_EQ(integer("appointments", "apt-1", "server_revision"), 12);
    // kNow is 1780000600 in seconds; a value left over from seeding would be 1780000000.
    EXPECT_EQ(integer("appointments", "apt-1", "local_updated_at"), kNow.toMillis() / 1000);
    EXPECT_EQ(text("day_notes", "n-1", "sync_state"), QStringLiteral("clean"));
    EXPECT_EQ(integer("day_notes", "n-1", "server_revision"), 4);
}

TEST_F(PushSnapshotTest, ASettledPaymentTakesTheServerIdentifiersAndIsListedOnce)
{
    // The same payment stands here twice, once under the identifier given locally and once under
    // the server's, both with the amount 500.
    seed(Json{{"payment_records",
               Json::array({Json{{"id", "pay-local"}, {"amount", 500}},
                            Json{{"id", "pay-server"}, {"amount", 500}}})}});
    setColumn("local_payment_records", "pay-local", "sync_state", "pending");

    // The entity is pay-local but the snapshot's id is pay-server. The local row keeps its own id
    // and takes the server's id and transaction as references, so whatever points to pay-local
    // still finds it.
    applySnapshot("pay-local",
                  "payment",
                  21,
                  Json{{"id", "pay-server"}, {"transaction_id", "tx-1"}, {"amount", 999}});

    EXPECT_EQ(text("local_payment_records", "pay-local", "server_payment_request_id"),
              QStringLiteral("pay-server"));
    EXPECT_EQ(text("local_payment_records", "pay-local", "server_transaction_id"),
              QStringLiteral("tx-1"));
    EXPECT_EQ(text("local_payment_records", "pay-local", "sync_state"), QStringLiteral("clean"));
    EXPECT_EQ(integer("local_payment_records", "pay-local", "server_revision"), 21);
    // The snapshot says 999, yet 500 stays: settling takes over identifiers, state and revision,
    // not the amount.
    EXPECT_EQ(integer("local_payment_records", "pay-local", "amount"), 500);
    // The row under the server's identifier is gone, since otherwise one payment would be listed
    // twice.
    EXPECT_FALSE(text("local_payment_records", "pay-server", "id"));
}

// The counterpart to the settled payment: entity and snapshot share the id pay-1, so the record is
// upserted as usual. The amount goes from 500 to 700, and no separate server identifier is stored
// because the row's own id already matches it.
TEST_F(PushSnapshotTest, APaymentSnapshotUnderItsOwnIdentifierIsUpserted)
{
    seed(Json{{"payment_records", Json::array({Json{{"id", "pay-1"}, {"amount", 500}}})}});
    setColumn("local_payment_records", "pay-1", "sync_state", "pending");
    applySnapshot("pay-1", "payment", 3, Json{{"id", "pay-1"}, {"amount", 700}});
    EXPECT_EQ(integer("local_payment_records", "pay-1", "amount"), 700);
    EXPECT_EQ(text("local_payment_records", "pay-1", "server_payment_request_id"), std::nullopt);
    EXPECT_EQ(text("local_payment_records", "pay-1", "sync_state"), QStringLiteral("clean"));
}

// Ties an entity type to the table that must receive its state; the names need not resemble each
// other, as payment writes local_payment_records.
struct SyncStateCase
{
    const char *entityType;
    const char *table;
    const char *id;
    const char *state;
    // False for a table without a sync_state to compare; the loop then checks only the error
    // message.
    bool writesState;
};

// Walks six entity types through one database, then uses the same appointment and file again to
// check what later calls clear, keep and fill in.
TEST_F(PushSnapshotTest, EntitySyncStateWritesTheTableOfItsEntityType)
{
    seed(Json{{"appointments", Json::array({appointment("apt-1", "SCHEDULED")})},
              {"patients", Json::array({Json{{"id", "p-1"}, {"first_name", "x"}}})},
              {"waitlist_entries", Json::array({Json{{"id", "w-1"}, {"patient_id", "p-1"}}})},
              {"payment_records", Json::array({Json{{"id", "pay-1"}}})},
              {"receivable_summaries", Json::array({Json{{"id", "r-1"}}})}});
    sql::Connection &c = db;
    // The file row is not part of the seeded server payload, so it is inserted through the typed
    // table instead.
    db::LocalFilesCompanion file;
    file.id = QStringLiteral("f-1");
    file.clinicId = QStringLiteral("clinic-1");
    file.ownerUserId = QStringLiteral("u");
    file.fileKind = QStringLiteral("attachment");
    file.localPath = QStringLiteral("staged/f-1.bin");
    file.sha256 = QStringLiteral("abc");
    file.mimeType = QStringLiteral("application/pdf");
    file.sizeBytes = qint64(10);
    file.createdAt = kSeeded;
    file.uploadStatus = QStringLiteral("staged");
    db::insert<db::LocalFilesTable>(c, file);

    const SyncStateCase cases[] = {
        {"appointment", "appointments", "apt-1", "conflicted", true},
        {"patient", "patients", "p-1", "rejected", true},
        {"waitlist_entry", "waitlist_entries", "w-1", "failed", true},
        {"payment", "local_payment_records", "pay-1", "rejected", true},
        {"receivable_summary", "receivable_summaries", "r-1", "failed", true},
        {"file", "local_files", "f-1", "rejected", false},
    };
    for (const SyncStateCase &k : cases) {
        // Names the entity type in a failure message, since all six cases run through the same
        // expectations.
        SCOPED_TRACE(k.entityType);
        DesktopBootstrapRepository::markEntitySyncStateIn(db,
                                                          QString::fromLatin1(k.id),
                                                          QString::fromLatin1(k.entityType),
                                                          kNow,
                                                          QString::fromLatin1(k.state),
                                                          5,
                                                          QStringLiteral("overlap"));
        // Checked for the file too: marking it rejected leaves upload_status at staged, as seen
        // after the loop, but does store the message.
        EXPECT_EQ(text(k.table, k.id, "last_error_message"), QStringLiteral("overlap"));
        if (k.writesState) {
            EXPECT_EQ(text(k.table, k.id, "sync_state"), QString::fromLatin1(k.state));
            EXPECT_EQ(integer(k.table, k.id, "server_revision"), 5);
        }
    }
    // The conflict level follows the state: conflicted gives SERVER, and the later clean brings it
    // back to NONE.
    EXPECT_EQ(text("appointments", "apt-1", "local_conflict_level"), QStringLiteral("SERVER"));
    EXPECT_EQ(text("local_files", "f-1", "upload_status"), QStringLiteral("staged"));

    // A later state without a message or revision clears the message and keeps the revision.
    DesktopBootstrapRepository::markEntitySyncStateIn(
        db, QStringLiteral("apt-1"), QStringLiteral("appointment"), kNow, QStringLiteral("clean"));
    EXPECT_EQ(text("appointments", "apt-1", "local_conflict_level"), QStringLiteral("NONE"));
    EXPECT_EQ(text("appointments", "apt-1", "last_error_message"), std::nullopt);
    EXPECT_EQ(integer("appointments", "apt-1", "server_revision"), 5);

    // An upload can be recorded without an object key. The status becomes uploaded and the overlap
    // message from the loop is cleared, while the key stays NULL.
    DesktopBootstrapRepository::markLocalFileUploadedIn(db, QStringLiteral("f-1"), std::nullopt);
    EXPECT_EQ(text("local_files", "f-1", "upload_status"), QStringLiteral("uploaded"));
    EXPECT_EQ(text("local_files", "f-1", "server_object_key"), std::nullopt);
    EXPECT_EQ(text("local_files", "f-1", "last_error_message"), std::nullopt);
    DesktopBootstrapRepository::markLocalFileUploadedIn(
        db, QStringLiteral("f-1"), QStringLiteral("obj/f-1"));
    // A second call on a file already marked uploaded is accepted and fills in the key.
    EXPECT_EQ(text("local_files", "f-1", "server_object_key"), QStringLiteral("obj/f-1"));
}

TEST_F(PushSnapshotTest, BulkShiftOutcomeMovesOnlyAppliedAppointmentsOfTheAction)
{
    // Five appointments with equal times, so later differences come from the outcome: apt-1 is
    // moved, apt-2 skipped, apt-3 applied with a blank time, apt-4 is not in the action and apt-5
    // belongs to another clinic.
    seed(Json{{"appointments",
               Json::array({appointment("apt-1", "SCHEDULED"),
                            appointment("apt-2", "SCHEDULED"),
                            appointment("apt-3", "SCHEDULED"),
                            appointment("apt-4", "SCHEDULED"),
                            appointment("apt-5", "SCHEDULED")})}});
    for (const char *id : {"apt-1", "apt-2", "apt-3", "apt-4", "apt-5"})
        setColumn("appointments", id, "sync_state", "pending");
    // apt-5 is the action's, but a row of another clinic carries its identifier.
    setColumn("appointments", "apt-5", "clinic_id", "clinic-2");
    // Builds an applied entry that would move its appointment to 07:00 if neither the action's id
    // list nor the clinic held it back.
    const auto foreign = [](const char *id) {
        return Json{{"appointment_id", id},
                    {"status", "applied"},
                    {"proposed_start_at", "2026-03-01T07:00:00Z"}};
    };

    // An entry takes effect if its status is applied, its id is in the list passed and its row
    // belongs to the clinic passed. The plain string among the entries is passed over without an
    // error.
    DesktopBootstrapRepository::applyBulkShiftOutcomeIn(
        db,
        kNow,
        Json{{"appointments",
              Json::array({Json{{"appointment_id", "apt-1"},
                                {"status", "applied"},
                                {"proposed_start_at", "2026-03-01T07:00:00Z"},
                                {"proposed_end_at", "2026-03-01T07:45:00Z"}},
                           Json{{"appointment_id", "apt-2"}, {"status", "skipped"}},
                           Json{{"appointment_id", "apt-3"},
                                {"status", "applied"},
                                {"proposed_start_at", "  "}},
                           "not an object",
                           foreign("apt-4"),
                           foreign("apt-5")})}},
        {QStringLiteral("apt-1"),
         QStringLiteral("apt-2"),
         QStringLiteral("apt-3"),
         QStringLiteral("apt-5")},
        QStringLiteral("clinic-1"));

    // The start moves from 05:30 to 07:00 and the end from 06:15 to 07:45, both taken from the
    // proposed values.
    EXPECT_EQ(integer("appointments", "apt-1", "start_at"),
              Instant::parseIso(u"2026-03-01T07:00:00Z")->toMillis() / 1000);
    EXPECT_EQ(integer("appointments", "apt-1", "end_at"),
              Instant::parseIso(u"2026-03-01T07:45:00Z")->toMillis() / 1000);
    EXPECT_EQ(text("appointments", "apt-1", "sync_state"), QStringLiteral("clean"));
    // Skipped is no confirmation, so the row must stay pending.
    EXPECT_EQ(text("appointments", "apt-2", "sync_state"), QStringLiteral("pending"));
    // A blank proposed time counts as none given: apt-3 is confirmed as clean but keeps its start
    // of 05:30.
    EXPECT_EQ(text("appointments", "apt-3", "sync_state"), QStringLiteral("clean"));
    EXPECT_EQ(integer("appointments", "apt-3", "start_at"),
              Instant::parseIso(u"2026-03-01T05:30:00Z")->toMillis() / 1000);
    // apt-4 is held back by the id list and apt-5 by the clinic, although its id is in the list;
    // both stay pending at 05:30.
    for (const char *id : {"apt-4", "apt-5"}) {
        EXPECT_EQ(text("appointments", id, "sync_state"), QStringLiteral("pending")) << id;
        EXPECT_EQ(integer("appointments", id, "start_at"),
                  Instant::parseIso(u"2026-03-01T05:30:00Z")->toMillis() / 1000)
            << id;
    }
}

TEST_F(PushSnapshotTest, AMistypedBulkShiftOutcomeRollsBackEveryMove)
{
    seed(Json{{"appointments", Json::array({appointment("apt-1", "SCHEDULED")})}});
    setColumn("appointments", "apt-1", "sync_state", "pending");
    // The first entry is valid for apt-1, the second has a number as its id and throws. The
    // exception has to leave the lambda, because that is what makes the transaction roll back.
    EXPECT_THROW(db.transaction([&](sql::Connection &c) {
        DesktopBootstrapRepository::applyBulkShiftOutcomeIn(
            c,
            kNow,
            Json{{"appointments",
                  Json::array({Json{{"appointment_id", "apt-1"}, {"status", "applied"}},
                               Json{{"appointment_id", 7}, {"status", "applied"}}})}},
            {QStringLiteral("apt-1")},
            QStringLiteral("clinic-1"));
    }),
                 json::JsonError);
    // Still pending, so nothing of the valid first entry was kept; a half-applied outcome must not
    // pass for a confirmed one.
    EXPECT_EQ(text("appointments", "apt-1", "sync_state"), QStringLiteral("pending"));
}

}  // namespace
}  // namespace navira
