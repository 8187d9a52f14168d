/*
 * Tests the SQLite wrapper: a Connection prepares statements and keeps them for reuse, a Statement
 * binds values, steps and reads columns, and failures arrive as SqlError. Most tests use a fresh
 * in-memory database from the fixture; the index test needs a file that two connections can open.
 * They fix the value conversions, the error codes and texts, the reuse of statements by their
 * text, and the behaviour after close. Error texts are checked for what they must leave out,
 * namely bound values and encryption keys.
 */
#include "foundation/sql/connection.h"
#include "foundation/sql/text_functions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <limits>
#include <optional>
#include <string>

namespace navira::sql {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kSqliteError = 1;
constexpr int kSqliteMismatch = 20;
constexpr int kSqliteMisuse = 21;
constexpr int kSqliteRange = 25;
// Extended result codes: the low byte is the general constraint code 19 and the rest tells the
// kind. 19 + 6 * 256 = 1555, and the one below is 19 + 5 * 256 = 1299.
constexpr int kSqliteConstraintPrimaryKey = 1555;
constexpr int kSqliteConstraintNotNull = 1299;

// Mixes Persian letters and digits, a dash and an invisible zero-width non-joiner, so a wrong
// encoding or a cleaned-up text shows as a difference.
const QString kPersian = QStringLiteral("ناویرا دسکتاپ — می\u200Cخواهم ۱۴۰۳/۰۱/۰۱");

class SqlConnection : public ::testing::Test
{
protected:
    // In memory and built anew for each test, so tables from one test are not there in the next.
    Connection db{QString::fromLatin1(Connection::kInMemory)};
};

// The bind is a function and not a value because the C++ type of the argument selects the overload
// under test.
struct BindCase
{
    const char *name;
    std::function<void(Statement &)> bind;
    Value expected;
};

TEST_F(SqlConnection, EachBoundTypeIsStoredAsTheMatchingSqliteValue)
{
    // The column has no declared type, so SQLite applies no conversion of its own and keeps the
    // value as it was bound.
    db.exec("CREATE TABLE t (v)");
    // Integers and bool come back as qint64, so true is expected as 1. The blob gives its length
    // of 3, because a plain literal would end at the NUL byte. A default QString must stay empty
    // text; NULL takes nullopt or an empty optional.
    const BindCase cases[] = {
        {"int64 max",
         [](Statement &s) { s.bind(1, std::numeric_limits<qint64>::max()); },
         Value(std::numeric_limits<qint64>::max())},
        {"int64 min",
         [](Statement &s) { s.bind(1, std::numeric_limits<qint64>::min()); },
         Value(std::numeric_limits<qint64>::min())},
        {"int", [](Statement &s) { s.bind(1, -42); }, Value(qint64(-42))},
        {"bool", [](Statement &s) { s.bind(1, true); }, Value(qint64(1))},
        {"double", [](Statement &s) { s.bind(1, -0.25); }, Value(-0.25)},
        {"Persian QString", [](Statement &s) { s.bind(1, kPersian); }, Value(kPersian)},
        {"UTF-8 literal",
         [](Statement &s) { s.bind(1, "متن UTF-8"); },
         Value(QStringLiteral("متن UTF-8"))},
        {"std::string",
         [](Statement &s) { s.bind(1, std::string("plain")); },
         Value(QStringLiteral("plain"))},
        {"empty QString is empty text, not NULL",
         [](Statement &s) { s.bind(1, QString()); },
         Value(QString())},
        {"nullopt", [](Statement &s) { s.bind(1, std::nullopt); }, Value()},
        {"empty optional", [](Statement &s) { s.bind(1, std::optional<qint64>()); }, Value()},
        {"filled optional",
         [](Statement &s) { s.bind(1, std::optional<QString>(kPersian)); },
         Value(kPersian)},
        {"blob with NUL bytes",
         [](Statement &s) { s.bind(1, QByteArray("a\0b", 3)); },
         Value::blob(QByteArray("a\0b", 3))},
        {"Value", [](Statement &s) { s.bind(1, Value(qint64(7))); }, Value(qint64(7))},
        {"named parameter", [](Statement &s) { s.bind(":v", kPersian); }, Value(kPersian)},
    };
    for (const BindCase &c : cases) {
        SCOPED_TRACE(c.name);
        db.execute("DELETE FROM t");
        {
            // The block ends the insert before the row is read back.
            Statement insert = db.prepare("INSERT INTO t (v) VALUES (:v)");
            c.bind(insert);
            insert.run();
        }
        Statement select = db.query("SELECT v AS value, typeof(v) AS type FROM t");
        ASSERT_TRUE(select.step());
        EXPECT_EQ(select.value("value"), c.expected);
        EXPECT_EQ(select.isNull("value"), c.expected.isNull());
        // The table was emptied before this insert, so a second row would mean that the insert ran
        // twice.
        EXPECT_FALSE(select.step());
    }
}

TEST_F(SqlConnection, TypedReadsConvertStrictly)
{
    // One row covers the reads below. Columns count from 0, so "persian" is number 7 and "wide" is
    // number 8, the last.
    Statement row = db.query(
        "SELECT 9223372036854775807 AS big, -9223372036854775808 AS small, 2.9 AS real_pos, "
        "-2.9 AS real_neg, ' 12 ' AS int_text, 'abc' AS word, NULL AS none, ? AS persian, "
        "3000000000 AS wide",
        kPersian);
    ASSERT_TRUE(row.step());

    EXPECT_EQ(row.int64("big"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(row.get<qint64>("small"), std::numeric_limits<qint64>::min());
    // A real is cut toward zero: 2.9 gives 2, and -2.9 gives -2 where rounding down would give -3.
    EXPECT_EQ(row.int64("real_pos"), 2);
    EXPECT_EQ(row.int64("real_neg"), -2);
    // Text that holds a number may be read as one, and the spaces around it do not matter.
    EXPECT_EQ(row.int64("int_text"), 12);
    EXPECT_DOUBLE_EQ(row.real("real_pos"), 2.9);
    EXPECT_EQ(row.text("persian"), kPersian);
    EXPECT_EQ(row.text(7), kPersian);
    EXPECT_EQ(row.text("big"), QStringLiteral("9223372036854775807"));
    // Reading into an optional is how a caller accepts NULL; the plain reads refuse it below.
    EXPECT_EQ(row.get<std::optional<qint64>>("none"), std::nullopt);
    EXPECT_EQ(row.get<std::optional<QString>>("persian"), kPersian);
    EXPECT_EQ(row.get<std::optional<qint64>>("big"), std::numeric_limits<qint64>::max());
    EXPECT_TRUE(row.isNull("none"));
    EXPECT_TRUE(row.value("none").isNull());
    // The text is read as the number 12, and nonzero is true.
    EXPECT_EQ(row.get<bool>("int_text"), true);

    struct Failure
    {
        const char *name;
        std::function<void()> read;
        int code;
    };
    // A value that does not fit the requested type is a mismatch: 3000000000 is above 2147483647,
    // the largest 32-bit int, and is refused, not cut. A column that does not exist is a range
    // error, even for an optional, so a mistyped label cannot pass for NULL.
    const Failure failures[] = {
        {"NULL as integer", [&] { row.int64("none"); }, kSqliteMismatch},
        {"NULL as text", [&] { row.text("none"); }, kSqliteMismatch},
        {"NULL as real", [&] { row.real("none"); }, kSqliteMismatch},
        {"word as integer", [&] { row.int64("word"); }, kSqliteMismatch},
        {"word as real", [&] { row.real("word"); }, kSqliteMismatch},
        {"wide value as int", [&] { row.get<int>("wide"); }, kSqliteMismatch},
        {"missing label", [&] { row.text("no_such_column"); }, kSqliteRange},
        {"missing label, optional read",
         [&] { row.get<std::optional<QString>>("no_such_column"); },
         kSqliteRange},
        {"index past the end", [&] { row.text(42); }, kSqliteRange},
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.name);
        // Caught by hand because the code has to be inspected. The failure line is reached just
        // when the read did not throw.
        try {
            f.read();
            ADD_FAILURE() << "no error";
        } catch (const SqlError &error) {
            EXPECT_EQ(error.code(), f.code) << error.what();
        }
    }
}

TEST_F(SqlConnection, ErrorsCarryCodeMessageAndStatementButNoBoundValues)
{
    db.exec("CREATE TABLE person (id TEXT PRIMARY KEY, name TEXT NOT NULL)");
    // This row makes the first case collide on "p1", and it is read again at the end.
    db.execute("INSERT INTO person (id, name) VALUES (?, ?)", "p1", kPersian);
    const QString secretValue = QStringLiteral("secret-bound-value-0912");

    struct ErrorCase
    {
        const char *name;
        std::function<void()> run;
        int code;
        // Compared as a part of the message, while the statement text below must agree exactly.
        QString messagePart;
        QString sql;
    };
    const ErrorCase cases[] = {
        {"primary key constraint",
         [&] { db.execute("INSERT INTO person (id, name) VALUES (?, ?)", "p1", secretValue); },
         kSqliteConstraintPrimaryKey,
         QStringLiteral("UNIQUE constraint failed: person.id"),
         QStringLiteral("INSERT INTO person (id, name) VALUES (?, ?)")},
        {"not null constraint",
         [&] {
             db.execute("INSERT INTO person (id, name) VALUES (?, ?)", secretValue, std::nullopt);
         },
         kSqliteConstraintNotNull,
         QStringLiteral("NOT NULL constraint failed: person.name"),
         QStringLiteral("INSERT INTO person (id, name) VALUES (?, ?)")},
        {"syntax error",
         [&] { db.execute("SELEC name FROM person WHERE id = ?", secretValue); },
         kSqliteError,
         QStringLiteral("syntax error"),
         QStringLiteral("SELEC name FROM person WHERE id = ?")},
        {"unknown table",
         [&] { db.queryValue("SELECT * FROM nowhere WHERE id = ?", secretValue); },
         kSqliteError,
         QStringLiteral("no such table: nowhere"),
         QStringLiteral("SELECT * FROM nowhere WHERE id = ?")},
        {"two statements in one prepare",
         [&] { db.execute("DELETE FROM person; DELETE FROM person"); },
         kSqliteMisuse,
         QStringLiteral("more than one statement"),
         QStringLiteral("DELETE FROM person; DELETE FROM person")},
        {"unknown named parameter",
         [&] { db.prepare("SELECT :a").bind(":b", secretValue); },
         kSqliteRange,
         QStringLiteral("no parameter named :b"),
         QStringLiteral("SELECT :a")},
        {"parameter index out of range",
         [&] { db.execute("SELECT ?", 1, secretValue); },
         kSqliteRange,
         QStringLiteral("column index out of range"),
         QStringLiteral("SELECT ?")},
        // The full-text query language reads a bound "column:term" and names the column.
        {"full-text query naming a column",
         [&] {
             // SQLite's own message would quote the bound term as a column name. The general text
             // is expected in its place, so "sara0912" does not leak through the message.
             db.exec("CREATE VIRTUAL TABLE IF NOT EXISTS notes USING fts5(body)");
             db.queryValue("SELECT rowid FROM notes WHERE notes MATCH ?", "sara0912:x");
         },
         kSqliteError,
         QStringLiteral("SQL logic error"),
         QStringLiteral("SELECT rowid FROM notes WHERE notes MATCH ?")},
        {"failing statement of a script",
         [&] {
             // The error names just the statement that failed, with its semicolon, and not the
             // whole script.
             db.exec("CREATE TABLE ok1 (x); INSERT INTO missing VALUES (1); CREATE TABLE ok2 (x)");
         },
         kSqliteError,
         QStringLiteral("no such table: missing"),
         QStringLiteral("INSERT INTO missing VALUES (1);")},
    };
    // The cases share one database. The pair of deletes must be refused before the first one runs:
    // otherwise "p1" would be gone when it is read after the loop.
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.run();
            ADD_FAILURE() << "no error";
        } catch (const SqlError &error) {
            EXPECT_EQ(error.code(), c.code) << error.what();
            EXPECT_THAT(error.message().toStdString(), HasSubstr(c.messagePart.toStdString()));
            EXPECT_EQ(error.sql(), c.sql);
            // The statement can be shown in full because its placeholders stand where the values
            // would be.
            EXPECT_THAT(error.what(), HasSubstr(c.sql.toStdString()));
            EXPECT_THAT(error.what(), Not(HasSubstr(secretValue.toStdString())));
            EXPECT_THAT(error.what(), Not(HasSubstr("sara0912")));
        }
    }
    // The script stopped at its failing statement: what ran before it stays, nothing after.
    EXPECT_TRUE(db.queryValue("SELECT 1 FROM sqlite_schema WHERE name = 'ok1'").has_value());
    EXPECT_FALSE(db.queryValue("SELECT 1 FROM sqlite_schema WHERE name = 'ok2'").has_value());
    // The connection stays usable after every failure.
    EXPECT_EQ(db.queryValue("SELECT name FROM person WHERE id = ?", "p1")->toText(), kPersian);
}

