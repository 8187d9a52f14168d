#pragma once

#include <QString>
#include <QtGlobal>

#include "foundation/sql/value.h"

#include <string_view>

namespace navira::db {

enum class ColumnKind { Text, Integer, Boolean, DateTime };

// A constant default written into the column definition; no default is computed by the program.
struct ColumnDefault
{
    enum class Kind { None, Text, Integer, Boolean };
    Kind kind = Kind::None;
    std::string_view text;
    qint64 integer = 0;

    static constexpr ColumnDefault none() { return {}; }
    static constexpr ColumnDefault ofText(std::string_view t) { return {Kind::Text, t, 0}; }
    static constexpr ColumnDefault ofInteger(qint64 i) { return {Kind::Integer, {}, i}; }
    static constexpr ColumnDefault ofBoolean(bool b) { return {Kind::Boolean, {}, b ? 1 : 0}; }
    constexpr bool has() const { return kind != Kind::None; }
};

// The extra constraint of a column and, for a column whose values are identifiers of records of an
// entity type ("patient", "appointment", ...), that type: when the server gives such a record a new
// identifier, every column that refers to its type is rewritten.
struct ColumnExtra
{
    bool unique = false;
    std::string_view refersTo;
};

// Refers to a record of whatever entity type the row names (an outbox row's entity).
inline constexpr std::string_view kAnyEntity = "*";

struct ColumnSpec
{
    std::string_view sqlName;
    std::string_view fieldName;
    ColumnKind kind;
    bool nullable;
    ColumnDefault defaultValue;
    bool unique;
    std::string_view refersTo;

    // Required on insert: NOT NULL and nothing the database could fill in.
    constexpr bool required() const { return !nullable && !defaultValue.has(); }
};

// What a statement binds or a result row holds.
using SqlValue = navira::sql::Value;

QString sqlTypeName(ColumnKind kind);
QString quoteIdentifier(std::string_view name);
QString quoteIdentifier(const QString &name);
QString textLiteral(std::string_view text);
// The column's definition as it stands in CREATE TABLE and ALTER TABLE ... ADD COLUMN.
QString columnDefinitionSql(const ColumnSpec &column);

}  // namespace navira::db
