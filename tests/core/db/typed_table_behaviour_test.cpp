/*
 * Runs the typed table layer against SQLite databases held in memory, from single inserts up to a
 * round trip of the declared tables. Companions carry a chosen set of columns into insert, update
 * and upsert, while row records come back through select or are mapped from raw labelled values.
 * TypedTableTest creates a small set of tables before each test, and several tests read a column
 * with plain SQL to see the stored form rather than the mapped one. Mapping rules that a real
 * table's constraints would hide are tested on hand-built raw rows or on a looser table.
 * EveryTableTest repeats one write-and-read check for each type in AllTables.
 */
#include "core/db/desk_actor_writes.h"
#include "core/db/tables/all_tables.h"
#include "core/db/typed/table_operations.h"
#include "foundation/sql/connection.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <chrono>
#include <limits>
#include <optional>
#include <vector>

namespace {

using namespace navira::db;
using navira::Instant;
using navira::sql::Connection;

// A whole second, so storing it drops nothing and expected values follow directly: 1'700'000'000
// in the column, 1'700'000'000'000 as JSON milliseconds.
constexpr Instant kTypedAt = Instant::fromUnixSeconds(1'700'000'000);

// GoogleTest builds a new fixture object for each test, so rows written by one test are not there
// for the next and ids need to be distinct only within a test.
class TypedTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tests that write through db rely on these tables. A test for another table has to create
        // it first or work on raw rows, as the SyncIdMapsTable tests do.
        for (const TableInfo &table : {tableInfo<SyncOutboxTable>(),
                                       tableInfo<SyncCursorsTable>(),
                                       tableInfo<DeskActorGrantsTable>(),
                                       tableInfo<LocalPaymentRecordsTable>()})
            db.exec(createTableSql(table));
    }

    // Fills the 13 columns an insert has to supply and leaves the rest absent. The three other NOT
    // NULL columns (status, priority, attemptCount) have defaults, and the remaining nine are
    // nullable. Tests start from this companion and change the slots they are about.
    static SyncOutboxCompanion outboxInsert(const QString &id)
    {
        SyncOutboxCompanion c;
        c.clientActionId = id;
        c.clinicId = "clinic";
        c.locationId = "location";
        c.deviceId = "device";
        c.actorUserId = "user";
        c.actionType = "CreateAppointment";
        c.entityType = "appointment";
        c.payloadJson = "{}";
        c.createdAtLocal = kTypedAt;
        c.updatedAtLocal = kTypedAt;
        // The idempotency_key column is UNIQUE, so the key is built from the id: "a1" gives
        // "clinic:device:a1", and rows with different ids do not collide here.
        c.idempotencyKey = "clinic:device:" + id;
        c.dependsOnActionIdsJson = "[]";
        c.localSummary = "ثبت نوبت";
        return c;
    }

    // Reads one row back by its primary key. GoogleTest's ASSERT macros need a function returning
    // void, so a missing row is recorded with EXPECT and a default row is returned; the caller's
    // checks then run on that row instead of dereferencing an empty optional.
    SyncOutboxData outboxRow(const QString &id)
    {
        using T = SyncOutboxTable;
        auto row = selectOne<T>(db, Where<T>::eq(T::clientActionId, id));
        EXPECT_TRUE(row.has_value());
        return row.value_or(SyncOutboxData{});
    }

    // Opened when the fixture object is constructed, hence before SetUp creates the tables, and
    // gone with the object.
    Connection db{Connection::kInMemory};
};

TEST_F(TypedTableTest, InsertWithOnlyMandatorySlotsStoresDefaultsAndNulls)
{
    insert<SyncOutboxTable>(db, outboxInsert("a1"));
    const SyncOutboxData row = outboxRow("a1");
    // outboxInsert leaves status, priority and attemptCount absent, so these three values come
    // from the defaults declared for the columns.
    EXPECT_EQ(row.status, "queued");
    EXPECT_EQ(row.priority, 100);
    EXPECT_EQ(row.attemptCount, 0);
    EXPECT_FALSE(row.notBeforeAt.has_value());
    EXPECT_FALSE(row.entityId.has_value());
    // Persian text shows that characters outside ASCII survive the way into the database and back.
    EXPECT_EQ(row.localSummary, "ثبت نوبت");
    // Nine nullable columns are null, so the row writes back exactly its 16 required ones.
    EXPECT_EQ(toColumns<SyncOutboxTable>(row).size(), 16u);
}

