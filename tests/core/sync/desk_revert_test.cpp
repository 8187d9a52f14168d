/*
 * Checks the recipes that put local rows back after a desk change. A recipe is captured from rows
 * before they change or built from single steps, can be joined with another, is stored as JSON
 * text, and runs in one transaction with its last step first. A step carries either the columns to
 * write back or no row at all, which means deletion. The server revision, the server's deletion
 * mark and the sync state follow rules of their own instead of coming straight from the capture,
 * and the table-driven tests in the middle pin these down.
 */
#include "support/sync/outbox_fixture.h"

#include "core/db/tables/file_tables.h"
#include "core/sync/desk_revert.h"

namespace navira {
namespace {

using Files = db::LocalFilesTable;
using Conflicts = db::SyncConflictsTable;

class DeskRevertTest : public OutboxFixture
{
public:
    void addFile(const char *id, const char *name, qint64 size)
    {
        // The job copies the pointers and not the text. Awaiting it here keeps the caller's
        // strings valid until the insert has run.
        await(database->write([=](sql::Connection &c) {
            testing::LocalFileRowBuilder{}.id(id).fileName(name).sizeBytes(size).insertInto(c);
        }));
    }
    std::optional<db::LocalFile> file(const char *id)
    {
        return await(database->read([=](sql::Connection &c) {
            return db::selectOne<Files>(c,
                                        db::Where<Files>::eq(Files::id, QString::fromLatin1(id)));
        }));
    }
    bool conflictExists(const char *id)
    {
        return await(database->read([=](sql::Connection &c) {
            return db::selectOne<Conflicts>(
                       c, db::Where<Conflicts>::eq(Conflicts::id, QString::fromLatin1(id)))
                .has_value();
        }));
    }
    // Without columns the whole row is captured and the step is marked whole; with columns it is
    // partial. Ids that have no row add no step.
    DeskRevert capture(QStringList ids, std::vector<Files::Column> columns = {})
    {
        return await(database->read(
            [=](sql::Connection &c) { return DeskRevert::capture<Files>(c, ids, columns); }));
    }
    // One transaction holds all steps, so the row changes of a recipe take effect together.
    void apply(const DeskRevert &revert)
    {
        await(database->transaction([=](sql::Connection &c) { revert.apply(c); }));
    }
    // Sets exactly three columns, the ones the first test captures, so that a restore has to bring
    // back each of them.
    void change(const char *id, const char *name, qint64 size, const char *note)
    {
        db::LocalFilesCompanion f;
        f.fileName = QString::fromLatin1(name);
        f.sizeBytes = size;
        f.note = QString::fromLatin1(note);
        await(database->write([=](sql::Connection &c) {
            db::update<Files>(c, f, db::Where<Files>::eq(Files::id, QString::fromLatin1(id)));
        }));
    }
    std::optional<db::Appointment> appointment(const char *id)
    {
        using Appointments = db::AppointmentsTable;
        return await(database->read([=](sql::Connection &c) {
            return db::selectOne<Appointments>(
                c, db::Where<Appointments>::eq(Appointments::id, QString::fromLatin1(id)));
        }));
    }
    void remove(const char *id)
    {
        await(database->write([=](sql::Connection &c) {
            db::deleteWhere<Files>(c, db::Where<Files>::eq(Files::id, QString::fromLatin1(id)));
        }));
    }
};

TEST_F(DeskRevertTest, CreatedThenCaptureAppliesInReverse)
{
    addFile("f-1", "a.pdf", 10);
    // Has to be captured before change() runs, as the recipe holds the values found at this
    // moment. The note is null here.
    const DeskRevert captured
        = capture({QStringLiteral("f-1")}, {Files::fileName, Files::sizeBytes, Files::note});
    // The call-log pattern: a new row, then some columns of an existing one.
    addConflict("c-1", "a");
    // The created row's step comes first in the sum and therefore runs last: the file's columns
    // are restored, then conflict c-1 is deleted.
    const DeskRevert recipe = DeskRevert::created<Conflicts>(QStringLiteral("c-1")) + captured;
    ASSERT_EQ(recipe.steps().size(), 2u);
    change("f-1", "b.pdf", 20, "changed");

    // Goes through the stored text, which shows that encoding loses nothing the restore needs.
    apply(DeskRevert::decode(recipe.encode()).value());

    EXPECT_FALSE(conflictExists("c-1"));
    const auto restored = file("f-1");
    EXPECT_EQ(restored->fileName, u"a.pdf");
    EXPECT_EQ(restored->sizeBytes, 10);
    // The null note was captured as a value, so it is written back and clears "changed" instead of
    // being skipped.
    EXPECT_FALSE(restored->note);

    // Applied again: the created row is already gone, which is no error.
    EXPECT_NO_THROW(apply(recipe));
}

TEST_F(DeskRevertTest, AWholeRowComesBackAPartialRowDoesNot)
{
    addFile("f-1", "a.pdf", 10);
    addFile("f-2", "b.pdf", 20);
    const DeskRevert whole = capture({QStringLiteral("f-1")});
    const DeskRevert partial = capture({QStringLiteral("f-2")}, {Files::fileName});
    EXPECT_TRUE(whole.steps().front().whole);
    EXPECT_FALSE(partial.steps().front().whole);
    const auto before = file("f-1");
    remove("f-1");
    remove("f-2");

    // Both rows are gone by now. The whole step can insert f-1 again, while the partial one knows
    // just the file name of f-2 and so does not recreate it.
    apply(whole + partial);

    // Compares complete rows, so a column lost on the way through the capture would show.
    EXPECT_EQ(file("f-1"), before);
    EXPECT_FALSE(file("f-2"));
}

// A row put back never goes behind the server revision the mirror has seen since it was captured;
// the other columns come back as captured.
TEST_F(DeskRevertTest, TheServerRevisionNeverMovesBack)
{
    struct Case
    {
        std::optional<qint64> stored;
        std::optional<qint64> captured;
        std::optional<qint64> after;
    };
    // The higher revision wins: a stored 9 beats a captured 5, and a captured 5 beats a stored 3.
    // A missing revision counts as lower than a number, so a captured null does not erase 9.
    const Case cases[] = {
        {9, 5, 9},
        {3, 5, 5},
        {9, std::nullopt, 9},
        {std::nullopt, 5, 5},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    using Appointments = db::AppointmentsTable;
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.stored) + " "
                     + ::testing::PrintToString(c.captured));
        await(database->write([&](sql::Connection &connection) {
            // The cases reuse the id apt-1, so the row of the previous case has to go before the
            // next insert.
            db::deleteWhere<Appointments>(connection);
            auto row = testing::AppointmentRowBuilder{}
                           .id(QStringLiteral("apt-1"))
                           .status(QStringLiteral("CONFIRMED"));
            if (c.stored)
                row.serverRevision(*c.stored);
            row.insertInto(connection);
        }));
        json::Json captured{{"status", "SCHEDULED"}, {"sync_state", "clean"}};
        // An absent revision is written as a null under its key, which is not the same as leaving
        // the key out of the capture.
        captured["server_revision"] = c.captured ? json::Json(*c.captured) : json::Json();
        apply(DeskRevert({RevertStep{
            QStringLiteral("appointments"), QStringLiteral("apt-1"), captured, false}}));

