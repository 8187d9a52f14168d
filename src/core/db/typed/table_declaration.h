#pragma once

// Declaring a typed table: list its columns once, as
//
//   #define NAVIRA_SYNC_ID_MAPS_COLUMNS(C)
//       C(localId, local_id, Text, NotNull, noDefault, plain)
//       ...
//   NAVIRA_DECLARE_TABLE(SyncIdMapsTable, SyncIdMap, SyncIdMapsCompanion, sync_id_maps, localId,
//                        NAVIRA_SYNC_ID_MAPS_COLUMNS)
//
// Each column: field name, SQL name, kind (Text, Integer, Boolean, DateTime), NotNull or Nullable,
// a constant default (noDefault, defaultText("…"), defaultInteger(n), defaultBoolean(b)) and an
// extra (plain, unique, or refersTo("entity type") for a column holding identifiers of another
// entity's records; booleans always get their 0/1 check). A table whose rows are the records of
// an entity type says so once with NAVIRA_TABLE_ENTITY after its declaration. A DateTime field is
// an Instant (UTC) in memory and whole seconds in the file; rows compare by the stored second, so a
// row read back equals the row written (see detail::fieldEqual).
//
// From that list the macro makes the row record (one field per column), the companion (one
// explicit absent/present/null slot per column, then rowid), and the table class with the column
// specs, a column enum and the field visitors. Every behaviour (mapping, integrity, column maps,
// JSON, text forms, equality, SQL) is written once, in typed_table.h, over those visitors.

#include "core/db/typed/column.h"
#include "core/db/typed/value.h"
#include "foundation/time/instant.h"

#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace navira::db {

template<ColumnKind K>
struct KindTraits;
template<>
struct KindTraits<ColumnKind::Text>
{
    using type = QString;
};
template<>
struct KindTraits<ColumnKind::Integer>
{
    using type = qint64;
};
template<>
struct KindTraits<ColumnKind::Boolean>
{
    using type = bool;
};
template<>
struct KindTraits<ColumnKind::DateTime>
{
    // UTC microseconds in memory; whole seconds in the file (see detail::storedSeconds).
    using type = Instant;
};

template<ColumnKind K>
using KindValue = typename KindTraits<K>::type;

template<ColumnKind K, bool Nullable>
using FieldType = std::conditional_t<Nullable, std::optional<KindValue<K>>, KindValue<K>>;

// The vocabulary of column lists; only meant to be named inside the column macros.
namespace decl {
inline constexpr bool NotNull = false;
inline constexpr bool Nullable = true;
inline constexpr ColumnExtra plain{};
inline constexpr ColumnExtra unique{true, {}};
constexpr ColumnExtra refersTo(std::string_view entityType)
{
    return ColumnExtra{false, entityType};
}
inline constexpr ColumnExtra refersToAnyEntity{false, kAnyEntity};
inline constexpr ColumnDefault noDefault = ColumnDefault::none();
constexpr ColumnDefault defaultText(std::string_view text)
{
    return ColumnDefault::ofText(text);
}
constexpr ColumnDefault defaultInteger(qint64 value)
{
    return ColumnDefault::ofInteger(value);
}
constexpr ColumnDefault defaultBoolean(bool value)
{
    return ColumnDefault::ofBoolean(value);
}
}  // namespace decl

// The entity type whose records a table holds; none for tables of other data.
template<class Table>
struct TableEntity
{
    static constexpr std::string_view kEntityType{};
};

}  // namespace navira::db

#define NAVIRA_DB_ROW_FIELD(field, sql, kind, null, def, extra) \
    ::navira::db::FieldType<::navira::db::ColumnKind::kind, ::navira::db::decl::null> field{};
#define NAVIRA_DB_SLOT(field, sql, kind, null, def, extra) \
    ::navira::db::Value<::navira::db::KindValue<::navira::db::ColumnKind::kind>> field;
#define NAVIRA_DB_ENUM(field, ...) field,
#define NAVIRA_DB_SPEC(field, sql, kind, null, def, extra)           \
    ::navira::db::ColumnSpec{#sql,                                   \
                             #field,                                 \
                             ::navira::db::ColumnKind::kind,         \
                             ::navira::db::decl::null,               \
                             [] {                                    \
                                 using namespace ::navira::db::decl; \
                                 return def;                         \
                             }(),                                    \
                             ::navira::db::decl::extra.unique,       \
                             ::navira::db::decl::extra.refersTo},
#define NAVIRA_TABLE_ENTITY(TableClass, entityType)                \
    template<>                                                     \
    struct TableEntity<TableClass>                                 \
    {                                                              \
        static constexpr std::string_view kEntityType{entityType}; \
    };

#define NAVIRA_DB_VISIT(field, ...) f(specs[field], r.field);
#define NAVIRA_DB_VISIT_PAIR(field, ...) f(specs[field], a.field, b.field);

#define NAVIRA_DECLARE_TABLE(TableClass, RowName, CompanionName, sqlName, keyField, COLUMNS) \
    struct TableClass;                                                                       \
    struct RowName                                                                           \
    {                                                                                        \
        using Table = TableClass;                                                            \
        static constexpr std::string_view kTypeName = #RowName;                              \
        COLUMNS(NAVIRA_DB_ROW_FIELD)                                                         \
    };                                                                                       \
    struct CompanionName                                                                     \
    {                                                                                        \
        using Table = TableClass;                                                            \
        static constexpr std::string_view kTypeName = #CompanionName;                        \
        COLUMNS(NAVIRA_DB_SLOT)::navira::db::Value<qint64> rowid;                            \
    };                                                                                       \
    struct TableClass                                                                        \
    {                                                                                        \
        using Row = RowName;                                                                 \
        using Companion = CompanionName;                                                     \
        enum Column : int { COLUMNS(NAVIRA_DB_ENUM) kColumnCount };                          \
        static_assert(kColumnCount <= 63, "column sets are kept as 64-bit masks");           \
        static constexpr std::string_view kEntityName = #sqlName;                            \
        static constexpr int kPrimaryKey = keyField;                                         \
        static const std::array<::navira::db::ColumnSpec, kColumnCount> &columns()           \
        {                                                                                    \
            static const std::array<::navira::db::ColumnSpec, kColumnCount> specs{           \
                {COLUMNS(NAVIRA_DB_SPEC)}};                                                  \
            return specs;                                                                    \
        }                                                                                    \
        template<class Record, class F>                                                      \
        static void forEachField(Record &r, F &&f)                                           \
        {                                                                                    \
            const auto &specs = columns();                                                   \
            COLUMNS(NAVIRA_DB_VISIT)                                                         \
        }                                                                                    \
        template<class Record, class F>                                                      \
        static void forEachFieldPair(const Record &a, const Record &b, F &&f)                \
        {                                                                                    \
            const auto &specs = columns();                                                   \
            COLUMNS(NAVIRA_DB_VISIT_PAIR)                                                    \
        }                                                                                    \
    };                                                                                       \
    inline bool operator==(const RowName &a, const RowName &b)                               \
    {                                                                                        \
        return ::navira::db::rowsEqual<TableClass>(a, b);                                    \
    }