TEST_F(TypedTableTest, InsertLackingRequiredColumnsIsRefusedNamingFieldsNotValues)
{
    SyncOutboxCompanion c = outboxInsert("a2");
    // Assigning a default-built Value makes the slot absent again, as if it had not been filled.
    // That differs from a present null, which is a value to be written.
    c.payloadJson = Value<QString>();
    c.idempotencyKey = Value<QString>();
    c.localSummary = "secret-looking value 0912";

    // With true the companion is judged as an insert, where an absent required column is a
    // failure. With false, further down, the same companion is valid, because an update may leave
    // out what it does not change.
    const IntegrityReport report = validateIntegrity<SyncOutboxTable>(c, true);
    ASSERT_EQ(report.failures.size(), 2u);
    // Failures are listed in column order: payload_json stands before idempotency_key in the
    // table.
    EXPECT_EQ(report.failures[0].field, "payloadJson");
    EXPECT_EQ(report.failures[1].field, "idempotencyKey");
    EXPECT_TRUE(validateIntegrity<SyncOutboxTable>(c, false).isValid());

    try {
        insert<SyncOutboxTable>(db, c);
        FAIL() << "insert was not refused";
    } catch (const TypedTableError &e) {
        // The message has to carry the field name (payloadJson) and neither the SQL name nor a
        // stored value. The "0912" placed in localSummary would show up here if the message quoted
        // the companion's contents.
        const std::string what = e.what();
        EXPECT_NE(what.find("payloadJson"), std::string::npos);
        EXPECT_EQ(what.find("payload_json"), std::string::npos);
        EXPECT_EQ(what.find("0912"), std::string::npos);
    }
    // The refusal leaves the table empty.
    EXPECT_EQ(db.queryValue("SELECT count(*) FROM sync_outbox")->toInt64(), 0);
}

TEST_F(TypedTableTest, PresentNullClearsAColumnWhileAbsentLeavesItAlone)
{
    using T = SyncOutboxTable;
    SyncOutboxCompanion c = outboxInsert("a3");
    // Both nullable columns start with a value, so the update below can clear one of them while
    // the other shows that an absent slot is left untouched.
    c.notBeforeAt = Instant::fromUnixSeconds(1'700'000'030);
    c.serverResponseJson = "{\"x\":1}";
    insert<T>(db, c);

    SyncOutboxCompanion change;
    change.notBeforeAt = Value<Instant>::null();
    change.status = "pushing";
    // Just the two present slots become columns. Their first member is the column's index: status
    // is 11 and not_before_at is 13, so status leads although it was assigned second.
    ASSERT_EQ(toColumns<T>(change).size(), 2u);
    EXPECT_EQ(toColumns<T>(change)[0].first, int(T::status));  // column order, not slot order
    // The result is the number of rows changed.
    EXPECT_EQ(update<T>(db, change, Where<T>::eq(T::clientActionId, "a3")), 1);

    const SyncOutboxData row = outboxRow("a3");
    EXPECT_FALSE(row.notBeforeAt.has_value());
    EXPECT_EQ(row.status, "pushing");
    EXPECT_EQ(row.serverResponseJson, std::optional<QString>("{\"x\":1}"));
}

TEST_F(TypedTableTest, PresentNullInNotNullColumnCannotBeWritten)
{
    using T = SyncOutboxTable;
    insert<T>(db, outboxInsert("a4"));
    SyncOutboxCompanion change;
    // A present null is not the same as asking for the default: status has the default 'queued',
    // yet the null is refused rather than replaced by it.
    change.status = Value<QString>::null();
    EXPECT_THROW(toColumns<T>(change), TypedTableError);
    // Without its second argument the check runs as for an update. Otherwise the absent required
    // columns would be reported as well, and there would be more than this one failure.
    const IntegrityReport report = validateIntegrity<T>(change);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].reason, IntegrityFailure::Reason::NullNotAllowed);
    EXPECT_THROW(update<T>(db, change, Where<T>::eq(T::clientActionId, "a4")), TypedTableError);
    // The row still holds what the insert gave it, so the refused update wrote nothing.
    EXPECT_EQ(outboxRow("a4").status, "queued");
}

TEST_F(TypedTableTest, UpdateWithoutPresentSlotChangesNothing)
{
    using T = SyncOutboxTable;
    insert<T>(db, outboxInsert("a5"));
    // The filter matches one row, but with no column to set there is nothing to write and the
    // count is 0, not 1.
    EXPECT_EQ(update<T>(db, SyncOutboxCompanion{}, Where<T>::eq(T::clientActionId, "a5")), 0);
}

