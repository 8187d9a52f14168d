/*
 * Checks the transaction scopes of a Connection: what is kept, what is undone and what is
 * announced afterwards. An outer scope commits when its callback returns and rolls back when it
 * throws, and a scope opened inside it can fail without taking the outer one down. The fixture
 * gives each test a fresh in-memory database with three small tables, writes through insert and
 * reads back through values. Change reports are collected with takeCommittedTables, which also
 * empties them, so the order of writes and takes matters.
 */
#include "foundation/sql/connection.h"
#include "support/database/temp_folder.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QString>

#include <functional>
#include <stdexcept>

namespace navira::sql {
namespace {

// The primary result code SQLite gives when another connection holds a lock. It is spelled out
// because the SQLite header is not included here.
constexpr int kSqliteBusy = 5;

// A type of its own lets EXPECT_THROW tell the deliberate exception from an SqlError raised by the
// connection.
struct Failure : std::runtime_error
{
    Failure() : std::runtime_error("deliberate failure") {}
};

class SqlTransaction : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.exec(
            "CREATE TABLE a (v TEXT);"
            "CREATE TABLE b (v TEXT);"
            "CREATE TABLE c (v TEXT);");
        db.takeCommittedTables();
    }

    // Rows come back in insertion order. The table name is pasted into the SQL because a name
    // cannot be bound as a parameter, so pass literals only.
    QStringList values(const char *table)
    {
        QStringList out;
        Statement s = db.prepare(
            QStringLiteral("SELECT v FROM %1 ORDER BY rowid").arg(QLatin1String(table)));
        while (s.step())
            out << s.text(0);
        return out;
    }

    // Writes through the fixture's db even when called within a nested callback, so the row
    // belongs to whichever scope is open on that connection at the time.
    void insert(const char *table, const char *value)
    {
        db.execute(QStringLiteral("INSERT INTO %1 (v) VALUES (?)").arg(QLatin1String(table)),
                   value);
    }

    Connection db{QString::fromLatin1(Connection::kInMemory)};
};

TEST_F(SqlTransaction, CommitsOnReturnAndPassesTheResultThrough)
{
    // The callback's result becomes the result of transaction(). The first row of an empty table
    // has rowid 1, hence the 1 expected below.
    const qint64 result = db.transaction([&](Connection &c) {
        EXPECT_TRUE(c.inTransaction());
        insert("a", "x");
        return c.lastInsertRowId();
    });
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(values("a"), QStringList{QStringLiteral("x")});
}

TEST_F(SqlTransaction, RollsBackOnExceptionAndRethrows)
{
    EXPECT_THROW(db.transaction([&](Connection &) {
        insert("a", "x");
        throw Failure();
    }),
                 Failure);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_TRUE(values("a").isEmpty());
}

TEST_F(SqlTransaction, NestedFailureCaughtByTheOuterUndoesOnlyTheInnerPart)
{
    db.transaction([&](Connection &c) {
        insert("a", "outer-before");
        try {
            c.transaction([&](Connection &inner) {
                insert("a", "inner");
                // This scope succeeds, but it lies inside one that then fails, so its row in b has
                // to go as well.
                inner.transaction([&](Connection &) { insert("b", "innermost"); });
                throw Failure();
            });
        } catch (const Failure &) {
        }
        // The inner failure must leave the outer transaction open, or the next insert would commit
        // on its own.
        EXPECT_TRUE(c.inTransaction());
        insert("a", "outer-after");
    });
    EXPECT_EQ(values("a"),
              (QStringList{QStringLiteral("outer-before"), QStringLiteral("outer-after")}));
    EXPECT_TRUE(values("b").isEmpty());
}

TEST_F(SqlTransaction, OuterFailureUndoesCommittedInnerParts)
{
    EXPECT_THROW(db.transaction([&](Connection &c) {
        // Returning normally from an inner scope is not yet a commit; the outer failure still
        // takes the row away.
        c.transaction([&](Connection &) { insert("a", "inner"); });
        throw Failure();
    }),
                 Failure);
    EXPECT_TRUE(values("a").isEmpty());
}