TEST(SqlErrorText, KeyStatementsNeverAppearInAnError)
{
    // Covers letter case, missing spaces, a plain or quoted schema name, rekey and the hex forms,
    // a key after another statement, and the KEY clause of ATTACH. A check for one fixed prefix
    // would miss several of these.
    const char *const statements[] = {
        "PRAGMA key = 'topsecret'",
        "pragma KEY='topsecret';",
        "PRAGMA main.key = 'topsecret'",
        "PRAGMA \"main\".rekey = 'topsecret'",
        "PRAGMA hexkey = 'topsecret'",
        "PRAGMA hexrekey='topsecret'",
        "SELECT 1; PRAGMA key = 'topsecret'",
        "ATTACH DATABASE 'other.db' AS other KEY 'topsecret'",
    };
    for (const char *statement : statements) {
        SCOPED_TRACE(statement);
        // Built by hand, with no connection, so hiding the key has to happen in SqlError itself.
        const SqlError error(
            1, QStringLiteral("near \"x\": syntax error"), QString::fromUtf8(statement));
        EXPECT_THAT(error.what(), Not(HasSubstr("topsecret")));
        // Checked apart from what(), since callers can log the statement on its own.
        EXPECT_THAT(error.sql().toStdString(), Not(HasSubstr("topsecret")));
    }
    // Ordinary statements are kept as written, even when a column is called "key".
    const SqlError kept(
        1, QStringLiteral("m"), QStringLiteral("SELECT key FROM cache WHERE key = ?"));
    EXPECT_EQ(kept.sql(), QStringLiteral("SELECT key FROM cache WHERE key = ?"));
}