TEST_F(TypedTableTest, UpsertOnPrimaryKeyKeepsOneRowAndUpdatesGivenColumns)
{
    using T = SyncCursorsTable;
    SyncCursorsCompanion first;
    first.scopeKey = "bootstrap";
    first.clinicId = "c1";
    first.locationId = "l1";
    first.cursor = "cur-1";
    first.completedAt = kTypedAt;
    upsert<T>(db, first);

    // Copying keeps scopeKey, the primary key, so the second upsert meets the existing row and has
    // to update it instead of adding another.
    SyncCursorsCompanion second = first;
    second.locationId = "l2";
    second.cursor = "cur-2";
    upsert<T>(db, second);

    const auto rows = select<T>(db);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].locationId, std::optional<QString>("l2"));
    EXPECT_EQ(rows[0].cursor, std::optional<QString>("cur-2"));
    // serverRevision was absent in both companions, so it stays null through the insert and the
    // update.
    EXPECT_FALSE(rows[0].serverRevision.has_value());
}

TEST_F(TypedTableTest, DateTimesAreStoredAsWholeSecondsAndRowsReadBackEqual)
{
    using T = SyncOutboxTable;
    struct Case
    {
        // Microseconds since 1970, finer than the column keeps.
        qint64 writtenMicros;
        // The integer expected in the column, in seconds.
        qint64 storedSeconds;
    };
    // The part of a second is cut off toward zero, not rounded down. For -1'500'000 µs, which is
    // -1.5 s, the column holds -1 where rounding down would give -2; -999 µs becomes 0.
    const Case cases[] = {
        {1'700'000'000'750'000, 1'700'000'000},  // 12:00:00.750 -> 12:00:00
        {1'700'000'000'000'001, 1'700'000'000},  // a part of a millisecond goes too
        {1'700'000'000'000'000, 1'700'000'000},
        {-1'500'000, -1},  // before 1970 the value moves toward the epoch
        {-999, 0},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.writtenMicros);
        // Each case gets its own row ("dt0", "dt1" and so on), since both the primary key and the
        // idempotency key must be unique in the table.
        const QString id = QStringLiteral("dt%1").arg(n++);
        SyncOutboxCompanion companion = outboxInsert(id);
        companion.createdAtLocal = Instant::fromMicros(c.writtenMicros);
        insert<T>(db, companion);
        // Plain SQL bypasses the row mapping, so the check sees the stored integer itself.
        EXPECT_EQ(db.queryValue("SELECT created_at_local FROM sync_outbox WHERE "
                                "client_action_id = ?",
                                id)
                      ->toInt64(),
                  c.storedSeconds);
        const SyncOutboxData read = outboxRow(id);
        EXPECT_EQ(read.createdAtLocal, Instant::fromUnixSeconds(c.storedSeconds));

        // The same values as a row record: what is read back equals what was written, part of
        // a second or not, and hashes the same.
        SyncOutboxData written = read;
        // The rest of the record is a copy of the row read back, so a difference in equality or
        // hash could come only from the part of a second put back here.
        written.createdAtLocal = Instant::fromMicros(c.writtenMicros);
        EXPECT_TRUE(written == read);
        // Equality and hash have to drop the same part of the instant. If the hash still used it,
        // two equal rows could land in different places of a hashed container.
        EXPECT_EQ(rowHash<T>(written), rowHash<T>(read));
    }
}

TEST_F(TypedTableTest, RowsWithInstantsInDifferentStoredSecondsDiffer)
{
    using T = SyncOutboxTable;
    insert<T>(db, outboxInsert("eq"));
    const SyncOutboxData read = outboxRow("eq");
    EXPECT_TRUE(read == outboxRow("eq"));
    SyncOutboxData later = read;
    // The counterpart of the test above: equality ignores a part of a second, but one whole stored
    // second more makes the rows differ.
    later.createdAtLocal = read.createdAtLocal + std::chrono::seconds(1);
    EXPECT_FALSE(later == read);
    SyncOutboxData withRetry = read;
    withRetry.nextRetryAt = read.createdAtLocal;
    EXPECT_FALSE(withRetry == read);  // a set instant and null differ
}

