/*
 * Holds the declared tables against column definitions written out by hand, then against what
 * SQLite itself reports after creating them. The first test joins each expected list into a
 * complete CREATE TABLE statement and compares the text, together with the field names and the
 * fields an insert must supply. The second runs the generated statements in memory and reads the
 * columns back, for all tables and not just those listed here. The remaining tests cover the
 * statement that adds a column and the lookup of tables and columns by name.
 */
#include "core/db/table_registry.h"
#include "core/db/tables/desk_tables.h"
#include "core/db/tables/file_tables.h"
#include "core/db/tables/money_tables.h"
#include "core/db/tables/sync_tables.h"
#include "core/db/typed/table_operations.h"
#include "expected_columns.h"
#include "foundation/sql/connection.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <map>

namespace {

using namespace navira::db;

// Column definitions exactly as the table declarations of the mirror's schema give them, written
// out by hand so that a slip in a declaration macro shows here.
const std::map<QString, QStringList> &expectedSchemaDefinitions()
{
    // The columns shared by the three money tables below; they come first there, and each table's
    // own columns are appended to them. An error in this shared list would therefore show in all
    // three tables.
    const QStringList &envelope = navira::testing::expectedSyncEnvelopeDefinitions();
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid. Each list is in column order, because the test joins it as it stands into the
    // expected statement. Spacing, quotes and the order of DEFAULT before CHECK count too, since
    // the comparison is on text. Bool columns are INTEGER with a CHECK for 0 and 1.
    static const std::map<QString, QStringList> tables = {
        {"desk_installations",
         {R"("installation_id" TEXT NOT NULL)",
          R"("host_platform" TEXT NOT NULL)",
          R"("machine_name" TEXT NOT NULL)",
          R"("host_user_id_hash" TEXT NOT NULL)",
          R"("created_at" INTEGER NOT NULL)",
          R"("last_started_at" INTEGER NULL)",
          R"("app_version" TEXT NOT NULL)",
          R"("db_schema_version" INTEGER NOT NULL)",
          R"("trusted_workstation_mode" INTEGER NOT NULL DEFAULT 0 CHECK ("trusted_workstation_mode" IN (0, 1)))"}},
        {"clinic_connections",
         {R"("id" TEXT NOT NULL)",
          R"("clinic_id" TEXT NOT NULL)",
          R"("clinic_name" TEXT NOT NULL)",
          R"("clinic_slug" TEXT NULL)",
          R"("location_id" TEXT NOT NULL)",
          R"("location_name" TEXT NOT NULL)",
          R"("user_id" TEXT NOT NULL)",
          R"("clinic_member_id" TEXT NOT NULL)",
          R"("role" TEXT NOT NULL)",
          R"("permissions_json" TEXT NOT NULL)",
          R"("mobile_policy_json" TEXT NOT NULL)",
          R"("connected_at" INTEGER NOT NULL)",
          R"("last_unlocked_at" INTEGER NULL)",
          R"("last_bootstrap_at" INTEGER NULL)",
          R"("last_delta_at" INTEGER NULL)",
          R"("cache_valid_until" INTEGER NULL)",
          R"("is_active" INTEGER NOT NULL DEFAULT 1 CHECK ("is_active" IN (0, 1)))"}},
        {"desk_actor_grants",
         {R"("user_id" TEXT NOT NULL)",
          R"("clinic_id" TEXT NOT NULL)",
          R"("display_name" TEXT NOT NULL DEFAULT '')",
          R"("role" TEXT NOT NULL DEFAULT '')",
          R"("permissions_json" TEXT NOT NULL DEFAULT '[]')",
          R"("grants_captured_at" INTEGER NOT NULL)",
          R"("is_active_actor" INTEGER NOT NULL DEFAULT 0 CHECK ("is_active_actor" IN (0, 1)))",
          R"("active_since" INTEGER NULL)",
          R"("took_over_offline" INTEGER NOT NULL DEFAULT 0 CHECK ("took_over_offline" IN (0, 1)))"}},
        {"sync_cursors",
         {R"("scope_key" TEXT NOT NULL)",
          R"("clinic_id" TEXT NOT NULL)",
          R"("location_id" TEXT NULL)",
          R"("cursor" TEXT NULL)",
          R"("server_revision" INTEGER NULL)",
          R"("completed_at" INTEGER NULL)"}},
        {"local_payment_records",
         envelope
             + QStringList{R"("payment_location_id" TEXT NOT NULL)",
                           R"("patient_id" TEXT NOT NULL)",
                           R"("appointment_id" TEXT NULL)",
                           R"("billing_invoice_id" TEXT NULL)",
                           R"("receivable_account_id" TEXT NULL)",
                           R"("amount" INTEGER NOT NULL)",
                           R"("credit_amount" INTEGER NOT NULL DEFAULT 0)",
                           R"("kind" TEXT NOT NULL DEFAULT 'RECEIPT')",
                           R"("currency" TEXT NOT NULL DEFAULT 'IRT')",
                           R"("method" TEXT NOT NULL)",
                           R"("received_at" INTEGER NOT NULL)",
                           R"("received_by_user_id" TEXT NOT NULL)",
                           R"("reference_code" TEXT NULL)",
                           R"("card_last_four" TEXT NULL)",
                           R"("note" TEXT NULL)",
                           R"("proof_file_id" TEXT NULL)",
                           R"("allocation_json" TEXT NOT NULL)",
                           R"("server_payment_request_id" TEXT NULL)",
                           R"("server_transaction_id" TEXT NULL)",
                           R"("server_billing_receipt_id" TEXT NULL)"}},
        {"receivable_summaries",
         envelope
             + QStringList{R"("patient_id" TEXT NOT NULL)",
                           R"("guarantor_user_id" TEXT NULL)",
                           R"("payer_type" TEXT NOT NULL)",
                           R"("open_balance" INTEGER NOT NULL)",
                           R"("overdue_balance" INTEGER NOT NULL)",
                           R"("oldest_due_date" INTEGER NULL)",
                           R"("last_receipt_at" INTEGER NULL)",
                           R"("status" TEXT NOT NULL)"}},
        {"invoice_summaries",
         envelope
             + QStringList{R"("patient_id" TEXT NOT NULL)",
                           R"("receivable_account_id" TEXT NOT NULL)",
                           R"("invoice_number" TEXT NULL)",
                           R"("status" TEXT NOT NULL)",
                           R"("invoice_date" INTEGER NOT NULL)",
                           R"("due_date" INTEGER NOT NULL)",
                           R"("total_amount" INTEGER NOT NULL)",
                           R"("paid_amount" INTEGER NOT NULL)",
                           R"("balance_due" INTEGER NOT NULL)",
                           R"("line_item_count" INTEGER NOT NULL)",
                           R"("search_text" TEXT NOT NULL)"}},
        {"local_files",
         {R"("id" TEXT NOT NULL)",
          R"("clinic_id" TEXT NOT NULL)",
          R"("location_id" TEXT NULL)",
          R"("owner_user_id" TEXT NOT NULL)",
          R"("file_kind" TEXT NOT NULL)",
          R"("local_path" TEXT NOT NULL)",
          R"("sha256" TEXT NOT NULL)",
          R"("mime_type" TEXT NOT NULL)",
          R"("size_bytes" INTEGER NOT NULL)",
          R"("created_at" INTEGER NOT NULL)",
          R"("upload_status" TEXT NOT NULL DEFAULT 'local')",
          R"("server_object_key" TEXT NULL)",
          R"("last_error_message" TEXT NULL)",
          R"("patient_id" TEXT NULL)",
          R"("category" TEXT NOT NULL DEFAULT 'OTHER')",
          R"("file_name" TEXT NOT NULL DEFAULT '')",
          R"("note" TEXT NULL)"}},
        {"shift_closeout_saves",
         {R"("id" TEXT NOT NULL)",
          R"("clinic_id" TEXT NOT NULL)",
          R"("location_id" TEXT NULL)",
          R"("day" INTEGER NOT NULL)",
          R"("saved_at" INTEGER NOT NULL)",
          R"("generated_at" INTEGER NOT NULL)",
          R"("operator_name" TEXT NOT NULL DEFAULT '')",
          R"("clinic_name" TEXT NOT NULL DEFAULT '')",
          R"("location_name" TEXT NOT NULL DEFAULT '')",
          R"("sync_state_at_save" TEXT NOT NULL)",
          R"("is_provisional" INTEGER NOT NULL CHECK ("is_provisional" IN (0, 1)))",
          R"("grand_total" INTEGER NOT NULL)",
          R"("method_totals_json" TEXT NOT NULL DEFAULT '[]')",
          R"("payments_count" INTEGER NOT NULL DEFAULT 0)",
          R"("pending_payments_count" INTEGER NOT NULL DEFAULT 0)",
          R"("queued_action_count" INTEGER NOT NULL DEFAULT 0)",
          R"("conflict_count" INTEGER NOT NULL DEFAULT 0)",
          R"("rejected_count" INTEGER NOT NULL DEFAULT 0)",
          R"("open_item_count" INTEGER NOT NULL DEFAULT 0)",
          R"("is_clean" INTEGER NOT NULL DEFAULT 0 CHECK ("is_clean" IN (0, 1)))",
          R"("last_sync_label" TEXT NOT NULL DEFAULT '')",
          R"("handoff_notes_json" TEXT NOT NULL DEFAULT '[]')"}},
        {"sync_outbox",
         {R"("client_action_id" TEXT NOT NULL)",
          R"("clinic_id" TEXT NOT NULL)",
          R"("location_id" TEXT NOT NULL)",
          R"("device_id" TEXT NOT NULL)",
          R"("actor_user_id" TEXT NOT NULL)",
          R"("action_type" TEXT NOT NULL)",
          R"("entity_type" TEXT NOT NULL)",
          R"("entity_id" TEXT NULL)",
          R"("base_server_revision" INTEGER NULL)",
          R"("base_server_updated_at" INTEGER NULL)",
          R"("payload_json" TEXT NOT NULL)",
          R"("status" TEXT NOT NULL DEFAULT 'queued')",
          R"("priority" INTEGER NOT NULL DEFAULT 100)",
          R"("not_before_at" INTEGER NULL)",
          R"("created_at_local" INTEGER NOT NULL)",
          R"("updated_at_local" INTEGER NOT NULL)",
          R"("first_attempted_at" INTEGER NULL)",
          R"("last_attempted_at" INTEGER NULL)",
          R"("attempt_count" INTEGER NOT NULL DEFAULT 0)",
          R"("next_retry_at" INTEGER NULL)",
          R"("idempotency_key" TEXT NOT NULL UNIQUE)",
          R"("depends_on_action_ids_json" TEXT NOT NULL)",
          R"("local_summary" TEXT NOT NULL)",
          R"("server_response_json" TEXT NULL)",
          R"("revert_json" TEXT NULL)"}},
        {"sync_conflicts",
         {R"("id" TEXT NOT NULL)",
          R"("clinic_id" TEXT NOT NULL)",
          R"("location_id" TEXT NOT NULL)",
          R"("client_action_id" TEXT NOT NULL)",
          R"("entity_type" TEXT NOT NULL)",
          R"("entity_id" TEXT NULL)",
          R"("conflict_type" TEXT NOT NULL)",
          R"("severity" TEXT NOT NULL)",
          R"("local_snapshot_json" TEXT NOT NULL)",
          R"("server_snapshot_json" TEXT NOT NULL)",
          R"("resolution_options_json" TEXT NOT NULL)",
          R"("selected_resolution_json" TEXT NULL)",
          R"("resolved_by_user_id" TEXT NULL)",
          R"("resolved_at" INTEGER NULL)",
          R"("status" TEXT NOT NULL DEFAULT 'open')"}},
        {"sync_id_maps",
         {R"("local_id" TEXT NOT NULL)",
          R"("server_id" TEXT NOT NULL)",
          R"("entity_type" TEXT NOT NULL)",
          R"("client_action_id" TEXT NOT NULL)",
          R"("mapped_at" INTEGER NOT NULL)"}},
    };
    return tables;
}

// Primary key and the fields an insert must supply, per table.
struct KeyAndRequired
{
    // The SQL name, matched against the declared table's name.
    const char *table;
    // The SQL name of the one key column; the expected statement puts it into its PRIMARY KEY
    // clause.
    const char *primaryKey;
    // Field names rather than SQL names, in column order, because the test compares the whole list
    // and not a set.
    QStringList requiredFields;
};

// A field belongs here when its column is NOT NULL and has no default. In desk_actor_grants,
// displayName, role and permissionsJson are NOT NULL but have defaults, so just userId, clinicId
// and grantsCapturedAt remain. Giving a column a default, or taking one away, means changing both
// its definition above and this list.
const KeyAndRequired kKeysAndRequired[] = {
    {"desk_installations",
     "installation_id",
     {"installationId",
      "hostPlatform",
      "machineName",
      "hostUserIdHash",
      "createdAt",
      "appVersion",
      "dbSchemaVersion"}},
    {"clinic_connections",
     "id",
     {"id",
      "clinicId",
      "clinicName",
      "locationId",
      "locationName",
      "userId",
      "clinicMemberId",
      "role",
      "permissionsJson",
      "mobilePolicyJson",
      "connectedAt"}},
    {"desk_actor_grants", "user_id", {"userId", "clinicId", "grantsCapturedAt"}},
    {"sync_cursors", "scope_key", {"scopeKey", "clinicId"}},
    {"local_payment_records",
     "id",
     {"id",
      "clinicId",
      "localCreatedAt",
      "localUpdatedAt",
      "paymentLocationId",
      "patientId",
      "amount",
      "method",
      "receivedAt",
      "receivedByUserId",
      "allocationJson"}},
    {"receivable_summaries",
     "id",
     {"id",
      "clinicId",
      "localCreatedAt",
      "localUpdatedAt",
      "patientId",
      "payerType",
      "openBalance",
      "overdueBalance",
      "status"}},
    {"invoice_summaries",
     "id",
     {"id",
      "clinicId",
      "localCreatedAt",
      "localUpdatedAt",
      "patientId",
      "receivableAccountId",
      "status",
      "invoiceDate",
      "dueDate",
      "totalAmount",
      "paidAmount",
      "balanceDue",
      "lineItemCount",
      "searchText"}},
    {"local_files",
     "id",
     {"id",
      "clinicId",
      "ownerUserId",
      "fileKind",
      "localPath",
      "sha256",
      "mimeType",
      "sizeBytes",
      "createdAt"}},
    {"shift_closeout_saves",
     "id",
     {"id",
      "clinicId",
      "day",
      "savedAt",
      "generatedAt",
      "syncStateAtSave",
      "isProvisional",
      "grandTotal"}},
    {"sync_outbox",
     "client_action_id",
     {"clientActionId",
      "clinicId",
      "locationId",
      "deviceId",
      "actorUserId",
      "actionType",
      "entityType",
      "payloadJson",
      "createdAtLocal",
      "updatedAtLocal",
      "idempotencyKey",
      "dependsOnActionIdsJson",
      "localSummary"}},
    {"sync_conflicts",
     "id",
     {"id",
      "clinicId",
      "locationId",
      "clientActionId",
      "entityType",
      "conflictType",
      "severity",
      "localSnapshotJson",
      "serverSnapshotJson",
      "resolutionOptionsJson"}},
    {"sync_id_maps",
     "local_id",
     {"localId", "serverId", "entityType", "clientActionId", "mappedAt"}},
};

// Converts the names held in the table descriptions for comparison with Qt strings.
QString nameOf(std::string_view s)
{
    // The length is passed along because a string_view need not end in a zero byte.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

TEST(TypedTableSchema, EveryDeclaredTableCreatesExactlyItsColumnList)
{
    const auto &expected = expectedSchemaDefinitions();
    // Counts the tables that were really compared. The loop skips names it does not find in the
    // expected map, so without this count a renamed or undeclared table would be passed over and
    // the test would still succeed.
    std::size_t checked = 0;
    for (const TableInfo &table : allTables()) {
        SCOPED_TRACE(nameOf(table.name).toStdString());
        const auto it = expected.find(nameOf(table.name));
        if (it == expected.end())
            continue;  // the clinical tables are checked in their own test
        ++checked;
        // Finds the key and required fields by table name; the order of the entries does not have
        // to follow allTables().
        const auto key = std::find_if(
            std::begin(kKeysAndRequired), std::end(kKeysAndRequired), [&](const KeyAndRequired &k) {
                return nameOf(table.name) == QLatin1String(k.table);
            });
        // Stops here when a table has definitions but no entry in kKeysAndRequired, since key is
        // dereferenced below.
        ASSERT_NE(key, std::end(kKeysAndRequired));
        // For sync_id_maps the result starts with CREATE TABLE IF NOT EXISTS "sync_id_maps"
        // ("local_id" TEXT NOT NULL, and ends with PRIMARY KEY ("local_id")); the column list goes
        // in between. All three texts are passed to a single arg() call, which replaces the
        // markers in one pass, so a percent sign inside a definition would not be taken for a
        // marker.
        const QString expectedSql = QStringLiteral(
                                        "CREATE TABLE IF NOT EXISTS \"%1\" (%2, "
                                        "PRIMARY KEY (\"%3\"));")
                                        .arg(it->first,
                                             it->second.join(QLatin1String(", ")),
                                             QLatin1String(key->primaryKey));
        // Compared as std::string so that GoogleTest prints both statements readably when they
        // differ.
        EXPECT_EQ(createTableSql(table).toStdString(), expectedSql.toStdString());

        // Collected in column order, which is what lets it be compared with the hand-written list
        // directly.
        QStringList required;
        for (const ColumnSpec &column : table.columns) {
            // The field name has to be the one expected for the SQL name, as payload_json goes
            // with payloadJson. A declaration that pairs a column with another column's field
            // would show here, even though the statement's text would be right.
            EXPECT_EQ(nameOf(column.fieldName), navira::testing::expectedFieldName(column.sqlName));
            if (column.required())
                required << nameOf(column.fieldName);
        }
        // A difference in order fails as well as a missing or extra field.
        EXPECT_EQ(required, key->requiredFields);
    }
    // Every table written out above must have come up in allTables(); a smaller count means that
    // at least one was not declared under its expected name.
    EXPECT_EQ(checked, expected.size());
}

TEST(TypedTableSchema, GeneratedDefinitionsAreAcceptedBySqliteAndReadBackAsDeclared)
{
    // One database takes all the tables in turn, so their statements also have to work side by
    // side.
    navira::sql::Connection db(navira::sql::Connection::kInMemory);
    for (const TableInfo &table : allTables()) {
        SCOPED_TRACE(nameOf(table.name).toStdString());
        db.exec(createTableSql(table));
        auto info
            = db.prepare(QStringLiteral("SELECT name, type, \"notnull\", pk FROM "
                                        "pragma_table_info(?) ORDER BY cid"));
        // SQLite counts parameters from 1.
        info.bind(1, nameOf(table.name));
        std::size_t i = 0;
        while (info.step()) {
            // Ends the test if SQLite reports more columns than were declared, before the index
            // runs past the end of the list.
            ASSERT_LT(i, table.columns.size());
            const ColumnSpec &column = table.columns[i];
            EXPECT_EQ(info.text("name"), nameOf(column.sqlName));
            EXPECT_EQ(info.text("type"), sqlTypeName(column.kind));
            // The column's own notnull flag is checked, so a nullable column that came out as NOT
            // NULL fails just as the reverse does.
            EXPECT_EQ(info.int64("notnull") == 1, !column.nullable);
            // SQLite reports 0 for a column outside the key and otherwise its position in the key,
            // counted from 1. With a key of one column the value 1 marks that column, and
            // primaryKey holds its index in the declared list, counted from 0.
            EXPECT_EQ(info.int64("pk") == 1, int(i) == table.primaryKey);
            ++i;
        }
        // Catches the opposite case, a table with fewer columns than declared, which the check
        // inside the loop cannot see.
        EXPECT_EQ(i, table.columns.size());
    }
}

TEST(TypedTableSchema, AddingAColumnUsesTheSameDefinition)
{
    // Taken straight from the table type, without going through allTables().
    const TableInfo table = tableInfo<SyncOutboxTable>();
    // The part after ADD COLUMN is the same text as the revert_json entry in the hand-written
    // definitions, so a table that gains the column later ends up with the definition a new table
    // gets. The column is nullable; SQLite refuses to add a NOT NULL column that has no default
    // other than null.
    EXPECT_EQ(addColumnSql(table, col<SyncOutboxTable>(SyncOutboxTable::revertJson)).toStdString(),
              R"(ALTER TABLE "sync_outbox" ADD COLUMN "revert_json" TEXT NULL;)");
}

TEST(TableRegistry, ResolvesDeclaredNamesAndRefusesOthers)
{
    // Stops the test if the table is unknown. Both lookups take the name as it is written in SQL,
    // not the name of the table type.
    ASSERT_NE(findTable(u"sync_outbox"), nullptr);
    // Takes the SQL column name and gives the full column description, from which the field name
    // is read here.
    EXPECT_EQ(nameOf(checkedColumn(u"sync_outbox", u"payload_json").fieldName), "payloadJson");
    // SQLite has this table in every database, yet it is refused: names are looked up among the
    // declared tables and not in a database.
    EXPECT_EQ(findTable(u"sqlite_master"), nullptr);
    // The whole text has to match a declared name; starting with one, as here, is not enough.
    EXPECT_EQ(findTable(u"sync_outbox; DROP TABLE patients"), nullptr);
    // The two lookups report failure differently: findTable returns nullptr, which its caller has
    // to test, while checkedColumn throws. A valid column name followed by more text is no match
    // either.
    EXPECT_THROW(checkedColumn(u"sync_outbox", u"payload_json\" = 1 --"), TypedTableError);
    // Several declared tables have an id column, so it is the unknown table that makes this call
    // throw.
    EXPECT_THROW(checkedColumn(u"no_such_table", u"id"), TypedTableError);
}

}  // namespace
