/*
 * Checks through the plain C interface that the linked SQLite is the expected cipher build and has
 * the FTS5 module.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>
#include <string>

namespace {

struct SqliteCloser
{
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};

// Gives the first column of the first row, or an empty string for a NULL, no row or a failed
// statement. A failed prepare leaves stmt null, which sqlite3_step answers with an error and
// sqlite3_finalize ignores.
std::string firstText(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    std::string out;
    if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
        out = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return out;
}

}  // namespace

// The linked library must be the pinned cipher build, not a system SQLite that happens to be
// found first: only the cipher build answers PRAGMA cipher.
TEST(Sqlite3mc, LinkedLibraryIsTheCipherBuildOfThePinnedVersion)
{
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    std::unique_ptr<sqlite3, SqliteCloser> db(raw);

    EXPECT_FALSE(firstText(db.get(), "PRAGMA cipher").empty());
    // Searching backwards from position 0 is a prefix test: "3.53.1" gives 0, while "3.54.0" gives
    // npos.
    EXPECT_EQ(std::string(sqlite3_libversion()).rfind("3.53.", 0), 0u) << sqlite3_libversion();
    EXPECT_EQ(firstText(db.get(), "SELECT sqlite_version()").rfind("3.53.", 0), 0u);
}

TEST(Sqlite3mc, FullTextModuleIsCompiledIn)
{
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    std::unique_ptr<sqlite3, SqliteCloser> db(raw);
    char *err = nullptr;
    EXPECT_EQ(
        sqlite3_exec(db.get(), "CREATE VIRTUAL TABLE t USING fts5(x)", nullptr, nullptr, &err),
        SQLITE_OK)
        << (err ? err : "");
    // On success err is still null, and sqlite3_free accepts that.
    sqlite3_free(err);
}