TEST_F(TypedTableTest, DateTimeOutsideTheRangeOfInstantsFailsTheRead)
{
    // Built by hand with the SQL column names as labels, so the test needs neither the table nor a
    // query.
    RawRow raw;
    raw.insert("local_id", navira::sql::Value(QStringLiteral("l")));
    raw.insert("server_id", navira::sql::Value(QStringLiteral("s")));
    raw.insert("entity_type", navira::sql::Value(QStringLiteral("patient")));
    raw.insert("client_action_id", navira::sql::Value(QStringLiteral("a")));
    // 9'223'372'036'854'775 seconds still fit in 64 bits when counted in milliseconds, but not in
    // microseconds. The read has to fail instead of returning an instant that wrapped around.
    raw.insert("mapped_at", navira::sql::Value(std::numeric_limits<qint64>::max() / 1000));
    EXPECT_THROW(mapRow<SyncIdMapsTable>(raw), TypedTableError);
    // Inserting under the same label replaces the earlier value. -9'000'000'000'000 s is -9×10^18
    // µs, just inside the 64-bit limit of about -9.22×10^18, so a time this far back still reads
    // exactly.
    raw.insert("mapped_at", navira::sql::Value(qint64(-9'000'000'000'000)));
    EXPECT_EQ(mapRow<SyncIdMapsTable>(raw).mappedAt, Instant::fromUnixSeconds(-9'000'000'000'000));
}

TEST_F(TypedTableTest, BooleansAreStoredAsZeroOrOneAndAnyNonZeroReadsTrue)
{
    using T = DeskActorGrantsTable;
    DeskActorGrantsCompanion c;
    c.userId = "u1";
    c.clinicId = "c1";
    c.grantsCapturedAt = kTypedAt;
    c.isActiveActor = true;
    insert<T>(db, c);
    // Read with plain SQL to see the integers. The second column was not given, so its 0 is the
    // declared default.
    EXPECT_EQ(db.queryValue("SELECT is_active_actor FROM desk_actor_grants")->toInt64(), 1);
    EXPECT_EQ(db.queryValue("SELECT took_over_offline FROM desk_actor_grants")->toInt64(), 0);

    // The table's CHECK accepts just 0 and 1, so a stored 2 cannot come from there and the row is
    // made by hand.
    RawRow raw;
    raw.insert("user_id", navira::sql::Value(QStringLiteral("u2")));
    raw.insert("clinic_id", navira::sql::Value(QStringLiteral("c1")));
    // A default-built QString counts as empty text here, not as NULL; a NULL in this NOT NULL
    // column would make mapRow throw.
    raw.insert("display_name", navira::sql::Value(QString()));
    raw.insert("role", navira::sql::Value(QString()));
    raw.insert("permissions_json", navira::sql::Value(QStringLiteral("[]")));
    raw.insert("grants_captured_at", navira::sql::Value(qint64(1)));
    raw.insert("is_active_actor", navira::sql::Value(qint64(2)));
    raw.insert("took_over_offline", navira::sql::Value(qint64(0)));
    const DeskActorGrant grant = mapRow<T>(raw);
    EXPECT_TRUE(grant.isActiveActor);
    EXPECT_FALSE(grant.tookOverOffline);
    // The raw row has no active_since label at all; a nullable column that is missing reads as
    // null.
    EXPECT_FALSE(grant.activeSince.has_value());
}

TEST_F(TypedTableTest, MapFailsOnNullInNotNullColumnAndReadsUnderAPrefix)
{
    using T = SyncIdMapsTable;
    RawRow raw;
    raw.insert("p.local_id", navira::sql::Value(QStringLiteral("l")));
    raw.insert("p.server_id", navira::sql::Value(QStringLiteral("s")));
    raw.insert("p.entity_type", navira::sql::Value(QStringLiteral("patient")));
    raw.insert("p.client_action_id", navira::sql::Value(QStringLiteral("a")));
    raw.insert("p.mapped_at", navira::sql::Value(qint64(5)));
    // A decoy: with the prefix "p" the label "p.local_id" has to win, so the result is "l" and not
    // "bare".
    raw.insert("local_id", navira::sql::Value(QStringLiteral("bare")));
    EXPECT_EQ(mapRow<T>(raw, QStringLiteral("p")).localId, "l");
    // Without the prefix only the bare labels count, and the bare row lacks required columns.
    EXPECT_THROW(mapRow<T>(raw), TypedTableError);

    // A default-built Value is SQL NULL, and it replaces the "s" that was stored under this label.
    raw.insert("p.server_id", navira::sql::Value());
    try {
        mapRow<T>(raw, QStringLiteral("p"));
        FAIL() << "NULL in a NOT NULL column was accepted";
    } catch (const TypedTableError &e) {
        // Failures while reading name the table and the SQL column, whereas a refused insert names
        // the companion's field.
        EXPECT_NE(std::string(e.what()).find("sync_id_maps.server_id"), std::string::npos);
    }
}