TEST_F(SqlConnection, ReusedStatementsAreResetAndUnbound)
{
    db.exec("CREATE TABLE t (a, b)");
    for (qint64 i = 0; i < 3; ++i)
        db.execute("INSERT INTO t (a, b) VALUES (?, ?)", i, kPersian);

    // Left mid-way through its rows: handing it back must reset it for the next user.
    {
        // Steps to the first of two matching rows, 1 and 2, and is then destroyed with one row
        // still to come.
        Statement partial = db.query("SELECT a, b FROM t WHERE a >= ? ORDER BY a", 1);
        ASSERT_TRUE(partial.step());
        EXPECT_EQ(partial.int64("a"), 1);
    }
    // The same text again: earlier bindings are gone (an unbound parameter is NULL).
    Statement again = db.prepare("SELECT a, b FROM t WHERE a >= ? ORDER BY a");
    // Comparing with NULL is not true for any row, so nothing is returned. Had the earlier 1
    // stayed bound, the rows 1 and 2 would come back.
    EXPECT_FALSE(again.step());
    // SQLite refuses to bind to a statement that has been stepped until it is reset.
    again.reset();
    // With 0 bound, all three rows, 0, 1 and 2, qualify.
    again.bind(1, 0);
    qint64 rows = 0;
    while (again.step())
        ++rows;
    EXPECT_EQ(rows, 3);

    // Two users of one text at once get two statements.
    Statement outer = db.query("SELECT a FROM t ORDER BY a");
    // Prepared while outer is still in use, so the same text must not return the same underlying
    // statement.
    Statement inner = db.query("SELECT a FROM t ORDER BY a");
    ASSERT_TRUE(outer.step());
    ASSERT_TRUE(inner.step());
    ASSERT_TRUE(inner.step());
    // Outer took one step and stays on 0; inner took two and is on 1. With a shared cursor,
    // inner's steps would have moved outer as well.
    EXPECT_EQ(outer.int64(0), 0);
    EXPECT_EQ(inner.int64(0), 1);
}