TEST_F(SqlTransaction, NeverJoinsATransactionOpenedByHand)
{
    db.exec("BEGIN");
    insert("a", "by hand");

    // The open transaction was not started by a scope, so transaction() refuses with SqlError and
    // leaves it as it is, neither committed nor rolled back.
    EXPECT_THROW(db.transaction([&](Connection &) { insert("b", "inside"); }), SqlError);
    EXPECT_TRUE(db.inTransaction());
    // The result tells whether there was something to roll back: true for the transaction begun by
    // hand, false on the second call.
    EXPECT_TRUE(db.rollbackOpenTransaction());
    EXPECT_FALSE(db.rollbackOpenTransaction());

    EXPECT_TRUE(values("a").isEmpty());
    EXPECT_TRUE(values("b").isEmpty());
    // Scopes work normally again once nothing stray is open.
    db.transaction([&](Connection &) { insert("c", "after"); });
    EXPECT_EQ(values("c"), QStringList{"after"});
}

TEST(SqlTransactionLocking, TheOuterTransactionTakesTheWriteLockAtOnce)
{
    // BEGIN IMMEDIATE: another connection cannot start writing even before the first write.
    testing::TempFolder folder;
    // Both connections have to share one database to compete for its lock, so a real file is used.
    // The folder is declared before them and is therefore destroyed after them.
    const QString file = folder.filePath(QStringLiteral("lock.sqlite"));
    Connection first(file);
    Connection second(file);
    first.exec("CREATE TABLE t (x)");
    first.transaction([&](Connection &) {
        // The error is caught inside the callback, since letting it out would roll back the first
        // connection's transaction and end the test with an exception.
        try {
            second.exec("BEGIN IMMEDIATE");
            ADD_FAILURE() << "the second connection got the write lock";
        } catch (const SqlError &error) {
            EXPECT_EQ(error.primaryCode(), kSqliteBusy) << error.what();
        }
    });
}

struct ChangeCase
{
    const char *name;
    std::function<void(Connection &)> act;
    QSet<QString> expected;
};

TEST_F(SqlTransaction, ReportsTheTablesOfCommittedWorkOnly)
{
    // The trigger makes an insert into a write log too. AUTOINCREMENT makes SQLite keep its own
    // sqlite_sequence table, which must stay out of the report.
    db.exec(
        "CREATE TABLE log (v TEXT);"
        "CREATE TRIGGER a_logged AFTER INSERT ON a BEGIN INSERT INTO log (v) VALUES (new.v); END;"
        "CREATE TABLE counted (id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT);"
        "INSERT INTO c (v) VALUES ('seed');");
    db.takeCommittedTables();

    // Builds the action for a case. The table pointer is captured by value because the returned
    // lambda outlives this call.
    const auto ins = [](const char *table) {
        return [table](Connection &c) {
            c.execute(QStringLiteral("INSERT INTO %1 (v) VALUES ('x')").arg(QLatin1String(table)));
        };
    };
    // The cases share one database, so rows pile up, but each one's report is taken before the
    // next. For a DELETE without WHERE, SQLite can clear the table without visiting its rows and
    // then skips its update hook, so that case needs a check of its own.
    const ChangeCase cases[] = {
        {"autocommit statement", ins("b"), {QStringLiteral("b")}},
        {"transaction over two tables",
         [&](Connection &c) {
             c.transaction([&](Connection &t) {
                 ins("b")(t);
                 ins("c")(t);
                 // Nothing is reported before the commit.
                 EXPECT_TRUE(t.takeCommittedTables().isEmpty());
             });
         },
         {QStringLiteral("b"), QStringLiteral("c")}},
        {"rolled-back transaction",
         [&](Connection &c) {
             try {
                 c.transaction([&](Connection &t) {
                     ins("b")(t);
                     throw Failure();
                 });
             } catch (const Failure &) {
             }
         },
         {}},
        {"rolled-back savepoint inside a committed transaction",
         [&](Connection &c) {
             c.transaction([&](Connection &t) {
                 ins("b")(t);
                 try {
                     t.transaction([&](Connection &inner) {
                         ins("c")(inner);
                         throw Failure();
                     });
                 } catch (const Failure &) {
                 }
             });
         },
         {QStringLiteral("b")}},
        {"trigger writes another table", ins("a"), {QStringLiteral("a"), QStringLiteral("log")}},
        {"emptying a table without a WHERE clause",
         [](Connection &c) { c.execute("DELETE FROM c"); },
         {QStringLiteral("c")}},
        {"update that matches nothing",
         [](Connection &c) { c.execute("UPDATE b SET v = 'y' WHERE 0"); },
         {}},
        {"internal sqlite_ tables are left out", ins("counted"), {QStringLiteral("counted")}},
        {"a read", [](Connection &c) { c.queryValue("SELECT count(*) FROM a"); }, {}},
    };
    for (const ChangeCase &c : cases) {
        SCOPED_TRACE(c.name);
        c.act(db);
        EXPECT_EQ(db.takeCommittedTables(), c.expected);
        // A second take finds nothing, which shows that taking a report also clears it.
        EXPECT_TRUE(db.takeCommittedTables().isEmpty());
    }
}