TEST_F(TypedTableTest, QueryWithNullInNotNullColumnFailsAsAWhole)
{
    // The same columns as sync_id_maps but without NOT NULL, so SQLite accepts the null that the
    // declared table would reject.
    db.exec(
        "CREATE TABLE loose (local_id TEXT, server_id TEXT, entity_type TEXT, "
        "client_action_id TEXT, mapped_at INTEGER)");
    db.exec("INSERT INTO loose VALUES ('a', 's', 'e', 'c', 1), ('b', NULL, 'e', 'c', 1)");
    auto statement = db.prepare("SELECT * FROM loose ORDER BY local_id");
    // An exception from mapRow leaves before the return, so the rows collected so far are dropped.
    // ORDER BY puts the good row 'a' first: the failure comes on 'b', after one row was already
    // mapped, and the caller still gets no partial result.
    const auto readAll = [&] {
        std::vector<SyncIdMap> rows;
        while (statement.step())
            rows.push_back(mapRow<SyncIdMapsTable>(detail::rawRowOf(statement)));
        return rows;
    };
    EXPECT_THROW(readAll(), TypedTableError);
}

// Reading a result straight from the statement gives what the label map gives, whatever the
// layout of the result: columns reordered, missing, repeated, under a prefix, or stored in
// another class than declared.
TEST_F(TypedTableTest, ReadingByPositionGivesWhatTheLabelMapGives)
{
    using T = SyncCursorsTable;
    struct Case
    {
        const char *sql;
        // nullptr means reading without a prefix, which is not the same as an empty prefix.
        const char *prefix;
        // True when both ways of reading have to throw TypedTableError.
        bool fails;
    };
    // The checks after the loop pick cases by index (1 to 5), so a new case belongs at the end of
    // the list. The two UNION ALL layouts give two rows each; in the failing one the first row is
    // good and the second is not.
    const Case cases[] = {
        {"SELECT 'k' AS scope_key, 'c' AS clinic_id, NULL AS location_id, 'x' AS cursor, "
         "5 AS server_revision, 60 AS completed_at",
         nullptr,
         false},
        {"SELECT 60 AS completed_at, 5 AS server_revision, 'x' AS cursor, 'l' AS location_id, "
         "'c' AS clinic_id, 'k' AS scope_key",
         nullptr,
         false},
        {"SELECT 'c' AS clinic_id, 'k' AS scope_key", nullptr, false},
        {"SELECT 'first' AS scope_key, 'c' AS clinic_id, 'second' AS scope_key", nullptr, false},
        {"SELECT 'bare' AS scope_key, 'k' AS \"p.scope_key\", 'c' AS \"p.clinic_id\", "
         "'c2' AS clinic_id",
         "p",
         false},
        {"SELECT 7 AS scope_key, 'c' AS clinic_id, 2.5 AS cursor, ' 42 ' AS server_revision, "
         "9.9 AS completed_at",
         nullptr,
         false},
        {"SELECT 'a' AS scope_key, 'c' AS clinic_id UNION ALL SELECT 'b', 'd'", nullptr, false},
        {"SELECT 'k' AS scope_key", nullptr, true},
        {"SELECT 'k' AS scope_key, NULL AS clinic_id", nullptr, true},
        {"SELECT 'k' AS scope_key, 'c' AS clinic_id, 'many' AS server_revision", nullptr, true},
        {"SELECT 'a' AS scope_key, 'c' AS clinic_id UNION ALL SELECT 'b', NULL", nullptr, true},
    };
    using Rows = std::vector<SyncCursor>;
    // Turns a TypedTableError into an empty optional so that the outcomes of both ways can be
    // compared. Any other exception passes through and fails the test.
    const auto readAll = [&](const Case &c, bool byPosition) -> std::optional<Rows> {
        const std::optional<QString> prefix
            = c.prefix ? std::optional<QString>(QString::fromLatin1(c.prefix)) : std::nullopt;
        // Prepared anew for each call, because reading steps the statement to its end.
        auto statement = db.prepare(c.sql);
        try {
            if (byPosition)
                return readRows<T>(statement, prefix);
            Rows rows;
            while (statement.step())
                rows.push_back(mapRow<T>(detail::rawRowOf(statement), prefix));
            return rows;
        } catch (const TypedTableError &) {
            return std::nullopt;
        }
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        const std::optional<Rows> byLabel = readAll(c, false);
        const std::optional<Rows> byPosition = readAll(c, true);
        // Each way is held against the expected outcome by itself. Comparing them only with each
        // other would miss a layout that both wrongly refuse.
        EXPECT_EQ(byLabel.has_value(), !c.fails);
        EXPECT_EQ(byPosition.has_value(), !c.fails);
        // The expectations above do not stop the test, so the optionals are checked before they
        // are dereferenced.
        if (byLabel && byPosition) {
            EXPECT_EQ(*byLabel, *byPosition);
        }
    }

    // What the layouts read as, beyond agreeing.
    const auto only = [&](const Case &c) {
        // Takes the first row read by position; value() throws if the read failed, and at(0)
        // throws if it gave no rows.
        return readAll(c, true).value().at(0);
    };
    EXPECT_EQ(only(cases[1]).locationId, "l");
    EXPECT_EQ(only(cases[1]).completedAt, Instant::fromUnixSeconds(60));
    // The layout holds just the two required columns; the nullable ones it lacks read as null.
    EXPECT_FALSE(only(cases[2]).serverRevision.has_value());
    EXPECT_EQ(only(cases[3]).scopeKey, "second");  // the later label counts
    EXPECT_EQ(only(cases[4]).scopeKey, "k");
    EXPECT_EQ(only(cases[4]).clinicId, "c");
    // Values stored in another class are converted: the integer 7 becomes "7", the real 2.5
    // becomes "2.5", the text ' 42 ' becomes 42 and 9.9 loses its fraction to become second 9.
    // Text that is no number, such as 'many' in a case above, fails the read, where a plain SQLite
    // cast would give 0.
    const SyncCursor converted = only(cases[5]);
    EXPECT_EQ(converted.scopeKey, "7");
    EXPECT_EQ(converted.cursor, "2.5");
    EXPECT_EQ(converted.serverRevision, 42);
    EXPECT_EQ(converted.completedAt, Instant::fromUnixSeconds(9));
}

