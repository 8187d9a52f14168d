/*
 * Checks which tables and key values a Connection reports once work has committed. Each test
 * writes through the connection and then drains the report with takeCommittedChanges, which holds
 * the changed tables and, for a table given to followKeys, the touched values of each followed
 * column. The report builds up until it is taken, so a forgotten take would mix one step's keys
 * into the next expectation.
 */
#include "foundation/sql/connection.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QString>

#include <functional>
#include <stdexcept>

namespace navira::sql {
namespace {

class SqlFollowedKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.exec(
            "CREATE TABLE visits (id TEXT PRIMARY KEY, day INTEGER NOT NULL, note TEXT);"
            "CREATE TABLE other (v TEXT);"
            "INSERT INTO visits VALUES ('a', 10, NULL), ('b', 11, NULL);");
        db.followKeys(QStringLiteral("visits"), {QStringLiteral("id"), QStringLiteral("day")});
        // Drops whatever the setup itself reported, so each test starts from an empty report.
        db.takeCommittedChanges();
    }

    // Values are text even for the INTEGER column, so day 12 is expected as "12".
    static TableKeys keysOf(QSet<QString> ids, QSet<QString> days)
    {
        TableKeys keys;
        keys.values.insert(QStringLiteral("id"), std::move(ids));
        keys.values.insert(QStringLiteral("day"), std::move(days));
        return keys;
    }

    Connection db{QString::fromLatin1(Connection::kInMemory)};
};

TEST_F(SqlFollowedKeys, ACommitNamesTheKeysBeforeAndAfterEachChangedRow)
{
    struct KeyCase
    {
        const char *name;
        std::function<void(Connection &)> write;
        TableKeys expected;
    };
    // The cases run in order on one table and build on each other: 'c' arrives on day 12, 'a'
    // moves to day 13 and 'b' goes, which leaves a/13 and c/12 for the last case.
    const KeyCase cases[] = {
        {"insert",
         [](Connection &c) { c.execute("INSERT INTO visits VALUES ('c', 12, NULL)"); },
         keysOf({"c"}, {"12"})},
        // A moved row touches the day it left and the day it reached.
        {"move",
         [](Connection &c) { c.execute("UPDATE visits SET day = 13 WHERE id = 'a'"); },
         keysOf({"a"}, {"10", "13"})},
        {"delete",
         [](Connection &c) { c.execute("DELETE FROM visits WHERE id = 'b'"); },
         keysOf({"b"}, {"11"})},
        // Emptying the table still goes row by row.
        {"empty",
         [](Connection &c) { c.execute("DELETE FROM visits"); },
         keysOf({"a", "c"}, {"13", "12"})},
    };
    for (const KeyCase &keyCase : cases) {
        SCOPED_TRACE(keyCase.name);
        db.transaction(keyCase.write);
        const CommittedChanges changes = db.takeCommittedChanges();
        EXPECT_EQ(changes.tables, QSet<QString>{QStringLiteral("visits")});
        EXPECT_EQ(changes.keys.value(QStringLiteral("visits")), keyCase.expected);
    }
}

TEST_F(SqlFollowedKeys, RolledBackWorkNamesNoKeysAndUnfollowedTablesCarryNone)
{
    EXPECT_THROW(db.transaction([](Connection &c) {
        c.execute("UPDATE visits SET note = 'x' WHERE id = 'a'");
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    db.transaction([](Connection &c) {
        c.execute("INSERT INTO other VALUES ('x')");
        try {
            c.transaction([](Connection &inner) {
                // Row 'b' on day 11 is written only in this scope, so its keys showing up below
                // would mean the inner rollback had leaked.
                inner.execute("UPDATE visits SET note = 'y' WHERE id = 'b'");
                throw std::runtime_error("inner");
            });
        } catch (const std::runtime_error &) {
        }
        // The note is no followed column, yet the row's keys are still named. They are equal
        // before and after, so one value per column remains.
        c.execute("UPDATE visits SET note = 'z' WHERE id = 'a'");
    });
    const CommittedChanges changes = db.takeCommittedChanges();
    EXPECT_EQ(changes.tables, (QSet<QString>{QStringLiteral("visits"), QStringLiteral("other")}));
    // The unfollowed table counts as changed but gets no entry among the keys.
    EXPECT_EQ(changes.keys.size(), 1);
    EXPECT_EQ(changes.keys.value(QStringLiteral("visits")), keysOf({"a"}, {"10"}));
}

TEST_F(SqlFollowedKeys, TooManyKeysOrAnUnknownColumnTouchEveryKey)
{
    db.transaction([](Connection &c) {
        // The inclusive bound makes kMostFollowedKeyValues + 1 distinct ids, one past the limit,
        // while day stays 1 throughout.
        for (int i = 0; i <= int(kMostFollowedKeyValues); ++i)
            c.execute("INSERT INTO visits VALUES (?, 1, NULL)", QStringLiteral("n%1").arg(i));
    });
    EXPECT_TRUE(db.takeCommittedChanges().keys.value(QStringLiteral("visits")).all);

    db.exec("CREATE TABLE loose (v TEXT)");
    // Following a column the table lacks is accepted here, and a later write then counts as
    // touching every key instead of naming none.
    db.followKeys(QStringLiteral("loose"), {QStringLiteral("missing")});
    db.execute("INSERT INTO loose VALUES ('x')");
    const CommittedChanges changes = db.takeCommittedChanges();
    EXPECT_TRUE(changes.keys.value(QStringLiteral("loose")).all);
    EXPECT_TRUE(changes.tables.contains(QStringLiteral("loose")));
}

}  // namespace
}  // namespace navira::sql