// Statements are found again by the address of their text; a text rewritten in place, or a
// different text at an address an earlier one had, must still run as written.
TEST_F(SqlConnection, ATextRewrittenInPlaceRunsAsWritten)
{
    std::string sql = "SELECT 1";
    const char *const address = sql.data();
    // The 1 returns after the 2, so the test covers both a changed text and an earlier one that
    // comes back at the same address.
    for (const char digit : {'1', '2', '1', '3'}) {
        sql.back() = digit;
        // Without an unchanged address the loop would not exercise the lookup it is meant for, so
        // the test stops here.
        ASSERT_EQ(sql.data(), address);
        EXPECT_EQ(db.queryValue(sql)->toInt64(), digit - '0');
    }
    // The same texts held by other objects find their statements by content.
    EXPECT_EQ(db.queryValue(std::string("SELECT 2"))->toInt64(), 2);
    EXPECT_EQ(db.queryValue(QStringLiteral("SELECT 3"))->toInt64(), 3);
}

TEST_F(SqlConnection, RowReturningPragmasAndCounters)
{
    EXPECT_FALSE(db.queryValue("PRAGMA cipher")->toText().isEmpty());
    db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v)");
    // execute returns the number of rows changed. Two rows go into an empty table and get ids 1
    // and 2, which is why the last id below is 2.
    EXPECT_EQ(db.execute("INSERT INTO t (v) VALUES (?), (?)", 1, 2), 2);
    EXPECT_EQ(db.lastInsertRowId(), 2);
    EXPECT_EQ(db.execute("UPDATE t SET v = v + 1"), 2);
    // A query without rows gives an empty optional, not an error.
    EXPECT_FALSE(db.queryValue("SELECT v FROM t WHERE id = ?", 99).has_value());
}