        const auto row = appointment("apt-1");
        ASSERT_TRUE(row);
        // The restored status proves that the step ran; without this check, a recipe that did
        // nothing would pass the cases where the stored revision stays.
        EXPECT_EQ(row->status, u"SCHEDULED");
        EXPECT_EQ(row->serverRevision, c.after);
    }
}

// A deletion is the server's alone: a row it deleted after the capture stays deleted and marked
// so, whatever state a verdict left it in; a live row that no open action holds is clean.
TEST_F(DeskRevertTest, ARowTheServerDeletedStaysDeleted)
{
    struct Case
    {
        std::optional<qint64> deletedAt;
        const char *state;
        const char *after;
    };
    const Case cases[] = {
        {1'700'000'000, "deleted", "deleted"},
        {1'700'000'000, "conflicted", "deleted"},
        {std::nullopt, "dirty", "clean"},
    };
    using Appointments = db::AppointmentsTable;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        await(database->write([&](sql::Connection &connection) {
            db::deleteWhere<Appointments>(connection);
            testing::AppointmentRowBuilder{}
                .id(QStringLiteral("apt-1"))
                .status(QStringLiteral("CONFIRMED"))
                .insertInto(connection);
            // An empty deletedAt is bound as SQL null, which makes the row a live one.
            connection.execute(
                "UPDATE appointments SET sync_state = ?, server_deleted_at = ? WHERE id = 'apt-1'",
                QString::fromLatin1(c.state),
                c.deletedAt);
        }));
        // The capture claims a clean row without a deletion mark, so an expected "deleted" cannot
        // have come from it.
        const json::Json captured{
            {"status", "SCHEDULED"}, {"sync_state", "clean"}, {"server_deleted_at", nullptr}};
        // The step is whole although the row still exists, so this takes the path where a present
        // row is overwritten and not inserted.
        apply(DeskRevert(
            {RevertStep{QStringLiteral("appointments"), QStringLiteral("apt-1"), captured, true}}));

        const auto row = appointment("apt-1");
        ASSERT_TRUE(row);
        // A row deleted by the server still gets its other captured columns back; the deletion
        // mark and the sync state are what the capture cannot change.
        EXPECT_EQ(row->status, u"SCHEDULED");
        EXPECT_EQ(row->syncState, QString::fromLatin1(c.after));
        EXPECT_EQ(row->serverDeletedAt.has_value(), c.deletedAt.has_value());
    }
}

// The sync state a capture saw said what the outbox held then. A row put back is clean once no
// open action holds it (its own record, or a row its revert names), whatever was captured or left
// out; while one does, it stays unsynced, keeping a refusal's mark. A row gone and put back whole
// takes the same state.
TEST_F(DeskRevertTest, ARowPutBackTakesItsSyncStateFromTheOutboxNotFromTheCapture)
{
    using Appointments = db::AppointmentsTable;
    struct Case
    {
        const char *label;
        const char *captured;  // nullptr: the capture left the sync state out
        const char *stored;    // nullptr: the row is gone
        const char *holder;    // the status of another action on the row, or nullptr
        bool holderNamesItByRevert;
        const char *after;
    };
    // Queued, blocked and rejected actions hold the row, while accepted and discarded ones do not.
    // A stored "rejected" therefore becomes clean with nothing open but stays when a refused
    // action holds the row. A held row marked clean turns dirty, and so does one inserted again
    // while a blocked action holds it.
    const Case cases[] = {
        {"captured dirty, nothing open", "dirty", "rejected", nullptr, false, "clean"},
        {"left out, nothing open", nullptr, "rejected", nullptr, false, "clean"},
        {"held by a closed action only", "dirty", "dirty", "discarded", false, "clean"},
        {"held by an accepted action only", "dirty", "dirty", "accepted", false, "clean"},
        {"held by a queued action", "clean", "dirty", "queued", false, "dirty"},
        {"held, though marked clean", "clean", "clean", "queued", false, "dirty"},
        {"held by a refused action", "clean", "rejected", "rejected", false, "rejected"},
        {"named by an open action's revert", "clean", "dirty", "queued", true, "dirty"},
        {"gone, nothing open", "dirty", nullptr, nullptr, false, "clean"},
        {"gone, held", "clean", nullptr, "blocked", false, "dirty"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Declared outside the job, which fills it by reference. The await below ends before the
        // recipe is built from it.
        json::Json captured = json::Json::object();
        await(database->write([&](sql::Connection &connection) {
            db::deleteWhere<Appointments>(connection);
            db::deleteWhere<Outbox>(connection);
            testing::AppointmentRowBuilder{}
                .id(QStringLiteral("apt-1"))
                .status(QStringLiteral("SCHEDULED"))
                .insertInto(connection);
            // A row that still exists needs its status alone. A row about to be deleted is
            // captured whole, since putting it back means inserting all its columns.
            captured = c.stored ? DeskRevert::capture<Appointments>(
                                      connection, {QStringLiteral("apt-1")}, {Appointments::status})
                                      .steps()
                                      .front()
                                      .row.value()
                                : DeskRevert::capture<Appointments>(connection,
                                                                    {QStringLiteral("apt-1")})
                                      .steps()
                                      .front()
                                      .row.value();
            // Replaces or removes the state the capture took, so the case decides what the recipe
            // claims. A capture of the status alone has no such key, and erasing an absent key
            // does nothing.
            if (c.captured)
                captured["sync_state"] = c.captured;
            else
                captured.erase("sync_state");
            if (c.stored)
                connection.execute(
                    "UPDATE appointments SET status = 'CONFIRMED', sync_state = ? WHERE id = ?",
                    QString::fromLatin1(c.stored),
                    QStringLiteral("apt-1"));
            else
                db::deleteWhere<Appointments>(connection);
            if (c.holder) {
                testing::OutboxRowBuilder holder;
                holder.clientActionId(QStringLiteral("holder"))
                    .idempotencyKey(QStringLiteral("key-holder"))
                    .status(QString::fromLatin1(c.holder));
                // This action is on another entity, apt-other, so its revert is the one link to
                // apt-1. The row must count as held through that link too.
                if (c.holderNamesItByRevert) {
                    const json::Json row{{"status", "SCHEDULED"}};
                    holder.entityId(QStringLiteral("apt-other"))
                        .revertJson(DeskRevert({RevertStep{QStringLiteral("appointments"),
                                                           QStringLiteral("apt-1"),
                                                           row,
                                                           false}})
                                        .encode());
                }
                holder.insertInto(connection);
            }
        }));
        // Whole just for the rows that are gone, because a partial step would not insert them
        // again.
        apply(DeskRevert({RevertStep{
            QStringLiteral("appointments"), QStringLiteral("apt-1"), captured, !c.stored}}));
        const auto row = appointment("apt-1");
        ASSERT_TRUE(row);
        EXPECT_EQ(row->status, u"SCHEDULED");
        EXPECT_EQ(row->syncState, QString::fromLatin1(c.after));
    }
}

// The captured sync state is the row's before the change (unsent then, perhaps, and accepted
// since): it is never written back. A row that no open action holds any more is as the server
// has it, clean; one that another action still holds keeps the state that action left.
TEST_F(DeskRevertTest, TheSyncStateIsNeverTakenFromTheCapture)
{
    struct Case
    {
        const char *name;
        const char *state;
        const char *otherAction;  // the status of another action on the row, or none
        const char *after;
    };
    // The capture below says "dirty" each time, so the first case, which ends clean, shows that
    // the captured state was not copied. In the third the row keeps "rejected" because the refused
    // action still holds it.
    const Case cases[] = {
        {"nothing open", "dirty", nullptr, "clean"},
        {"another action unsent", "dirty", "queued", "dirty"},
        {"another action refused", "rejected", "rejected", "rejected"},
    };
    using Appointments = db::AppointmentsTable;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        await(database->write([&](sql::Connection &connection) {
            db::deleteWhere<Appointments>(connection);
            // An action left by the previous case would still hold apt-1 and change the expected
            // state.
            connection.execute("DELETE FROM sync_outbox");
            testing::AppointmentRowBuilder{}
                .id(QStringLiteral("apt-1"))
                .status(QStringLiteral("CONFIRMED"))
                .syncState(QString::fromLatin1(c.state))
                .insertInto(connection);
        }));
        // The action is made by the normal enqueue path and then forced into the status of the
        // case, while the test above inserts its outbox rows directly.
        if (c.otherAction)
            setStatus(enqueue(confirm("apt-1")), c.otherAction);
        const json::Json captured{{"status", "SCHEDULED"}, {"sync_state", "dirty"}};
        apply(DeskRevert({RevertStep{
            QStringLiteral("appointments"), QStringLiteral("apt-1"), captured, false}}));

        const auto row = appointment("apt-1");
        ASSERT_TRUE(row);
        EXPECT_EQ(row->status, u"SCHEDULED");
        EXPECT_EQ(row->syncState, QString::fromLatin1(c.after));
    }
}

TEST_F(DeskRevertTest, EmptyAndAbsentRecipes)
{
    // Neither id has a row, so the capture adds no step and the recipe is empty instead of
    // failing.
    const DeskRevert none = capture({QStringLiteral("nope"), QStringLiteral("gone")});
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.encode(), u"[]");
    EXPECT_NO_THROW(apply(none));
    // A stored "[]" is a recipe without steps, whereas absent text gives no recipe at all. Callers
    // have to tell the two apart.
    EXPECT_TRUE(DeskRevert::decode(QStringLiteral("[]")).value().isEmpty());
    EXPECT_FALSE(DeskRevert::decode(QString()));
    EXPECT_FALSE(DeskRevert::decode(std::nullopt));
}

