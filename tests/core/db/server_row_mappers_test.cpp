/*
 * Runs the code that turns server JSON payloads into rows of the local database, and checks the
 * stored rows column by column. A payload is an object of record lists; upsertServerReadModels
 * passes it through a fixed sequence of table steps, and typed selects read back what landed. The
 * fixtures share one in-memory connection per test, so several writes within a test build on each
 * other, and many cases depend on what an earlier write left behind. The checks cover fallbacks
 * and defaults, protection of unsynced local rows, deletion, unreadable values, and the order of
 * the steps.
 */
#include "core/db/server_rows/server_row_mappers.h"
#include "core/db/reference_cache_repository.h"
#include "core/db/schema/schema_migrator.h"
#include "core/db/tables/all_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/l10n/persian_search_normalizer.h"
#include "foundation/sql/connection.h"

#include <gtest/gtest.h>

#include <optional>

namespace navira::db {
namespace {

using json::Json;

// Dereferences the parse result without a check, so the text must be a valid ISO stamp. Fit for
// literals written in a test, not for values under test.
Instant serverRowInstant(const char *text)
{
    return *Instant::parseIso(QString::fromLatin1(text));
}

// A migrated mirror in memory, and the call context of the demo clinic's main location.
class ServerRowMappersTest : public ::testing::Test
{
protected:
    // The test framework builds a new fixture for each test, so each one starts from an empty,
    // fully migrated schema and can reuse ids such as "apt-1".
    void SetUp() override { migrateSchema(db); }

    // The clinic and location here are the fallback values a mapper may use. Payloads that name a
    // location send "loc-west", so a stored "loc-main" shows that the value came from the context
    // and not from the record.
    ServerRowContext context(bool force = false) const
    {
        ServerRowContext c;
        c.clinicId = QStringLiteral("clinic-1");
        c.locationId = QStringLiteral("loc-main");
        c.appliedAt = kApplied;
        c.force = force;
        return c;
    }
    // Opens no transaction of its own, so a throw halfway through may leave earlier steps written.
    // A test that needs all or nothing wraps the call itself.
    void apply(const Json &payload, bool force = false)
    {
        upsertServerReadModels(db, payload, context(force));
    }
    // Gives an empty optional when no row has the id, so callers assert on the result before
    // reading fields from it.
    template<class D>
    std::optional<typename D::Row> row(const char *id)
    {
        return selectOne<D>(db, Where<D>::eq(D::id, QString::fromLatin1(id)));
    }
    // Loads the rows and counts them in memory, which is fine for the handful a test writes.
    template<class D>
    qint64 count()
    {
        return qint64(select<D>(db).size());
    }
    // Puts a row into a sync state directly, without a local edit. The table name is spliced into
    // the statement because SQL can't bind identifiers, while the state and id are bound. An
    // UPDATE that matches nothing is silent, so the row must have been written first.
    void setSyncState(const char *table, const char *id, const char *state)
    {
        db.execute(QStringLiteral("UPDATE %1 SET sync_state = ? WHERE id = ?")
                       .arg(QString::fromLatin1(table)),
                   QString::fromLatin1(state),
                   QString::fromLatin1(id));
    }

    // Returns a new object on each call, so a test may erase or change keys freely. Some values
    // are deliberately awkward: amount_paid is text, is_paid is "T", and the location differs from
    // the context's. The length of 45 agrees with the times, 05:30 to 06:15.
    static Json demoAppointment()
    {
        return Json{{"id", "apt-1"},
                    {"location_id", "loc-west"},
                    {"therapist_profile_id", "ther-1"},
                    {"patient_id", "pat-1"},
                    {"time_slot_id", "slot-1"},
                    {"start_at", "2026-03-01T05:30:00Z"},
                    {"end_at", "2026-03-01T06:15:00Z"},
                    {"type", "IN_PERSON"},
                    {"status", "CONFIRMED"},
                    {"is_evaluation", false},
                    {"session_length_min", 45},
                    {"base_price", 1200000},
                    {"final_amount", 1200000},
                    {"amount_paid", "600000"},
                    {"is_paid", "T"},
                    {"confirmed_at", "2026-02-28T08:30:00Z"},
                    {"patient_display_name", "سارا احمدی"},
                    {"patient_phone", "09121234567"},
                    {"patient_file_number", "P-1001"},
                    {"patient_is_minor", true},
                    {"guardian_summary", Json::array({Json{{"name", "مادر"}}})},
                    {"therapist_display_name", "دکتر رضایی"},
                    {"resource_summary", Json::array({Json{{"id", "room-2"}}})},
                    {"created_by_user_id", "user-recep"},
                    {"server_revision", 7},
                    {"updated_at", "2026-02-28T09:00:00Z"}};
    }