TEST(SqlConnectionLifecycle, ClosedConnectionRefusesWorkAndCloseIsIdempotent)
{
    Connection db(QString::fromLatin1(Connection::kInMemory));
    db.exec("CREATE TABLE t (x)");
    {
        // Prepared and handed back without being run, so close has a leftover statement to deal
        // with; sqlite3_close reports busy while one is not finalised.
        Statement pending = db.prepare("SELECT x FROM t");
        (void)pending;
    }
    db.close();
    db.close();
    EXPECT_FALSE(db.isOpen());
    try {
        // Needs no table, so the failure can come only from the closed connection.
        db.execute("SELECT 1");
        ADD_FAILURE() << "no error";
    } catch (const SqlError &error) {
        EXPECT_EQ(error.code(), kSqliteMisuse);
    }
}

// The key orders texts from their last character back, so an index on it cannot be mistaken for
// one on the text itself.
QByteArray reversedKey(QStringView text)
{
    QByteArray key;
    // The test comes before the decrement, so the index runs from the last character to 0 and an
    // empty text gives an empty key. Masking to seven bits keeps ASCII distinct; other characters
    // can share a key.
    for (qsizetype i = text.size(); i-- > 0;)
        key.append(char(text[i].unicode() & 0x7f));
    return key;
}

TEST(RegisteredFunctions, ABlobFunctionKeepsAnIndexOnItWhicheverConnectionWrites)
{
    // Registered once, before either connection opens; the test adds nothing to the connections
    // themselves, yet both must know the function.
    registerBlobFunction("test_reversed_key", &reversedKey);
    // Two separate connections need a real file to share. Declared before them, the folder is
    // removed after they have closed.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("keys.sqlite"));
    Connection first(path);
    first.exec("CREATE TABLE t (name TEXT)");
    // An index on an expression runs the function on each write, so the connection that inserts
    // needs it as much as the one that reads.
    first.exec("CREATE INDEX t_key_idx ON t(test_reversed_key(name))");
    Connection second(path);
    for (const char *name : {"ab", "ca", "bc"})
        second.execute("INSERT INTO t(name) VALUES (?)", QString::fromLatin1(name));
    second.execute("INSERT INTO t(name) VALUES (NULL)");

    QString plan;
    {
        Statement explained
            = first.query("EXPLAIN QUERY PLAN SELECT name FROM t ORDER BY test_reversed_key(name)");
        // Column 3 of EXPLAIN QUERY PLAN holds the readable description of the step.
        while (explained.step())
            plan += explained.text(3);
    }
    // Without this check the order below proves little, as SQLite could sort by calling the
    // function and leave the index unused.
    EXPECT_THAT(plan.toStdString(), HasSubstr("t_key_idx"));
    QStringList names;
    // coalesce is there because reading NULL as text is an error.
    Statement ordered
        = first.query("SELECT coalesce(name, '-') FROM t ORDER BY test_reversed_key(name)");
    while (ordered.step())
        names << ordered.text(0);
    // The keys are "ac" for "ca", "ba" for "ab" and "cb" for "bc", which gives this order; the
    // NULL name sorts first. Ordering by the names themselves would put "ab" before "ca".
    EXPECT_EQ(names, QStringList({"-", "ca", "ab", "bc"}));
    // Compares the index with the table from the first connection, although the second one wrote
    // the rows.
    EXPECT_EQ(first.queryValue("PRAGMA integrity_check")->toText(), QStringLiteral("ok"));
}

}  // namespace
}  // namespace navira::sql
