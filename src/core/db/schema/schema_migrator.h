#pragma once

// Bringing a mirror file to the schema this build writes. The stored version is SQLite's user
// version: 0 is a file without schema, which gets every table at once; an older number is
// upgraded by numbered steps, each safe to run again; every open then sets the connection's
// pragmas and re-asserts the search indexes, full-text tables, triggers and reference cache.
// The version is written last, so an open that fails part-way leaves the old number and the
// next open runs the same work again.

#include "core/db/typed/typed_table.h"
#include "foundation/sql/connection.h"

#include <span>
#include <stdexcept>
#include <string_view>

namespace navira::db {

// The schema version of the mirror that this build creates and upgrades to.
inline constexpr int kSchemaVersion = 22;

// The file cannot be brought to a usable schema. The message names versions, tables and
// columns only.
class SchemaMigrationError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Creates typed tables and adds their columns, in the SQL forms of their declarations. Names
// given as text go through the table registry; an undeclared name is refused.
class SchemaMigrator
{
public:
    explicit SchemaMigrator(sql::Connection &connection) : m_connection(connection) {}

    sql::Connection &connection() const { return m_connection; }

    // Every typed table, in creation order, with its full current definition.
    void createAll();
    void createTable(const TableInfo &table);
    void addColumn(const TableInfo &table, const ColumnSpec &column);

    // A table or a view of that name counts as present; its columns are not compared.
    bool tableOrViewExists(std::string_view name) const;
    bool columnExists(std::string_view table, std::string_view column) const;

    // Creates the table only when nothing of its name exists.
    void ensureTableExists(const TableInfo &table);
    void ensureTableExists(std::string_view table);
    // Adds the column only when the table lacks a column of that name.
    void ensureColumnExists(const TableInfo &table, const ColumnSpec &column);
    void ensureColumnExists(std::string_view table, std::string_view column);

private:
    sql::Connection &m_connection;
};

// The stored version ("PRAGMA user_version").
int storedSchemaVersion(sql::Connection &connection);

// The three hooks of an open.
void onSchemaCreate(SchemaMigrator &migrator);
void onSchemaUpgrade(SchemaMigrator &migrator, int from, int to);
void beforeSchemaOpen(sql::Connection &connection);

// Runs step n for every n in 2..22 with from < n <= to, in ascending order.
void runSchemaUpgrades(SchemaMigrator &migrator, int from, int to);
// One upgrade step, 2 to 22. Every step only adds what is missing (step 7 only drops the
// objects of an earlier schema, with "IF EXISTS"), so it can run again.
void runSchemaUpgradeStep(SchemaMigrator &migrator, int version);

// The objects of an earlier schema that step 7 removes, in the order it removes them.
struct LegacySchemaObject
{
    std::string_view type;  // "trigger", "table" or "index"
    std::string_view name;
};
std::span<const LegacySchemaObject> legacySchemaObjects();

struct SchemaOpenResult
{
    enum class Path {
        Created,   // the file had no schema
        Upgraded,  // an older version was brought to kSchemaVersion
        Current,   // the file was at kSchemaVersion
        Newer,     // the file is of a later build; opened as it is, its version kept
    };
    int foundVersion = 0;
    Path path = Path::Current;
};

// The work of one open, on a connection outside any transaction (the journal mode cannot change
// inside one):
//   1. read the stored version;
//   2. 0: create every table and the search and cache objects; another version below
//      kSchemaVersion: run the upgrade steps above it, then the search and cache objects;
//   3. always: foreign keys on, write-ahead log, full synchronous writes, then the search and
//      cache objects again;
//   4. write kSchemaVersion when the stored version was lower.
// A file whose version is above kSchemaVersion runs no step and keeps its version; it is
// opened only when every declared table and column is present, else SchemaMigrationError.
// A failing statement raises its SqlError and leaves the stored version as it was.
SchemaOpenResult openSchema(sql::Connection &connection);

// openSchema() in the form the database object's open takes as its migration hook.
void migrateSchema(sql::Connection &connection);

}  // namespace navira::db