    // Falls in May 2026, later than the February and March stamps in the payloads, so a column
    // filled from the time of applying can't be mistaken for one filled from the record.
    static constexpr Instant kApplied = Instant::fromUnixSeconds(1'780'000'000);
    sql::Connection db{QString::fromLatin1(sql::Connection::kInMemory)};
};

// Covers the plain case of a complete record for a row that doesn't exist yet. The sync state
// becomes "clean" and the local creation time is the context's applied time, neither of which the
// record carries.
TEST_F(ServerRowMappersTest, DemoAppointmentBecomesACleanRow)
{
    apply(Json{{"appointments", Json::array({demoAppointment()})}});
    const auto a = row<AppointmentsTable>("apt-1");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->clinicId, QStringLiteral("clinic-1"));
    // The record's own location wins over the context's "loc-main".
    EXPECT_EQ(a->locationId, QStringLiteral("loc-west"));
    EXPECT_EQ(a->serverRevision, 7);
    EXPECT_EQ(a->serverUpdatedAt, serverRowInstant("2026-02-28T09:00:00Z"));
    EXPECT_EQ(a->syncState, QStringLiteral("clean"));
    EXPECT_EQ(a->localCreatedAt, kApplied);
    EXPECT_EQ(a->startAt, serverRowInstant("2026-03-01T05:30:00Z"));
    EXPECT_EQ(a->status, QStringLiteral("CONFIRMED"));
    EXPECT_EQ(a->sessionLengthMin, 45);
    EXPECT_EQ(a->basePrice, 1200000);
    // The amount was sent as the text "600000" and the paid flag as "T"; both are read into their
    // typed columns.
    EXPECT_EQ(a->amountPaid, 600000);
    EXPECT_TRUE(a->isPaid);
    EXPECT_EQ(a->notes, std::nullopt);
    EXPECT_EQ(a->patientIsMinor, true);
    // Nested JSON is stored as compact text, so the comparison is on the exact string, with no
    // spaces after colons or commas.
    EXPECT_EQ(a->guardianSummaryJson, QStringLiteral(R"([{"name":"مادر"}])"));
    EXPECT_EQ(a->appointmentCreatedByUserId, QStringLiteral("user-recep"));
    EXPECT_EQ(a->localConflictLevel, QStringLiteral("NONE"));
    // The search text joins patient name, phone, file number and therapist name with single
    // spaces, in this order, and then normalizes the whole. Changing the order or the parts
    // changes the stored string and fails here.
    EXPECT_EQ(a->searchText,
              PersianSearchNormalizer::normalizeWithDigitVariants(
                  QStringLiteral("سارا احمدی 09121234567 P-1001 دکتر رضایی")));
}

// The mapper has three sources for a missing value: the stored row, a value derived from the other
// fields, and a fixed default. Which one applies differs by column, so the same appointment is
// sent twice and then a nearly empty one under a new id.
TEST_F(ServerRowMappersTest, AppointmentFallsBackToTheStoredRowThenToDefaults)
{
    Json first = demoAppointment();
    first["notes"] = "یادداشت";
    apply(Json{{"appointments", Json::array({first})}});

    Json second = demoAppointment();
    // These keys are absent from the second record, not null. All but notes and session_length_min
    // are then expected to come from the row written first.
    for (const char *key : {"patient_display_name",
                            "patient_phone",
                            "notes",
                            "server_revision",
                            "created_by_user_id",
                            "session_length_min",
                            "guardian_summary"})
        second.erase(key);
    // Moves the end so that a length worked out from the times differs from the stored 45, which
    // shows which of the two is used.
    second["end_at"] = "2026-03-01T06:20:30Z";
    apply(Json{{"appointments", Json::array({second})}});
    const auto a = row<AppointmentsTable>("apt-1");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->patientDisplayName, QStringLiteral("سارا احمدی"));
    EXPECT_EQ(a->patientPhone, QStringLiteral("09121234567"));
    EXPECT_EQ(a->serverRevision, 7);
    EXPECT_EQ(a->appointmentCreatedByUserId, QStringLiteral("user-recep"));
    EXPECT_EQ(a->guardianSummaryJson, QStringLiteral(R"([{"name":"مادر"}])"));
    // Notes don't fall back: a record without the key clears the stored text, unlike the name and
    // phone above.
    EXPECT_EQ(a->notes, std::nullopt);
    // From 05:30:00 to 06:20:30 is 50 minutes and 30 seconds, and the part minute is dropped. The
    // stored 45 is not reused once the record omits the length.
    EXPECT_EQ(a->sessionLengthMin, 50);

    // A new row without a creator takes the acting user.
    ServerRowContext call = context();
    call.actorUserId = QStringLiteral("user-actor");
    Json bare{
        {"id", "apt-2"}, {"start_at", "2026-03-02T05:30:00Z"}, {"end_at", "2026-03-02T06:00:00Z"}};
    // Calls the single mapper directly because apply() builds its own context, which has no acting
    // user set.
    upsertServerAppointments(db, Json{{"appointments", Json::array({bare})}}, call);
    const auto b = row<AppointmentsTable>("apt-2");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->appointmentCreatedByUserId, QStringLiteral("user-actor"));
    EXPECT_EQ(b->type, QStringLiteral("IN_PERSON"));
    EXPECT_EQ(b->status, QStringLiteral("SCHEDULED"));
    // A missing therapist is stored as an empty string, not as null, so code that looks for
    // unassigned appointments must test for emptiness.
    EXPECT_EQ(b->therapistProfileId, QString());
    EXPECT_EQ(b->locationId, QStringLiteral("loc-main"));
    EXPECT_EQ(b->resourceSummaryJson, QStringLiteral("[]"));
}

// A record that lacks something required is dropped quietly and its neighbours are still written.
// This differs from a field of the wrong JSON type, which can throw and fail the whole call.
TEST_F(ServerRowMappersTest, RecordsMissingRequiredFieldsAreSkippedAndOthersWritten)
{
    Json noEnd = demoAppointment();
    noEnd.erase("end_at");
    noEnd["id"] = "apt-no-end";
    Json badStart = demoAppointment();
    badStart["id"] = "apt-bad-start";
    badStart["start_at"] = "not a date";
    // Mixes a missing end, an unparsable start and two entries that aren't objects with one good
    // appointment. The invoice has no due date, the call targets a lead and so yields no patient,
    // and the waitlist value is an object where a list is expected. Only the good appointment may
    // land.
    apply(Json{{"appointments", Json::array({noEnd, badStart, demoAppointment(), 5, "x"})},
               {"invoice_summaries",
                Json::array({Json{{"id", "inv-1"}, {"invoice_date", "2026-03-01T00:00:00Z"}}})},
               {"patient_calls",
                Json::array({Json{{"id", "call-1"},
                                  {"outcome", "ANSWERED"},
                                  {"called_at", "2026-03-01T07:00:00Z"},
                                  {"target_type", "LEAD"},
                                  {"target_id", "lead-1"}}})},
               {"waitlist_entries", Json{{"id", "not-a-list"}}}});
    EXPECT_EQ(count<AppointmentsTable>(), 1);
    EXPECT_TRUE(row<AppointmentsTable>("apt-1"));
    EXPECT_EQ(count<InvoiceSummariesTable>(), 0);
    EXPECT_EQ(count<PatientCallsTable>(), 0);
    EXPECT_EQ(count<WaitlistEntriesTable>(), 0);
}

