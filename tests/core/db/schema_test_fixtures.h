#pragma once

// Mirror files as older builds left them, and a comparable picture of a file's schema.

#include "foundation/sql/connection.h"

#include <QString>

#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace navira::testing::schema {

// What a file at an older schema version held. The history below is written out by hand from
// the upgrade table, independently of the migrator.
struct OldFileSpec
{
    int version = 1;
    // Leave out the objects of the earliest schema (leads, their activities, todos, their
    // full-text table, triggers and indexes) even where the version still had them.
    bool withoutLegacyObjects = false;
    // Columns the file already holds although they arrived with a later step.
    std::vector<std::pair<QString, QString>> earlyColumns;
    // Typed tables that stand in the file as a view of that name instead of a table, whether
    // or not the version had the table.
    std::vector<QString> views;
    // Typed tables the file lacks although its version had them.
    std::vector<QString> omittedTables;
};

// Every typed table and column the file holds at that version (typed tables only).
bool tableExistsAt(const QString &table, int version);
bool columnExistsAt(const QString &table, const QString &column, int version);

// Writes the old file's objects into an empty database and stores its version; then one row
// per typed table, holding a sample value in every column that the file has.
void buildOldFile(sql::Connection &connection, const OldFileSpec &oldFile);

// The sample value buildOldFile() writes into a column; a date-time is whole seconds.
sql::Value sampleValue(const QString &table, const QString &column);
QString sampleRowId(const QString &table);

// A file's schema as sets, so that column order (which an added column changes) and the order
// of creation do not matter.
struct SchemaPicture
{
    std::set<std::tuple<QString, QString, QString>> objects;  // type, name, table
    // table -> {name, type, not null, default, primary key}
    std::map<QString, std::set<std::tuple<QString, QString, int, QString, int>>> columns;
    // index -> its columns in order
    std::map<QString, std::vector<QString>> indexColumns;
    bool operator==(const SchemaPicture &) const = default;
};
SchemaPicture pictureOf(sql::Connection &connection);
// The differences between two pictures, one per line, for a readable failure.
QString describeDifference(const SchemaPicture &expected, const SchemaPicture &actual);

// Names in sqlite_master, for a type ("table", "index", ...).
std::set<QString> objectNames(sql::Connection &connection, const QString &type);

}  // namespace navira::testing::schema