TEST_F(DeskRevertTest, StoredFormKeepsKindsAndDefaultsToWhole)
{
    // The text has no "whole" key, which is read as true. The numbers 1 and 2.0 differ in kind on
    // purpose, as an integer must not come back as a floating-point value or the reverse.
    const auto decoded = DeskRevert::decode(QStringLiteral(
        R"([{"table":"local_files","id":"f","row":{"size_bytes":1,"file_name":"x","note":null,)"
        R"("category":2.0}}])"));
    ASSERT_TRUE(decoded);
    const RevertStep &step = decoded->steps().front();
    EXPECT_TRUE(step.whole);
    EXPECT_TRUE((*step.row)["size_bytes"].is_number_integer());
    EXPECT_TRUE((*step.row)["category"].is_number_float());
    // Encoding writes "whole" out even where it was a default, and keeps the columns in the order
    // they were read, with size_bytes before file_name.
    EXPECT_EQ(decoded->encode(),
              QStringLiteral(R"([{"table":"local_files","id":"f","row":{"size_bytes":1,)"
                             R"("file_name":"x","note":null,"category":2.0},"whole":true}])"));
    // JSON values turn into the kinds SQLite stores: true becomes the integer 1, and a JSON null
    // becomes an empty value.
    EXPECT_EQ(revertVariable(json::Json(1)), sql::Value(qint64(1)));
    EXPECT_EQ(revertVariable(json::Json(2.0)), sql::Value(2.0));
    EXPECT_EQ(revertVariable(json::Json(true)), sql::Value(qint64(1)));
    EXPECT_EQ(revertVariable(json::Json(nullptr)), sql::Value());
}