// One small record per table under the overwrite rule, and a text column it sets.
struct ServerRuleCase
{
    // The payload key and the SQL table are kept apart because they can differ: "payments" is
    // stored in local_payment_records.
    const char *collection;
    const char *table;
    // Holds only what the mapper needs to accept the record. The id is "r-1" in every case, which
    // stored() relies on.
    Json record;
    // Serves both as the JSON key to write and as the column to read back, so it must be spelled
    // the same in both and hold text.
    const char *key;
};

// Lists nine of the thirteen tables. A table added here needs both a sync_state and a
// server_deleted_at column, since the tests below address them by name. Files are left to a test
// of their own, because their protection depends on the upload status.
std::vector<ServerRuleCase> serverRuleCases()
{
    return {
        {"patients", "patients", Json{{"id", "r-1"}}, "first_name"},
        {"patient_calls",
         "patient_calls",
         Json{{"id", "r-1"},
              {"patient_id", "p"},
              {"outcome", "A"},
              {"called_at", "2026-03-01T07:00:00Z"}},
         "note"},
        {"day_notes",
         "day_notes",
         Json{{"id", "r-1"}, {"note_date", "2026-03-01T00:00:00Z"}},
         "body"},
        {"appointments",
         "appointments",
         Json{{"id", "r-1"},
              {"start_at", "2026-03-01T05:30:00Z"},
              {"end_at", "2026-03-01T06:00:00Z"}},
         "status"},
        {"receivable_summaries", "receivable_summaries", Json{{"id", "r-1"}}, "status"},
        {"invoice_summaries",
         "invoice_summaries",
         Json{{"id", "r-1"},
              {"invoice_date", "2026-03-01T00:00:00Z"},
              {"due_date", "2026-03-08T00:00:00Z"}},
         "status"},
        {"payments", "local_payment_records", Json{{"id", "r-1"}}, "note"},
        {"waitlist_entries", "waitlist_entries", Json{{"id", "r-1"}, {"patient_id", "p"}}, "notes"},
        {"availability_exceptions",
         "availability_exceptions",
         Json{{"id", "r-1"},
              {"therapist_profile_id", "t"},
              {"exception_date", "2026-03-01T00:00:00Z"}},
         "reason"},
    };
}

class ServerRowRuleTest : public ServerRowMappersTest
{
protected:
    // Reads one column of the case's row as text. A null column and a query that gives no value
    // both come back as "<null>", so the result can't tell a missing row from an empty column.
    QString stored(const ServerRuleCase &c, const char *column)
    {
        const auto value
            = db.queryValue(QStringLiteral("SELECT %1 FROM %2 WHERE id = 'r-1'")
                                .arg(QString::fromLatin1(column), QString::fromLatin1(c.table)));
        return value && !value->isNull() ? value->toText() : QStringLiteral("<null>");
    }
    // Works on a copy of the record, so the case can be written again with another value and
    // otherwise the same fields.
    void write(const ServerRuleCase &c, const char *value, bool force)
    {
        Json record = c.record;
        record[c.key] = value;
        apply(Json{{c.collection, Json::array({record})}}, force);
    }
};

// Each of the six states marks local work the server hasn't settled, and an ordinary server write
// must leave such a row untouched.
TEST_F(ServerRowRuleTest, UnsyncedLocalRowsAreKeptUnlessTheWriteIsForced)
{
    for (const ServerRuleCase &c : serverRuleCases()) {
        SCOPED_TRACE(c.table);
        write(c, "first", false);
        // One initial write is enough for all six rounds: as long as each refused write changes
        // nothing, "first" is still there for the next state. If one round let "second" through,
        // the later rounds would fail as well.
        for (const char *state :
             {"dirty", "pending", "pushing", "conflicted", "rejected", "failed"}) {
            setSyncState(c.table, "r-1", state);
            write(c, "second", false);
            EXPECT_EQ(stored(c, c.key), QStringLiteral("first")) << state;
            // The state must survive too. Resetting it to "clean" while keeping the text would
            // lose track of the unsent change.
            EXPECT_EQ(stored(c, "sync_state"), QString::fromLatin1(state));
        }
        // The row is still "failed" from the last round, so this write has a real block to
        // override. Forcing replaces the text and also marks the row clean.
        write(c, "forced", true);
        EXPECT_EQ(stored(c, c.key), QStringLiteral("forced"));
        EXPECT_EQ(stored(c, "sync_state"), QStringLiteral("clean"));
    }
}

// "deleted" is not a protecting state: an ordinary write goes through and brings the row back.
TEST_F(ServerRowRuleTest, ATombstonedRowSentAgainAsLiveBecomesVisible)
{
    for (const ServerRuleCase &c : serverRuleCases()) {
        SCOPED_TRACE(c.table);
        write(c, "first", false);
        // Sets both marks of a tombstone by hand, the state and the deletion time, so that the
        // next write has two things to undo.
        db.execute(QStringLiteral("UPDATE %1 SET sync_state = 'deleted', server_deleted_at = 1 "
                                  "WHERE id = 'r-1'")
                       .arg(QString::fromLatin1(c.table)));
        write(c, "again", false);
        EXPECT_EQ(stored(c, c.key), QStringLiteral("again"));
        EXPECT_EQ(stored(c, "sync_state"), QStringLiteral("clean"));
        // Receivable and invoice records never carry a deletion time of their own.
        const bool keepsDeletion = QByteArray(c.table) == "receivable_summaries"
                                   || QByteArray(c.table) == "invoice_summaries";
        // For the other seven tables a record without a deletion time clears the stored one. In
        // these two the 1 remains even though the state is clean again, so the deletion time alone
        // doesn't tell whether such a row is live.
        EXPECT_EQ(stored(c, "server_deleted_at"),
                  keepsDeletion ? QStringLiteral("1") : QStringLiteral("<null>"));
    }
}

