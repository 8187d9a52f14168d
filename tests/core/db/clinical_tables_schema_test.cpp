/*
 * Pins the local tables for patients, calendar, waitlist and appointments to a hand-written list,
 * then writes and reads rows in an in-memory database. The list is compared with the CREATE TABLE
 * text and the required fields that the table registry yields, so a column change has to be made
 * in both places. Compile-time assertions tie record types to the same columns. The round-trip
 * tests first create the registered tables, then write companions, whose fields may stay unset,
 * and read back rows in which the defaults have been filled in.
 */
#include "core/db/table_registry.h"
#include "core/db/tables/appointment_tables.h"
#include "core/db/tables/calendar_tables.h"
#include "core/db/tables/patient_tables.h"
#include "core/db/tables/waitlist_tables.h"
#include "core/db/typed/table_operations.h"
#include "expected_columns.h"
#include "foundation/sql/connection.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace navira::db;

// A string_view carries its own length and need not end in a null character, so the size is passed
// along with the pointer.
QString clinicalNameOf(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The column definitions that most tables below share. They come before a table's own columns, and
// that position counts, because the generated SQL is compared as text.
const QStringList &kClinicalEnvelope = navira::testing::expectedSyncEnvelopeDefinitions();

// What one table must look like, written out by hand so that it does not depend on the column
// specifications it is compared with.
struct ClinicalTableCase
{
    // The SQL name, used both to look the table up in the registry and to build the expected
    // statement.
    const char *table;
    QStringList definitions;  // every column, in declaration order
    // Names of the fields a caller must supply, in column order: the columns that are NOT NULL and
    // have no DEFAULT. In day_notes, body is listed, but visibility is not, because it defaults to
    // 'LOCATION'.
    QStringList requiredFields;
};

// When a column is added, its definition goes in at its declared position, and its field name
// joins requiredFields only if it is NOT NULL without a default. Three tables do not use the
// shared envelope and spell out each column, id included: waitlist_contact_attempts,
// appointment_status_history and appointment_series_drafts.
const std::vector<ClinicalTableCase> &clinicalCases()
{
    // Built on the first call, which comes from a running test, so kClinicalEnvelope is already
    // set up by then. Booleans are INTEGER columns with a CHECK for 0 or 1. On a nullable one such
    // as is_public_holiday, NULL still passes, because an SQL CHECK fails only when its result is
    // false.
    static const std::vector<ClinicalTableCase> cases = {
        {"patients",
         kClinicalEnvelope
             + QStringList{R"("user_id" TEXT NOT NULL)",
                           R"("first_name" TEXT NOT NULL)",
                           R"("last_name" TEXT NOT NULL)",
                           R"("display_name" TEXT NOT NULL)",
                           R"("phone" TEXT NULL)",
                           R"("email" TEXT NULL)",
                           R"("city" TEXT NULL)",
                           R"("file_number" TEXT NOT NULL)",
                           R"("status" TEXT NOT NULL)",
                           R"("primary_therapist_profile_id" TEXT NULL)",
                           R"("primary_therapist_name" TEXT NULL)",
                           R"("referral_source" TEXT NULL)",
                           R"("source_id" TEXT NULL)",
                           R"("source_label_fa" TEXT NULL)",
                           R"("referral_note" TEXT NULL)",
                           R"("is_minor" INTEGER NOT NULL CHECK ("is_minor" IN (0, 1)))",
                           R"("child_birth_date" INTEGER NULL)",
                           R"("guardian_summary_json" TEXT NOT NULL)",
                           R"("balance_due" INTEGER NULL)",
                           R"("last_appointment_id" TEXT NULL)",
                           R"("last_appointment_at" INTEGER NULL)",
                           R"("next_appointment_id" TEXT NULL)",
                           R"("next_appointment_at" INTEGER NULL)",
                           R"("last_call_at" INTEGER NULL)",
                           R"("open_flags_json" TEXT NOT NULL)",
                           R"("search_text" TEXT NOT NULL)",
                           R"("notes_preview" TEXT NULL)",
                           R"("server_created_at" INTEGER NULL)"},
         {"id",
          "clinicId",
          "localCreatedAt",
          "localUpdatedAt",
          "userId",
          "firstName",
          "lastName",
          "displayName",
          "fileNumber",
          "status",
          "isMinor",
          "guardianSummaryJson",
          "openFlagsJson",
          "searchText"}},
        {"patient_calls",
         kClinicalEnvelope
             + QStringList{R"("patient_id" TEXT NOT NULL)",
                           R"("outcome" TEXT NOT NULL)",
                           R"("note" TEXT NULL)",
                           R"("duration_sec" INTEGER NULL)",
                           R"("called_at" INTEGER NOT NULL)",
                           R"("follow_up_at" INTEGER NULL)",
                           R"("follow_up_note" TEXT NULL)",
                           R"("logged_by_user_id" TEXT NOT NULL)",
                           R"("logged_by_name" TEXT NULL)",
                           R"("server_created_at" INTEGER NULL)"},
         {"id",
          "clinicId",
          "localCreatedAt",
          "localUpdatedAt",
          "patientId",
          "outcome",
          "calledAt",
          "loggedByUserId"}},
        {"day_notes",
         kClinicalEnvelope
             + QStringList{R"("note_date" INTEGER NOT NULL)",
                           R"("author_user_id" TEXT NULL)",
                           R"("title" TEXT NULL)",
                           R"("body" TEXT NOT NULL)",
                           R"("resource_refs_json" TEXT NOT NULL DEFAULT '[]')",
                           R"("metadata_json" TEXT NOT NULL DEFAULT '{}')",
                           R"("visibility" TEXT NOT NULL DEFAULT 'LOCATION')",
                           R"("done" INTEGER NOT NULL DEFAULT 0 CHECK ("done" IN (0, 1)))",
                           R"("archived_at" INTEGER NULL)"},
         {"id", "clinicId", "localCreatedAt", "localUpdatedAt", "noteDate", "body"}},
        {"holiday_occurrences",
         kClinicalEnvelope
             + QStringList{R"("date" INTEGER NOT NULL)",
                           R"("name_fa" TEXT NOT NULL)",
                           R"("kind" TEXT NOT NULL)",
                           R"("scope" TEXT NOT NULL)",
                           R"("full_day" INTEGER NOT NULL DEFAULT 1 CHECK ("full_day" IN (0, 1)))",
                           R"("start_time" TEXT NULL)",
                           R"("end_time" TEXT NULL)",
                           R"("starts_at" INTEGER NULL)",
                           R"("ends_at" INTEGER NULL)",
                           R"("is_public_holiday" INTEGER NULL CHECK ("is_public_holiday" IN (0, 1)))"},
         {"id", "clinicId", "localCreatedAt", "localUpdatedAt", "date", "nameFa", "kind", "scope"}},
        {"waitlist_entries",
         kClinicalEnvelope
             + QStringList{R"("patient_id" TEXT NOT NULL)",
                           R"("patient_display_name" TEXT NOT NULL DEFAULT '')",
                           R"("patient_phone" TEXT NULL)",
                           R"("preferred_therapist_profile_id" TEXT NULL)",
                           R"("preferred_therapist_name" TEXT NULL)",
                           R"("source" TEXT NULL)",
                           R"("preferred_weekdays_json" TEXT NOT NULL DEFAULT '[]')",
                           R"("preferred_time_start" TEXT NULL)",
                           R"("preferred_time_end" TEXT NULL)",
                           R"("preferred_type" TEXT NULL)",
                           R"("priority" TEXT NOT NULL DEFAULT 'NORMAL')",
                           R"("position" INTEGER NOT NULL DEFAULT 0)",
                           R"("status" TEXT NOT NULL DEFAULT 'ACTIVE')",
                           R"("notes" TEXT NULL)",
                           R"("wanted_from" INTEGER NULL)",
                           R"("wanted_until" INTEGER NULL)",
                           R"("created_at" INTEGER NULL)",
                           R"("contacted_at" INTEGER NULL)",
                           R"("offered_slot_id" TEXT NULL)",
                           R"("offer_expires_at" INTEGER NULL)",
                           R"("offered_slot_start_at" INTEGER NULL)",
                           R"("offered_slot_end_at" INTEGER NULL)",
                           R"("offered_therapist_profile_id" TEXT NULL)",
                           R"("offered_therapist_name" TEXT NULL)",
                           R"("booked_appointment_id" TEXT NULL)",
                           R"("decline_reason" TEXT NULL)"},
         {"id", "clinicId", "localCreatedAt", "localUpdatedAt", "patientId"}},
        {"waitlist_contact_attempts",
         {R"("id" TEXT NOT NULL)",
          R"("clinic_id" TEXT NOT NULL)",
          R"("waitlist_entry_id" TEXT NOT NULL)",
          R"("attempted_by" TEXT NULL)",
          R"("attempted_by_name" TEXT NULL)",
          R"("attempted_at" INTEGER NOT NULL)",
          R"("channel" TEXT NOT NULL)",
          R"("outcome" TEXT NOT NULL)",
          R"("notes" TEXT NULL)",
          R"("server_revision" INTEGER NULL)",
          R"("local_updated_at" INTEGER NOT NULL)"},
         {"id",
          "clinicId",
          "waitlistEntryId",
          "attemptedAt",
          "channel",
          "outcome",
          "localUpdatedAt"}},
        {"availability_exceptions",
         kClinicalEnvelope
             + QStringList{R"("therapist_profile_id" TEXT NOT NULL)",
                           R"("exception_date" INTEGER NOT NULL)",
                           R"("full_day_off" INTEGER NOT NULL DEFAULT 0 CHECK ("full_day_off" IN (0, 1)))",
                           R"("start_time" TEXT NULL)",
                           R"("end_time" TEXT NULL)",
                           R"("reason" TEXT NULL)",
                           R"("cancelled_at" INTEGER NULL)",
                           R"("cancelled_by" TEXT NULL)",
                           R"("cancellation_reason" TEXT NULL)",
                           R"("server_created_at" INTEGER NULL)"},
         {"id",
          "clinicId",
          "localCreatedAt",
          "localUpdatedAt",
          "therapistProfileId",
          "exceptionDate"}},
        {"appointment_status_history",
         {R"("id" TEXT NOT NULL)",
          R"("appointment_id" TEXT NOT NULL)",
          R"("clinic_id" TEXT NOT NULL)",
          R"("old_status" TEXT NULL)",
          R"("new_status" TEXT NOT NULL)",
          R"("changed_by" TEXT NULL)",
          R"("changed_at" INTEGER NOT NULL)",
          R"("server_revision" INTEGER NULL)",
          R"("local_updated_at" INTEGER NOT NULL)"},
         {"id", "appointmentId", "clinicId", "newStatus", "changedAt", "localUpdatedAt"}},
        {"appointments",
         kClinicalEnvelope
             + QStringList{R"("therapist_profile_id" TEXT NOT NULL)",
                           R"("patient_id" TEXT NULL)",
                           R"("time_slot_id" TEXT NULL)",
                           R"("series_id" TEXT NULL)",
                           R"("series_index" INTEGER NULL)",
                           R"("link_group_id" TEXT NULL)",
                           R"("appointment_created_by_user_id" TEXT NOT NULL)",
                           R"("start_at" INTEGER NOT NULL)",
                           R"("end_at" INTEGER NOT NULL)",
                           R"("type" TEXT NOT NULL)",
                           R"("status" TEXT NOT NULL)",
                           R"("is_evaluation" INTEGER NOT NULL CHECK ("is_evaluation" IN (0, 1)))",
                           R"("session_goal" TEXT NULL)",
                           R"("session_length_min" INTEGER NOT NULL)",
                           R"("confirmed_at" INTEGER NULL)",
                           R"("checked_in_at" INTEGER NULL)",
                           R"("completed_at" INTEGER NULL)",
                           R"("cancelled_at" INTEGER NULL)",
                           R"("cancelled_by" TEXT NULL)",
                           R"("cancellation_reason" TEXT NULL)",
                           R"("is_late_cancellation" INTEGER NOT NULL DEFAULT 0 CHECK ("is_late_cancellation" IN (0, 1)))",
                           R"("no_show_reason" TEXT NULL)",
                           R"("no_show_noted_by" TEXT NULL)",
                           R"("rescheduled_to_id" TEXT NULL)",
                           R"("rescheduled_from_id" TEXT NULL)",
                           R"("original_appointment_id" TEXT NULL)",
                           R"("reschedule_count" INTEGER NOT NULL DEFAULT 0)",
                           R"("base_price" INTEGER NOT NULL)",
                           R"("discount_percent" INTEGER NOT NULL DEFAULT 0)",
                           R"("discount_amount" INTEGER NOT NULL DEFAULT 0)",
                           R"("final_amount" INTEGER NOT NULL)",
                           R"("amount_paid" INTEGER NOT NULL DEFAULT 0)",
                           R"("is_paid" INTEGER NOT NULL DEFAULT 0 CHECK ("is_paid" IN (0, 1)))",
                           R"("payment_method" TEXT NULL)",
                           R"("paid_at" INTEGER NULL)",
                           R"("deposit_applied" INTEGER NOT NULL DEFAULT 0 CHECK ("deposit_applied" IN (0, 1)))",
                           R"("notes" TEXT NULL)",
                           R"("patient_display_name" TEXT NULL)",
                           R"("patient_phone" TEXT NULL)",
                           R"("patient_file_number" TEXT NULL)",
                           R"("patient_is_minor" INTEGER NULL CHECK ("patient_is_minor" IN (0, 1)))",
                           R"("guardian_summary_json" TEXT NOT NULL)",
                           R"("therapist_display_name" TEXT NOT NULL)",
                           R"("resource_summary_json" TEXT NOT NULL)",
                           R"("local_conflict_level" TEXT NOT NULL DEFAULT 'NONE')",
                           R"("local_conflict_json" TEXT NULL)",
                           R"("has_active_conflict" INTEGER NOT NULL DEFAULT 0 CHECK ("has_active_conflict" IN (0, 1)))",
                           R"("conflict_summary" TEXT NULL)",
                           R"("search_text" TEXT NOT NULL DEFAULT '')"},
         {"id",
          "clinicId",
          "localCreatedAt",
          "localUpdatedAt",
          "therapistProfileId",
          "appointmentCreatedByUserId",
          "startAt",
          "endAt",
          "type",
          "status",
          "isEvaluation",
          "sessionLengthMin",
          "basePrice",
          "finalAmount",
          "guardianSummaryJson",
          "therapistDisplayName",
          "resourceSummaryJson"}},
        {"appointment_series_drafts",
         {R"("id" TEXT NOT NULL DEFAULT 'current')",
          R"("payload_json" TEXT NOT NULL)",
          R"("updated_at" INTEGER NOT NULL)"},
         {"payloadJson", "updatedAt"}},
    };
    return cases;
}

// Compares the complete statement, so names, types, nullability, defaults, checks and column order
// are all covered at once. For the drafts table the text ends with "updated_at" INTEGER NOT NULL,
// PRIMARY KEY ("id")); and the key is a separate clause, not part of the id column.
TEST(ClinicalTablesSchema, EachTableCreatesExactlyItsColumnListKeyedById)
{
    for (const ClinicalTableCase &expected : clinicalCases()) {
        // Adds the table name to failure messages, which otherwise would not tell which pass of
        // the loop failed.
        SCOPED_TRACE(expected.table);
        const TableInfo *table = findTable(QString::fromLatin1(expected.table));
        // Guards the dereferences below. Being fatal, it ends the whole test, so the tables after
        // a missing one are not checked in that run.
        ASSERT_NE(table, nullptr);
        // The two-argument form of arg fills both places in one pass, so text inserted for %1 is
        // not searched for further place markers.
        const QString expectedSql
            = QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (%2, PRIMARY KEY (\"id\"));")
                  .arg(QLatin1String(expected.table),
                       expected.definitions.join(QLatin1String(", ")));
        // Converted to std::string so that GoogleTest prints both statements as readable text when
        // they differ.
        EXPECT_EQ(createTableSql(*table).toStdString(), expectedSql.toStdString());

        // Gathers the fields the specification calls required, in column order, for comparison
        // with the hand-written list.
        QStringList required;
        for (const ColumnSpec &column : table->columns) {
            // The field name must follow from the SQL name by the shared naming rule, as is_minor
            // gives isMinor. This is checked for every column, not just the required ones.
            EXPECT_EQ(clinicalNameOf(column.fieldName),
                      navira::testing::expectedFieldName(column.sqlName));
            if (column.required())
                required << clinicalNameOf(column.fieldName);
        }
        // List equality includes the order. A column that gains a DEFAULT would drop out of the
        // left side and fail here as well as in the SQL comparison.
        EXPECT_EQ(required, expected.requiredFields);
    }
}

// Compares the whole registry, so adding, removing, renaming or moving a table fails until this
// list is updated too. The ten tables described above sit in the middle, with four before them and
// eight after.
TEST(ClinicalTablesSchema, RegistryHoldsAllTwentyTwoTablesInCreationOrder)
{
    const QStringList expected = {
        "desk_installations",
        "clinic_connections",
        "desk_actor_grants",
        "sync_cursors",
        "patients",
        "patient_calls",
        "day_notes",
        "holiday_occurrences",
        "waitlist_entries",
        "waitlist_contact_attempts",
        "availability_exceptions",
        "appointment_status_history",
        "appointments",
        "appointment_series_drafts",
        "local_payment_records",
        "receivable_summaries",
        "invoice_summaries",
        "local_files",
        "shift_closeout_saves",
        "sync_outbox",
        "sync_conflicts",
        "sync_id_maps",
    };
    QStringList actual;
    for (const TableInfo &table : allTables())
        actual << clinicalNameOf(table.name);
    EXPECT_EQ(actual, expected);
}

// The record types carry the names the rest of the system uses; a row record's field of a
// nullable column is optional, of a NOT NULL column plain.
static_assert(std::is_same_v<decltype(Patient::isMinor), bool>);
// The column is a nullable INTEGER, yet the record shows it as a point in time; the optional comes
// from the NULL in its definition.
static_assert(std::is_same_v<decltype(Patient::childBirthDate), std::optional<navira::Instant>>);
// A nullable boolean has three states, so it cannot be the plain bool used for Patient::isMinor.
static_assert(std::is_same_v<decltype(Appointment::patientIsMinor), std::optional<bool>>);
// A DEFAULT does not make a row field optional: position is NOT NULL DEFAULT 0, so a stored row
// has a number there.
static_assert(std::is_same_v<decltype(WaitlistEntry::position), qint64>);
static_assert(std::is_same_v<AppointmentStatusHistoryTable::Row, AppointmentStatusHistoryData>);
// The count includes the shared envelope. The list above gives appointments 49 columns of its own,
// and 14 envelope columns make 63. A new envelope column would therefore change all three counts
// asserted here.
static_assert(AppointmentsTable::kColumnCount == 63);
// 28 own columns and the 14 of the envelope.
static_assert(PatientsTable::kColumnCount == 42);
// 26 own columns and the 14 of the envelope.
static_assert(WaitlistEntriesTable::kColumnCount == 40);

// GoogleTest builds a new fixture object for each test, so each one gets its own connection and
// starts without rows from another test.
class ClinicalTablesRoundTrip : public ::testing::Test
{
protected:
    // Runs the generated SQL of the whole registry, including tables whose text is not compared
    // above, so a statement the database cannot accept would surface here.
    void SetUp() override
    {
        for (const TableInfo &table : allTables())
            m_db.exec(createTableSql(table));
    }
    // Opened as the fixture is constructed, so it is ready before SetUp uses it.
    navira::sql::Connection m_db{navira::sql::Connection::kInMemory};
};

// Sets exactly the 17 fields listed as required for appointments and leaves the rest unset. If a
// column becomes required, it has to be added here as well as in the table list.
TEST_F(ClinicalTablesRoundTrip, AppointmentWithOnlyMandatoryColumnsTakesEveryDefault)
{
    const auto at = navira::Instant::fromUnixSeconds(1'742'500'000);
    AppointmentsCompanion companion;
    companion.id = QStringLiteral("a1");
    companion.clinicId = QStringLiteral("c1");
    companion.localCreatedAt = at;
    companion.localUpdatedAt = at;
    // A QString() is still a value that was set. The column is NOT NULL, so the row can only be
    // stored if this arrives as text and not as NULL.
    companion.therapistProfileId = QString();
    companion.appointmentCreatedByUserId = QString();
    companion.startAt = at;
    // One hour agrees with the 60 minutes given below, but the table has no constraint that ties
    // the two together.
    companion.endAt = at + std::chrono::hours(1);
    companion.type = QStringLiteral("IN_PERSON");
    companion.status = QStringLiteral("SCHEDULED");
    companion.isEvaluation = false;
    companion.sessionLengthMin = qint64(60);
    // Zero has to be given explicitly: base_price and final_amount have no DEFAULT, unlike
    // amount_paid and the discount columns.
    companion.basePrice = qint64(0);
    companion.finalAmount = qint64(0);
    companion.guardianSummaryJson = QStringLiteral("{}");
    companion.therapistDisplayName = QString();
    companion.resourceSummaryJson = QStringLiteral("{}");
    insert<AppointmentsTable>(m_db, companion);

    const auto rows = select<AppointmentsTable>(m_db);
    // Fatal, because front() on an empty result would be undefined.
    ASSERT_EQ(rows.size(), 1u);
    const Appointment &row = rows.front();
    // From here on the checks read fields the companion never set, so the values come from the
    // defaults: 'NONE' for the conflict level, 0 for the counts and amounts, and false for the
    // flags stored as 0.
    EXPECT_EQ(row.syncState, "clean");
    EXPECT_EQ(row.localConflictLevel, "NONE");
    EXPECT_EQ(row.searchText, "");
    EXPECT_EQ(row.rescheduleCount, 0);
    EXPECT_EQ(row.amountPaid, 0);
    EXPECT_FALSE(row.isPaid);
    EXPECT_FALSE(row.hasActiveConflict);
    // Nullable columns without a default come back as empty optionals, not as false or 0.
    EXPECT_FALSE(row.patientIsMinor.has_value());
    EXPECT_FALSE(row.seriesIndex.has_value());
    // A row record writes every NOT NULL column and no NULL.
    EXPECT_EQ(toColumns<AppointmentsTable>(row).size(), 28u);
}

// The drafts table is meant to hold a single row. Leaving id unset gives both writes the key
// 'current', so the second one meets the first and replaces it.
TEST_F(ClinicalTablesRoundTrip, SeriesDraftKeyDefaultsToCurrentAndAnUpsertKeepsOneRow)
{
    // The payloads differ, which lets the final check tell a replaced row from one that was kept
    // unchanged.
    for (const char *payload : {"{\"count\":4}", "{\"count\":6}"}) {
        AppointmentSeriesDraftsCompanion draft;
        draft.payloadJson = QString::fromUtf8(payload);
        // Ends in 900 milliseconds, so that the last check can show what happens to a fraction of
        // a second.
        draft.updatedAt = navira::Instant::fromMillis(1'742'500'000'900);
        // Validation must accept the missing id because the column has a default; payloadJson and
        // updatedAt are the two fields the table requires.
        ASSERT_TRUE(validateIntegrity<AppointmentSeriesDraftsTable>(draft, true).isValid());
        // On the second pass a plain insert would break the primary key, since 'current' is
        // already stored.
        upsert<AppointmentSeriesDraftsTable>(m_db, draft);
    }
    const auto rows = select<AppointmentSeriesDraftsTable>(m_db);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().id, "current");
    // The later payload has won, so the upsert overwrote the stored row.
    EXPECT_EQ(rows.front().payloadJson, "{\"count\":6}");
    // The fraction is cut off, not rounded: 1'742'500'000'900 milliseconds come back as second
    // 1'742'500'000, not 1'742'500'001. An Instant with milliseconds therefore does not compare
    // equal to itself after being stored in this column.
    EXPECT_EQ(rows.front().updatedAt, navira::Instant::fromUnixSeconds(1'742'500'000));
}

}  // namespace