// A cached statement over "*" is prepared again by SQLite when the table gains a column; the
// columns are matched on each run, so the new column is read.
TEST_F(TypedTableTest, ARunAfterAColumnIsAddedReadsTheNewColumn)
{
    using T = SyncCursorsTable;
    // A connection of its own, because the fixture's database already has sync_cursors with its
    // full set of columns.
    Connection narrow(Connection::kInMemory);
    narrow.exec(
        "CREATE TABLE sync_cursors (scope_key TEXT NOT NULL PRIMARY KEY, clinic_id TEXT NOT NULL)");
    narrow.exec("INSERT INTO sync_cursors VALUES ('k', 'c')");
    // The cursor column does not exist yet and reads as null. This first run is also what puts the
    // select on this connection before the table changes.
    EXPECT_FALSE(select<T>(narrow).at(0).cursor.has_value());
    // SQLite gives existing rows the default of an added column, so the row inserted earlier now
    // reads 'z'.
    narrow.exec("ALTER TABLE sync_cursors ADD COLUMN cursor TEXT DEFAULT 'z'");
    EXPECT_EQ(select<T>(narrow).at(0).cursor, "z");
}

TEST_F(TypedTableTest, PaymentRecordWritesRequiredColumnsAlwaysAndNullableOnlyWhenSet)
{
    using T = LocalPaymentRecordsTable;
    const Instant at = kTypedAt;
    // Leaves every nullable field empty. creditAmount is also left out, although its column is NOT
    // NULL, so it keeps the value the record type gives it.
    LocalPaymentRecord sparse{.id = "p1",
                              .clinicId = "c",
                              .localCreatedAt = at,
                              .localUpdatedAt = at,
                              .syncState = "clean",
                              .paymentLocationId = "l",
                              .patientId = "pt",
                              .amount = 150000,
                              .kind = "RECEIPT",
                              .currency = "IRT",
                              .method = "CASH",
                              .receivedAt = at,
                              .receivedByUserId = "u",
                              .allocationJson = "[]"};
    // The 14 fields set above plus creditAmount, which is written even though nothing was assigned
    // to it here.
    EXPECT_EQ(toColumns<T>(sparse).size(), 15u);

    LocalPaymentRecord full = sparse;
    // Puts a default-built value into each optional field. An optional holding "" or 0 is set, so
    // its column has to be written: 15 required and 19 nullable ones make 34.
    T::forEachField(full, [&](const ColumnSpec &, auto &field) {
        using F = std::remove_cvref_t<decltype(field)>;
        if constexpr (detail::IsOptional<F>::value)
            field = typename F::value_type{};
    });
    const ColumnValues all = toColumns<T>(full);
    ASSERT_EQ(all.size(), 34u);
    // Indexes 0 to 33 in order, so no column is missing, repeated or out of place.
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].first, int(i));

    LocalPaymentRecord other = sparse;
    other.serverBillingReceiptId = QString();
    EXPECT_FALSE(other == sparse);  // "" and null differ

    insert<T>(db, sparse);
    const auto back = select<T>(db);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], sparse);
    EXPECT_EQ(toJson<T>(back[0])["amount"], 150000);
    // JSON carries instants in milliseconds, while the column holds seconds: 1'700'000'000 × 1000.
    EXPECT_EQ(toJson<T>(back[0])["receivedAt"], 1'700'000'000'000LL);
    EXPECT_TRUE(toJson<T>(back[0])["note"].is_null());
}