// This is the question behind the overwrite rule, asked directly. An id with no row may be
// written, and so may a clean row.
TEST_F(ServerRowMappersTest, CanApplyServerUpsertAnswersFromTheStoredState)
{
    EXPECT_TRUE(canApplyServerUpsert(db, "patients", QStringLiteral("none"), false));
    apply(Json{{"patients", Json::array({Json{{"id", "p-1"}}})}});
    EXPECT_TRUE(canApplyServerUpsert(db, "patients", QStringLiteral("p-1"), false));
    // An unknown state blocks the write, so the rule names the states that allow overwriting
    // rather than those that forbid it. A new state therefore protects its rows by default.
    setSyncState("patients", "p-1", "whatever");
    EXPECT_FALSE(canApplyServerUpsert(db, "patients", QStringLiteral("p-1"), false));
    EXPECT_TRUE(canApplyServerUpsert(db, "patients", QStringLiteral("p-1"), true));
    // Only declared tables with a sync state are ever named in the lookup.
    EXPECT_THROW(
        canApplyServerUpsert(db, "patients; DROP TABLE patients", QStringLiteral("p"), false),
        TypedTableError);
    // This table exists but is guarded by its upload status, so asking about it here is an error
    // and not a plain yes or no.
    EXPECT_THROW(canApplyServerUpsert(db, "local_files", QStringLiteral("p"), false),
                 TypedTableError);
}

// Separates the two kinds of bad input: a missing required field skips the record, while a value
// of the wrong type throws. The throw alone undoes nothing; the surrounding transaction does.
TEST_F(ServerRowMappersTest, AMalformedRecordFailsTheCallAndTheTransactionKeepsNothing)
{
    // The fault sits late on purpose. Patients and calls are earlier steps and "w-1" comes before
    // "w-2", whose notes are the number 12, so several writes have already happened when the error
    // is raised.
    const Json payload{{"patients", Json::array({Json{{"id", "p-1"}, {"first_name", "سارا"}}})},
                       {"patient_calls",
                        Json::array({Json{{"id", "c-1"},
                                          {"patient_id", "p-1"},
                                          {"outcome", "ANSWERED"},
                                          {"called_at", "2026-03-01T07:00:00Z"}}})},
                       {"waitlist_entries",
                        Json::array({Json{{"id", "w-1"}, {"patient_id", "p-1"}},
                                     Json{{"id", "w-2"}, {"patient_id", "p-1"}, {"notes", 12}}})}};
    EXPECT_THROW(
        db.transaction([&](sql::Connection &c) { upsertServerReadModels(c, payload, context()); }),
        json::JsonError);
    // All three counts must be zero, including the tables whose own records were well formed.
    EXPECT_EQ(count<PatientsTable>(), 0);
    EXPECT_EQ(count<PatientCallsTable>(), 0);
    EXPECT_EQ(count<WaitlistEntriesTable>(), 0);

    // A numeric id is a type error and throws; it is not treated like a missing id.
    EXPECT_THROW(apply(Json{{"holiday_occurrences",
                             Json::array({Json{{"id", 7}, {"date", "2026-03-01"}}})}}),
                 json::JsonError);
}

// Patients are written twice under one id: first sparsely to show the defaults, then with other
// fields to show that values left out are not carried over from the stored row.
TEST_F(ServerRowMappersTest, PatientDefaultsAndSearchText)
{
    apply(Json{{"patients",
                Json::array({Json{{"id", "p-1"},
                                  {"first_name", "سارا"},
                                  {"last_name", ""},
                                  {"phone", "09121234567"}}})}});
    auto p = row<PatientsTable>("p-1");
    ASSERT_TRUE(p);
    // The empty last name is left out of the join, so no trailing space remains. The file number
    // and user id below fall back to the patient's id.
    EXPECT_EQ(p->displayName, QStringLiteral("سارا"));
    EXPECT_EQ(p->fileNumber, QStringLiteral("p-1"));
    EXPECT_EQ(p->userId, QStringLiteral("p-1"));
    EXPECT_EQ(p->status, QStringLiteral("ACTIVE"));
    EXPECT_FALSE(p->isMinor);
    EXPECT_EQ(p->guardianSummaryJson, QStringLiteral("[]"));
    EXPECT_EQ(p->openFlagsJson, QStringLiteral("[]"));
    EXPECT_EQ(p->clinicId, QStringLiteral("clinic-1"));
    // The search text is built after the defaults are filled in, which is why it ends with "p-1"
    // although no file number was sent.
    EXPECT_EQ(p->searchText,
              PersianSearchNormalizer::normalizeWithDigitVariants(
                  QStringLiteral("سارا 09121234567 p-1")));

    apply(Json{{"patients",
                Json::array({Json{{"id", "p-1"},
                                  {"clinic_id", "other"},
                                  {"first_name", "سارا"},
                                  {"last_name", "احمدی"},
                                  {"guardians", Json::array({"g"})},
                                  {"balance_due", 1500.5}}})}});
    p = row<PatientsTable>("p-1");
    EXPECT_EQ(p->displayName, QStringLiteral("سارا احمدی"));
    // The second record has no phone, so the stored one is cleared. Appointments behave the other
    // way and keep the patient's phone.
    EXPECT_EQ(p->phone, std::nullopt);
    // The record says "other", but the clinic is taken from the context, so a payload can't move a
    // patient to another clinic.
    EXPECT_EQ(p->clinicId, QStringLiteral("clinic-1"));
    EXPECT_EQ(p->guardianSummaryJson, QStringLiteral(R"(["g"])"));
    // A fractional amount is rounded, not cut: 1500.5 becomes 1501.
    EXPECT_EQ(p->balanceDue, 1501);
    // Rebuilt from the new values, so the old phone number no longer matches a search.
    EXPECT_EQ(
        p->searchText,
        PersianSearchNormalizer::normalizeWithDigitVariants(QStringLiteral("سارا احمدی p-1")));
}

// The record has no patient_id, but a target of type PATIENT supplies it. A target of another type
// doesn't, and the call is then skipped. The list is also accepted under the key "call_logs".
TEST_F(ServerRowMappersTest, PatientCallsTakeTheirPatientFromAPatientTarget)
{
    apply(Json{{"call_logs",
                Json::array({Json{{"id", "c-1"},
                                  {"target_type", "PATIENT"},
                                  {"target_id", "p-9"},
                                  {"outcome", "NO_ANSWER"},
                                  {"called_at", "2026-03-01T07:00:00Z"},
                                  {"logged_by", "user-a"},
                                  {"logged_by_user_id", "user-b"},
                                  {"duration_sec", "45"},
                                  {"server_deleted_at", nullptr}}})}});
    const auto call = row<PatientCallsTable>("c-1");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->patientId, QStringLiteral("p-9"));
    // When both keys are present, logged_by wins over logged_by_user_id.
    EXPECT_EQ(call->loggedByUserId, QStringLiteral("user-a"));
    EXPECT_EQ(call->durationSec, 45);
    EXPECT_EQ(call->locationId, QStringLiteral("loc-main"));
}