// Keeping the row-by-row delete for change reporting must not stop a table or view from being
// dropped: SQLite asks for a delete of the same table inside DROP and abandons the drop silently
// when that is ignored.
TEST_F(SqlTransaction, DropStatementsRemoveTablesAndViews)
{
    db.exec("INSERT INTO c VALUES ('x'); CREATE VIEW cv AS SELECT v FROM c;");
    db.exec("DROP VIEW cv; DROP TABLE c;");
    EXPECT_EQ(
        db.queryValue("SELECT count(*) FROM sqlite_master WHERE name IN ('c', 'cv')")->toInt64(),
        0);
    db.execute("INSERT INTO b VALUES ('y')");
    // Clears the insert's own report, so that "b" can come only from the delete that follows.
    db.takeCommittedTables();
    db.execute("DELETE FROM b");
    EXPECT_EQ(db.takeCommittedTables(), QSet<QString>{QStringLiteral("b")});
}

TEST_F(SqlTransaction, AClosedCommitGateUndoesTheWorkAndFailsItsStatement)
{
    int asked = 0;
    bool open = true;
    // The gate refers to two locals while db belongs to the fixture and outlives them, so it must
    // not be asked again after the test body ends.
    db.setCommitGate([&] {
        ++asked;
        return open;
    });
    insert("a", "kept");
    db.transaction([&](Connection &) { insert("b", "kept"); });
    EXPECT_EQ(asked, 2) << "a statement outside a transaction and a transaction commit once each";

    open = false;
    // The statement itself is valid; it fails because, outside a transaction, it has to pass the
    // gate with its own commit.
    EXPECT_THROW(insert("a", "lost"), SqlError);
    EXPECT_THROW(db.transaction([&](Connection &) {
        insert("b", "lost");
        insert("c", "lost");
    }),
                 SqlError);
    // A refused commit must not leave the transaction open, or later writes would silently join
    // it.
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(values("a"), QStringList{QStringLiteral("kept")});
    EXPECT_EQ(values("b"), QStringList{QStringLiteral("kept")});
    EXPECT_TRUE(values("c").isEmpty());
    // Nothing was taken since the setup, so the report spans the whole test: a and b come from the
    // accepted writes, and a leak from the refused ones would add c.
    EXPECT_EQ(db.takeCommittedTables(), (QSet<QString>{QStringLiteral("a"), QStringLiteral("b")}))
        << "refused work is not announced";

    // An empty callable removes the gate, and commits go through again.
    db.setCommitGate({});
    insert("c", "after");
    EXPECT_EQ(values("c"), QStringList{QStringLiteral("after")});
}

}  // namespace
}  // namespace navira::sql