// Filters take only their own table's columns; this is the check that a column of another table
// does not compile as a filter.
static_assert(FilterColumnOf<SyncOutboxTable, SyncOutboxTable::Column>);
static_assert(!FilterColumnOf<SyncOutboxTable, PatientsTable::Column>);
static_assert(!FilterColumnOf<PatientsTable, DayNotesTable::Column>);  // both have an id column
// A bare index is refused as well, so a filter has to name its column through the table's own
// Column type.
static_assert(!FilterColumnOf<SyncOutboxTable, int>);

TEST(TypedTableForms, CompanionAndRowTextForms)
{
    SyncIdMapsCompanion c;
    c.localId = "a";
    // An explicit absent() prints the same as the slots that were not touched. The text also ends
    // with a rowid slot, which is not among the table's five declared columns.
    c.serverId = Value<QString>::absent();
    EXPECT_EQ(toText<SyncIdMapsTable>(c).toStdString(),
              "SyncIdMapsCompanion(localId: Value(a), serverId: Value.absent(), entityType: "
              "Value.absent(), clientActionId: Value.absent(), mappedAt: Value.absent(), rowid: "
              "Value.absent())");
    SyncCursor cursor{.scopeKey = "bootstrap", .clinicId = "c"};
    EXPECT_EQ(toText<SyncCursorsTable>(cursor).toStdString(),
              "SyncCursor(scopeKey: bootstrap, clinicId: c, locationId: null, cursor: null, "
              "serverRevision: null, completedAt: null)");

    // Date-times are shown on the workstation's wall clock.
    cursor.completedAt = kTypedAt + std::chrono::milliseconds(250);
    // The expected text is built by Qt in the machine's own time zone, so the test holds wherever
    // it runs. The 250 ms appear in the text although storing and comparing rows would drop them.
    const QString local = QDateTime::fromMSecsSinceEpoch(1'700'000'000'250, Qt::LocalTime)
                              .toString(Qt::ISODateWithMs);
    EXPECT_TRUE(toText<SyncCursorsTable>(cursor).endsWith(QLatin1String("completedAt: ") + local
                                                          + QLatin1Char(')')));
}

TEST(TypedTableForms, TableObjectsAreEqualOnlyWithSameAliasAndDatabase)
{
    // Their values do not matter; the two variables just provide two different addresses to stand
    // for two databases.
    int databaseA = 0;
    int databaseB = 0;
    const TableObject<InvoiceSummariesTable> table(&databaseA);
    const auto excluded = table.createAlias(QStringLiteral("excluded"));
    // An alias changes the name used for the table but not the entity behind it, and that is
    // enough to make the two objects unequal.
    EXPECT_EQ(excluded.aliasedName(), "excluded");
    EXPECT_EQ(excluded.entityName(), "invoice_summaries");
    EXPECT_FALSE(table == excluded);
    EXPECT_TRUE(table == TableObject<InvoiceSummariesTable>(&databaseA));
    EXPECT_FALSE(table == TableObject<InvoiceSummariesTable>(&databaseB));
    // Objects that compare equal must hash alike, or a lookup in a QHash would miss them.
    EXPECT_EQ(qHash(table), qHash(TableObject<InvoiceSummariesTable>(&databaseA)));
}