// The server names a note's author by clinic member, while the row holds a user. The only link
// between the two is the stored connection, so just the connection's own member can be resolved.
TEST_F(ServerRowMappersTest, DayNotesAttributeTheConnectionsOwnMemberAndReadMetadata)
{
    ClinicConnection connection;
    connection.id = QStringLiteral("device-1");
    connection.clinicId = QStringLiteral("clinic-1");
    connection.clinicName = QStringLiteral("کلینیک");
    connection.locationId = QStringLiteral("loc-main");
    connection.locationName = QStringLiteral("مرکزی");
    connection.userId = QStringLiteral("user-recep");
    connection.clinicMemberId = QStringLiteral("member-recep");
    connection.role = QStringLiteral("RECEPTION");
    connection.permissionsJson = QStringLiteral("[]");
    connection.mobilePolicyJson = QStringLiteral("{}");
    connection.connectedAt = kApplied;
    connection.isActive = true;
    // Must come before the notes are applied, since the author is looked up while each note is
    // written.
    insert<ClinicConnectionsTable>(db, connection);

    // The first note's own "done" is the unreadable "maybe", so the flag comes from the metadata.
    // The second uses the other accepted key names, day_note_id and date, and an empty visibility,
    // which counts as not given.
    const Json notes = Json::array({
        Json{{"id", "n-own"},
             {"note_date", "2026-03-01T00:00:00Z"},
             {"title", "یادآوری صبح"},
             {"author_member_id", "member-recep"},
             {"metadata", Json{{"visibility", "PRIVATE"}, {"done", true}}},
             {"done", "maybe"}},
        Json{{"day_note_id", "n-other"},
             {"date", "2026-03-01T00:00:00Z"},
             {"author_member_id", "member-other"},
             {"metadata", Json{{"visibility", ""}}}},
    });
    apply(Json{{"day_notes", notes}});
    auto own = row<DayNotesTable>("n-own");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->authorUserId, QStringLiteral("user-recep"));
    EXPECT_EQ(own->visibility, QStringLiteral("PRIVATE"));
    EXPECT_TRUE(own->done);
    EXPECT_EQ(own->body, QString());
    // The metadata text keeps the keys in the order they were sent, not sorted.
    EXPECT_EQ(own->metadataJson, QStringLiteral(R"({"visibility":"PRIVATE","done":true})"));
    const auto other = row<DayNotesTable>("n-other");
    ASSERT_TRUE(other);
    // An unknown member leaves the user null instead of crediting the note to the connected user.
    EXPECT_EQ(other->authorUserId, std::nullopt);
    EXPECT_EQ(other->visibility, QStringLiteral("LOCATION"));
    EXPECT_FALSE(other->done);

    // Without the key the stored author stays.
    apply(Json{{"day_notes", Json::array({Json{{"id", "n-own"}, {"note_date", "2026-03-01"}}})}});
    own = row<DayNotesTable>("n-own");
    EXPECT_EQ(own->authorUserId, QStringLiteral("user-recep"));
    // The author is kept when its key is missing, but the metadata isn't: it falls back to an
    // empty object.
    EXPECT_EQ(own->metadataJson, QStringLiteral("{}"));
}

TEST_F(ServerRowMappersTest, ADayNotesPlainDateIsMidnightOfTheClinicsZone)
{
    // Without the clinic's record the zone is Tehran's; with it, the clinic's own. A stamp with
    // its zone is taken as it is.
    struct Case
    {
        // The clinic's record as JSON, or null to leave the cache untouched for that case.
        const char *zoneRecord;
        const char *noteDate;
        const char *stored;
    };
    // Midnight in Tehran is 3:30 ahead of UTC, so 1 March begins at 20:30 on 28 February. New York
    // changes its clocks at 2 a.m. on 8 March 2026: midnight that day is still five hours behind
    // UTC, and midnight on the 9th is four. A fixed offset would get one of the two wrong.
    const Case cases[] = {
        {nullptr, "2026-03-01", "2026-02-28T20:30:00Z"},
        {R"({"timezone":"America/New_York"})", "2026-03-08", "2026-03-08T05:00:00Z"},
        {R"({"timezone":"America/New_York"})", "2026-03-09", "2026-03-09T04:00:00Z"},
        {R"({"timezone":"America/New_York"})", "2026-03-09T10:00:00Z", "2026-03-09T10:00:00Z"},
    };
    // All cases share one database, and a cached clinic record stays for the rounds after it. The
    // case without a record therefore has to come first.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.noteDate);
        if (c.zoneRecord)
            ReferenceCacheRepository::upsertIn(db,
                                               QStringLiteral("clinic"),
                                               QStringLiteral("clinic-1"),
                                               QStringLiteral("loc-main"),
                                               QString::fromLatin1(c.zoneRecord),
                                               kApplied);
        // Reuses one id, so each round overwrites the clean row of the round before, and the check
        // sees only the latest date.
        apply(Json{{"day_notes", Json::array({Json{{"id", "n-1"}, {"note_date", c.noteDate}}})}});
        const auto note = row<DayNotesTable>("n-1");
        ASSERT_TRUE(note);
        EXPECT_EQ(note->noteDate, *Instant::parseIso(QString::fromLatin1(c.stored)));
    }
}