TEST_F(DeskRevertTest, MalformedStoredTextFailsWhole)
{
    // In turn: text cut short, an object instead of a list, a table that is no string, a row that
    // is no object, and a flag that is no boolean. Each has to throw, so that no half-read recipe
    // is returned.
    for (const char *text : {"{",
                             R"({"table":"x"})",
                             R"([{"table":1,"id":"a"}])",
                             R"([{"table":"local_files","id":"a","row":[1]}])",
                             R"([{"table":"local_files","id":"a","whole":"yes"}])"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(DeskRevert::decode(QString::fromLatin1(text)), json::JsonError);
    }
}

TEST_F(DeskRevertTest, UndeclaredNamesAndValuesAreRefusedBeforeAnyWrite)
{
    addFile("f-1", "a.pdf", 10);
    // Builds a partial step for f-1 that sets a single column, so a case differs from a valid step
    // in its table, column or value alone.
    const auto restoreName = [](const char *table, const char *column, json::Json value) {
        json::Json row = json::Json::object();
        row[column] = std::move(value);
        return RevertStep{QString::fromLatin1(table), QStringLiteral("f-1"), row, false};
    };
    // The last step runs first; the bad earlier step must stop the recipe before it.
    const RevertStep good = restoreName("local_files", "file_name", "restored");
    // Table and column names cannot be bound as SQL parameters and have to stand in the statement
    // itself, so a name that is not declared exactly is refused, for a deletion as well as for a
    // restore.
    const struct
    {
        const char *label;
        RevertStep bad;
    } cases[] = {
        {"table", restoreName("no_such_table", "file_name", "x")},
        {"injected table", restoreName("local_files WHERE 1; DROP TABLE patients; --", "id", "x")},
        {"column", restoreName("local_files", "secret_column", "x")},
        {"injected column", restoreName("local_files", "file_name\" = 'x', \"note", "x")},
        {"delete in undeclared table",
         RevertStep{QStringLiteral("sqlite_master"), QStringLiteral("f-1"), std::nullopt, true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The good step stands last and would run first, setting "restored". The name checked
        // below is still a.pdf, so that step has left no trace.
        EXPECT_THROW(apply(DeskRevert({c.bad, good})), db::TypedTableError);
        EXPECT_EQ(file("f-1")->fileName, u"a.pdf");
    }
    // Table and column are valid here, but the array [1] has no column value to become. The catch
    // is written out because the message is checked too; an exception of another type would leave
    // the test and fail it.
    try {
        apply(DeskRevert({restoreName("local_files", "note", json::Json::array({1})), good}));
        ADD_FAILURE() << "applied";
    } catch (const DeskRevertValueError &e) {
        EXPECT_STREQ(e.what(), "unsupported column value array");
    }
    EXPECT_EQ(file("f-1")->fileName, u"a.pdf");
}

}  // namespace
}  // namespace navira