TEST_F(TypedTableTest, SwitchingTheActiveActorLeavesExactlyOneActive)
{
    using T = DeskActorGrantsTable;
    const Instant at = kTypedAt;
    for (const char *user : {"u1", "u2", "u3"}) {
        DeskActorGrantsCompanion c;
        c.userId = user;
        c.clinicId = "c";
        c.grantsCapturedAt = at;
        // u1 starts as the one active actor, though all three rows get an activeSince, so the
        // switch has something to clear.
        c.isActiveActor = QString::fromLatin1(user) == "u1";
        c.activeSince = at;
        insert<T>(db, c);
    }
    // The time and the final true are read back below as activeSince and tookOverOffline of the
    // new actor.
    EXPECT_TRUE(switchActiveActor(db, "u2", at + std::chrono::seconds(60), true));
    const auto active = select<T>(db, Where<T>::eq(T::isActiveActor, sqlValue(true)));
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0].userId, "u2");
    EXPECT_TRUE(active[0].tookOverOffline);
    EXPECT_EQ(active[0].activeSince, at + std::chrono::seconds(60));
    const auto u1 = selectOne<T>(db, Where<T>::eq(T::userId, "u1"));
    EXPECT_FALSE(u1->activeSince.has_value());

    // An unknown user changes nothing: the clearing update is rolled back with it.
    EXPECT_FALSE(switchActiveActor(db, "nobody", at, false));
    // Had the clearing update been kept after the failed switch, there would be no active actor
    // and the size would be 0.
    EXPECT_EQ(select<T>(db, Where<T>::eq(T::isActiveActor, sqlValue(true))).size(), 1u);
}

// Every declared table, from the one table list: a row with every field set, and one with every
// nullable field null, is written and read back equal. The instants carry a part of a second,
// which the file drops.
template<class List>
struct GtestTypesOf;
// Unpacks the pack, so TableList<A, B> gives Types<A, B>. The general template is declared without
// a body, so anything but a TableList fails to compile.
template<class... Tables>
struct GtestTypesOf<TableList<Tables...>>
{
    using type = ::testing::Types<Tables...>;
};

// Each table type gets its own instantiation with a fresh, empty database; the test creates the
// one table it needs.
template<class D>
class EveryTableTest : public ::testing::Test
{
protected:
    // Visits the fields in the order forEachField gives them. Fields that are not optional are
    // filled in any case; optional ones stay null unless fillNullable is set.
    static typename D::Row sampleRow(bool fillNullable)
    {
        typename D::Row row;
        qint64 n = 0;
        D::forEachField(row, [&](const ColumnSpec &, auto &field) {
            // Counted for skipped fields too, so a field's value depends on its position alone. In
            // SyncCursor the first two texts are "v1" and "v2" and serverRevision, the fifth
            // field, is 1005; two swapped columns of these types would therefore show.
            ++n;
            using Field = std::remove_cvref_t<decltype(field)>;
            if constexpr (detail::IsOptional<Field>::value) {
                if (fillNullable)
                    field = sampleValue<typename Field::value_type>(n);
            } else {
                field = sampleValue<Field>(n);
            }
        });
        return row;
    }

    // Chooses the value by field type. Types other than text, integer and bool reach the last
    // branch, which yields an instant, so a new field type needs a branch of its own unless an
    // instant converts to it.
    template<class V>
    static V sampleValue(qint64 n)
    {
        if constexpr (std::is_same_v<V, QString>)
            return QStringLiteral("v%1").arg(n);
        else if constexpr (std::is_same_v<V, qint64>)
            return 1000 + n;
        else if constexpr (std::is_same_v<V, bool>)
            return n % 2 == 0;
        else
            return kTypedAt + std::chrono::seconds(n) + std::chrono::microseconds(123'456);
    }

    Connection db{Connection::kInMemory};
};

TYPED_TEST_SUITE(EveryTableTest, GtestTypesOf<AllTables>::type);

TYPED_TEST(EveryTableTest, RowReadBackEqualsRowWritten)
{
    using D = TypeParam;
    // The base class depends on the template parameter, so its members are reachable only through
    // this->.
    this->db.exec(createTableSql<D>());
    for (const bool fillNullable : {true, false}) {
        SCOPED_TRACE(fillNullable);
        const typename D::Row written = this->sampleRow(fillNullable);
        // Both passes give the required fields the same values, the primary key included, so the
        // second insert would collide with the row of the first pass if the table were not
        // emptied.
        deleteWhere<D>(this->db);
        insert<D>(this->db, written);
        const auto rows = select<D>(this->db);
        ASSERT_EQ(rows.size(), 1u);
        // Compared inside EXPECT_TRUE with the row's text as the message, which shows the values
        // that were read when a table fails.
        EXPECT_TRUE(rows[0] == written) << toText<D>(rows[0]).toStdString();
        EXPECT_EQ(rowHash<D>(rows[0]), rowHash<D>(written));
    }
}

}  // namespace