// The tables here don't share one way of reading times and flags, so a common helper for all of
// them would change stored values.
TEST_F(ServerRowMappersTest, SchedulingTablesReadTimesTheirOwnWay)
{
    apply(Json{{"availability_exceptions",
                Json::array({Json{{"id", "ex-1"},
                                  {"therapist_profile_id", "ther-3"},
                                  {"exception_date", "2026-03-04T00:00:00Z"},
                                  {"full_day_off", "true"},
                                  {"start_time", "09:30:00"},
                                  {"end_time", "9:05"},
                                  {"location_id", "loc-west"}},
                             Json{{"id", "ex-2"},
                                  {"therapist_profile_id", "ther-3"},
                                  {"exception_date", "2026-03-05T00:00:00Z"},
                                  {"full_day_off", true}}})},
               {"holiday_occurrences",
                Json::array({Json{
                    {"id", "h-1"}, {"date", "2026-03-06T00:00:00Z"}, {"start_time", "09:30:00"}}})},
               {"appointment_status_history",
                Json::array({Json{{"id", "sh-1"},
                                  {"appointment_id", "apt-1"},
                                  {"new_status", "CONFIRMED"},
                                  {"changed_at", "2026-02-28T08:30:00Z"},
                                  {"old_status", "SCHEDULED"}},
                             Json{{"id", "sh-2"},
                                  {"appointment_id", "apt-1"},
                                  {"changed_at", "2026-02-28T08:30:00Z"}}})}});
    const auto ex = row<AvailabilityExceptionsTable>("ex-1");
    ASSERT_TRUE(ex);
    // The text "true" is not accepted as a flag here and reads as false; only the JSON boolean in
    // "ex-2" sets it. The paid flag of an appointment is more lenient and takes "T".
    EXPECT_FALSE(ex->fullDayOff);
    // Seconds are cut from "09:30:00", while "9:05" is kept as sent, without a leading zero.
    EXPECT_EQ(ex->startTime, QStringLiteral("09:30"));
    EXPECT_EQ(ex->endTime, QStringLiteral("9:05"));
    // The location sent with the exception is not stored, neither the record's nor the context's.
    EXPECT_EQ(ex->locationId, std::nullopt);
    EXPECT_TRUE(row<AvailabilityExceptionsTable>("ex-2")->fullDayOff);
    const auto h = row<HolidayOccurrencesTable>("h-1");
    ASSERT_TRUE(h);
    // Holidays keep the time as sent, seconds included, unlike the exceptions above.
    EXPECT_EQ(h->startTime, QStringLiteral("09:30:00"));
    EXPECT_EQ(h->kind, QStringLiteral("official"));
    EXPECT_EQ(h->scope, QStringLiteral("OFFICIAL"));
    // Stays true although a start time was sent, because the record doesn't carry the flag itself.
    EXPECT_TRUE(h->fullDay);
    EXPECT_EQ(h->locationId, std::nullopt);
    // Null means the server didn't say, which is kept apart from false.
    EXPECT_EQ(h->isPublicHoliday, std::nullopt);
    // The second history record has no new status and is skipped.
    EXPECT_EQ(count<AppointmentStatusHistoryTable>(), 1);
    EXPECT_EQ(row<AppointmentStatusHistoryTable>("sh-1")->localUpdatedAt, kApplied);
}

// Waitlist entries are merged: a missing key leaves the column alone, and an explicit null resets
// it. The three writes to "w-1" build on each other, so their order matters.
TEST_F(ServerRowMappersTest, WaitlistEntriesWriteOnlyTheKeysTheyCarry)
{
    apply(Json{{"waitlist_entries",
                Json::array({Json{{"id", "w-1"},
                                  {"patient_id", "p-1"},
                                  {"notes", "عصرها"},
                                  {"priority", "HIGH"},
                                  {"preferred_time_start", "16:00:00"},
                                  {"preferred_weekdays", Json::array({1, 3})}}})}});
    // Carries only the required fields, so the values checked below must all come from the first
    // write.
    apply(Json{{"waitlist_entries", Json::array({Json{{"id", "w-1"}, {"patient_id", "p-1"}}})}});
    auto w = row<WaitlistEntriesTable>("w-1");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->notes, QStringLiteral("عصرها"));
    EXPECT_EQ(w->priority, QStringLiteral("HIGH"));
    EXPECT_EQ(w->preferredTimeStart, QStringLiteral("16:00"));
    EXPECT_EQ(w->preferredWeekdaysJson, QStringLiteral("[1,3]"));

    apply(Json{
        {"waitlist_entries",
         Json::array({Json{
             {"id", "w-1"}, {"patient_id", "p-1"}, {"notes", nullptr}, {"priority", nullptr}}})}});
    w = row<WaitlistEntriesTable>("w-1");
    EXPECT_EQ(w->notes, std::nullopt);
    // Null puts the priority back to its default, while the notes, which have none, become null.
    EXPECT_EQ(w->priority, QStringLiteral("NORMAL"));
}

// Deleting an entry also removes its contact attempts. The entries step runs before the attempts
// step, so attempts sent in the same payload are written after that removal and remain.
TEST_F(ServerRowMappersTest, ADeletedWaitlistEntryTakesItsContactAttemptsExceptThoseResent)
{
    const auto attempt = [](const char *id) {
        return Json{{"id", id},
                    {"waitlist_entry_id", "w-1"},
                    {"outcome", "NO_ANSWER"},
                    {"attempted_at", "2026-03-01T07:00:00Z"}};
    };
    const Json entry{{"id", "w-1"}, {"patient_id", "p-1"}};
    apply(Json{{"waitlist_entries", Json::array({entry})},
               {"waitlist_contact_attempts", Json::array({attempt("a-1"), attempt("a-2")})}});
    ASSERT_EQ(count<WaitlistContactAttemptsTable>(), 2);
    EXPECT_EQ(row<WaitlistContactAttemptsTable>("a-1")->channel, QStringLiteral("PHONE"));

    // A deletion time that can't be parsed doesn't count as a deletion, so both attempts must
    // still be there.
    Json unparsable = entry;
    unparsable["server_deleted_at"] = "soon";
    apply(Json{{"waitlist_entries", Json::array({unparsable})}});
    EXPECT_EQ(count<WaitlistContactAttemptsTable>(), 2);

    Json deleted = entry;
    deleted["server_deleted_at"] = "2026-03-02T07:00:00Z";
    // Only "a-2" is sent again, so "a-1" goes with the entry.
    apply(Json{{"waitlist_entries", Json::array({deleted})},
               {"waitlist_contact_attempts", Json::array({attempt("a-2")})}});
    EXPECT_FALSE(row<WaitlistContactAttemptsTable>("a-1"));
    EXPECT_TRUE(row<WaitlistContactAttemptsTable>("a-2"));
    // The entry itself isn't removed from the table; it stays as a row that carries its deletion
    // time.
    EXPECT_EQ(row<WaitlistEntriesTable>("w-1")->serverDeletedAt,
              serverRowInstant("2026-03-02T07:00:00Z"));
}

// Sends nearly empty records to show which money columns have defaults, then fuller ones to show
// how amounts and locations are read.
TEST_F(ServerRowMappersTest, MoneyRecordsTakeAmountsAsSentAndTheirDefaults)
{
    apply(Json{
        {"payment_records",
         Json::array({Json{{"id", "pay-1"}},
                      Json{{"id", "pay-2"},
                           {"amount", "1500"},
                           {"location_id", "loc-west"},
                           {"allocation", Json::array({Json{{"appointment_id", "apt-1"}}})}},
                      Json{{"id", "pay-3"}, {"amount", 1500.5}}})},
        {"invoice_summaries",
         Json::array({Json{{"id", "inv-1"},
                           {"invoice_number", "INV-14040101"},
                           {"patient_id", "p-1"},
                           {"invoice_date", "2026-03-01T00:00:00Z"},
                           {"due_date", "2026-03-08T00:00:00Z"},
                           {"total_amount", 1200000}}})},
        {"receivable_summaries", Json::array({Json{{"id", "rec-1"}, {"open_balance", 600000}}})}});
    const auto bare = row<LocalPaymentRecordsTable>("pay-1");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->amount, 0);
    EXPECT_EQ(bare->creditAmount, 0);
    EXPECT_EQ(bare->kind, QStringLiteral("RECEIPT"));
    EXPECT_EQ(bare->currency, QStringLiteral("IRT"));
    EXPECT_EQ(bare->method, QStringLiteral("CASH"));
    // Without a time in the record, the payment counts as received when the payload was applied.
    EXPECT_EQ(bare->receivedAt, kApplied);
    EXPECT_EQ(bare->patientId, QString());
    EXPECT_EQ(bare->allocationJson, QStringLiteral("[]"));
    const auto west = row<LocalPaymentRecordsTable>("pay-2");
    EXPECT_EQ(west->amount, 1500);
    // There are two location columns: one takes the record's value, and the other falls back to
    // the context because the record has no value for it.
    EXPECT_EQ(west->locationId, QStringLiteral("loc-west"));
    EXPECT_EQ(west->paymentLocationId, QStringLiteral("loc-main"));
    EXPECT_EQ(west->allocationJson, QStringLiteral(R"([{"appointment_id":"apt-1"}])"));
    EXPECT_EQ(row<LocalPaymentRecordsTable>("pay-3")->amount, 1501);

    const auto invoice = row<InvoiceSummariesTable>("inv-1");
    ASSERT_TRUE(invoice);
    EXPECT_EQ(invoice->status, QStringLiteral("OPEN"));
    EXPECT_EQ(invoice->totalAmount, 1200000);
    EXPECT_EQ(invoice->receivableAccountId, QString());
    // The parts are the invoice number and the patient id. Empty fields add no stray spaces.
    EXPECT_EQ(
        invoice->searchText,
        PersianSearchNormalizer::normalizeWithDigitVariants(QStringLiteral("INV-14040101 p-1")));
    const auto receivable = row<ReceivableSummariesTable>("rec-1");
    ASSERT_TRUE(receivable);
    EXPECT_EQ(receivable->payerType, QStringLiteral("SELF"));
    EXPECT_EQ(receivable->openBalance, 600000);
    EXPECT_EQ(receivable->status, QStringLiteral("CURRENT"));
}

// An amount beyond the limit in either direction is stored as zero instead of failing the call,
// and a credit must lie between zero and its amount. Each field is judged by itself, so a bad
// credit doesn't spoil a good amount.
TEST_F(ServerRowMappersTest, AmountsOutsideASaneRangeAndCreditOutsideTheAmountAreUnreadable)
{
    struct Case
    {
        const char *id;
        Json amount;
        Json credit;
        qint64 storedAmount;
        qint64 storedCredit;
    };
    // The limit of 10^15 is itself accepted. 5*10^18 still fits in a signed 64-bit integer, whose
    // maximum is about 9.22*10^18, so it takes an explicit range check to reject it; 1e300
    // wouldn't fit at all. For credit, 500000 of 500000 is allowed, but 5000 of 1000 becomes 0 and
    // the amount stays 1000.
    const Case cases[] = {
        {"pay-ok", 500'000, 200'000, 500'000, 200'000},
        {"pay-whole-credit", 500'000, 500'000, 500'000, 500'000},
        {"pay-limit", 1'000'000'000'000'000, 0, 1'000'000'000'000'000, 0},
        {"pay-huge", 5'000'000'000'000'000'000, 0, 0, 0},
        {"pay-huge-negative", -5'000'000'000'000'000'000, 0, 0, 0},
        {"pay-huge-text", "5000000000000000000", 0, 0, 0},
        {"pay-huge-real", 1e300, 0, 0, 0},
        {"pay-credit-above", 1'000, 5'000, 1'000, 0},
        {"pay-credit-negative", 1'000, -1, 1'000, 0},
        {"pay-credit-huge", 1'000, 5'000'000'000'000'000'000, 1'000, 0},
    };
    // All cases travel in one payload, which also shows that an unreadable amount doesn't stop the
    // records after it.
    Json payments = Json::array();
    for (const Case &c : cases)
        payments.push_back(Json{{"id", c.id}, {"amount", c.amount}, {"credit_amount", c.credit}});
    apply(Json{{"payment_records", payments},
               {"receivable_summaries",
                Json::array({Json{{"id", "rec-huge"},
                                  {"open_balance", 5'000'000'000'000'000'000},
                                  {"overdue_balance", -2'000'000'000'000'000}}})},
               {"invoice_summaries",
                Json::array({Json{{"id", "inv-huge"},
                                  {"invoice_date", "2026-03-01T00:00:00Z"},
                                  {"due_date", "2026-03-08T00:00:00Z"},
                                  {"total_amount", 9'000'000'000'000'000'000},
                                  {"paid_amount", 10},
                                  {"balance_due", "-9000000000000000000"}}})}});
    for (const Case &c : cases) {
        const auto stored = row<LocalPaymentRecordsTable>(c.id);
        ASSERT_TRUE(stored) << c.id;
        EXPECT_EQ(stored->amount, c.storedAmount) << c.id;
        EXPECT_EQ(stored->creditAmount, c.storedCredit) << c.id;
    }
    const auto receivable = row<ReceivableSummariesTable>("rec-huge");
    EXPECT_EQ(receivable->openBalance, 0);
    EXPECT_EQ(receivable->overdueBalance, 0);
    const auto invoice = row<InvoiceSummariesTable>("inv-huge");
    EXPECT_EQ(invoice->totalAmount, 0);
    // The paid amount survives between two unreadable neighbours, so the columns are not reset
    // together.
    EXPECT_EQ(invoice->paidAmount, 10);
    EXPECT_EQ(invoice->balanceDue, 0);
}

// A file row may stand for a document that exists only on this machine, so the upload status, not
// a sync state, decides whether the server may overwrite it. The path always stays a local matter.
TEST_F(ServerRowMappersTest, FilesKeepTheDesksUnsentCopyAndNeverTakeAPathFromTheServer)
{
    // Stands for a file waiting to be uploaded. Its path is the only link to the content, so
    // losing the path would lose the document.
    LocalFile staged;
    staged.id = QStringLiteral("f-1");
    staged.clinicId = QStringLiteral("clinic-1");
    staged.ownerUserId = QStringLiteral("user-recep");
    staged.fileKind = QStringLiteral("attachment");
    staged.localPath = QStringLiteral("staged/f-1.bin");
    staged.sha256 = QStringLiteral("abc");
    staged.mimeType = QStringLiteral("application/pdf");
    staged.sizeBytes = 10;
    staged.createdAt = kApplied;
    staged.uploadStatus = QStringLiteral("staged");
    staged.patientId = QStringLiteral("p-1");
    staged.category = QStringLiteral("REFERRAL");
    staged.fileName = QStringLiteral("نامه.pdf");
    insert<LocalFilesTable>(db, staged);

    // Sends a path and an upload status that the mapper must not adopt, together with an object
    // key that it should.
    const Json hostile{{"id", "f-1"},
                       {"local_path", "/home/user/.ssh/id_rsa"},
                       {"upload_status", "local"},
                       {"server_object_key", "obj/f-1"},
                       {"mime_type", "application/pdf"}};
    apply(Json{{"files", Json::array({hostile})}});
    // The ordinary write is refused as a whole, so path and status are both as they were staged.
    EXPECT_EQ(row<LocalFilesTable>("f-1")->localPath, QStringLiteral("staged/f-1.bin"));
    EXPECT_EQ(row<LocalFilesTable>("f-1")->uploadStatus, QStringLiteral("staged"));

    apply(Json{{"files", Json::array({hostile})}}, true);
    auto f = row<LocalFilesTable>("f-1");
    // Forcing clears the local path but still doesn't take the one sent. Likewise the sent status
    // "local" is stored as "uploaded".
    EXPECT_EQ(f->localPath, QString());
    EXPECT_EQ(f->uploadStatus, QStringLiteral("uploaded"));
    EXPECT_EQ(f->serverObjectKey, QStringLiteral("obj/f-1"));
    // Patient, file name and category weren't in the record and come from the stored row, even
    // when the write is forced.
    EXPECT_EQ(f->patientId, QStringLiteral("p-1"));
    EXPECT_EQ(f->fileName, QStringLiteral("نامه.pdf"));
    EXPECT_EQ(f->category, QStringLiteral("REFERRAL"));

    // A server file without a status counts as uploaded, so later server updates still land.
    apply(Json{{"local_files", Json::array({Json{{"id", "f-2"}}})}});
    apply(Json{{"local_files", Json::array({Json{{"id", "f-2"}, {"size_bytes", "2048"}}})}});
    f = row<LocalFilesTable>("f-2");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->uploadStatus, QStringLiteral("uploaded"));
    EXPECT_EQ(f->localPath, QString());
    // The size arrives only in the second write, so finding it proves that the first one left a
    // status that doesn't block updates.
    EXPECT_EQ(f->sizeBytes, 2048);
    EXPECT_EQ(f->mimeType, QStringLiteral("application/octet-stream"));
    EXPECT_EQ(f->category, QStringLiteral("OTHER"));
}

// The order is part of the behaviour, not a matter of style: deleting a waitlist entry clears its
// attempts, so entries have to run before attempts. A new or moved step must be reflected in the
// list below.
TEST_F(ServerRowMappersTest, TheThirteenMappersRunInTheirFixedOrder)
{
    std::vector<std::string_view> tables;
    for (const ServerReadModelStep &step : serverReadModelSteps())
        tables.push_back(step.table);
    const std::vector<std::string_view> expected{"patients",
                                                 "patient_calls",
                                                 "waitlist_entries",
                                                 "waitlist_contact_attempts",
                                                 "availability_exceptions",
                                                 "appointment_status_history",
                                                 "day_notes",
                                                 "holiday_occurrences",
                                                 "appointments",
                                                 "receivable_summaries",
                                                 "invoice_summaries",
                                                 "local_payment_records",
                                                 "local_files"};
    EXPECT_EQ(tables, expected);

    // A payload of appointments alone runs every step and writes only appointments.
    apply(Json{{"appointments", Json::array({demoAppointment()})},
               {"bookable_slots", Json::array()}});
    EXPECT_EQ(count<AppointmentsTable>(), 1);
    EXPECT_EQ(count<PatientsTable>(), 0);
    // An empty object and a payload that isn't an object at all are both accepted and change
    // nothing, so the appointment count stays at one.
    apply(Json::object());
    apply(Json::array());
    EXPECT_EQ(count<AppointmentsTable>(), 1);
}

}  // namespace
}  // namespace navira::db
