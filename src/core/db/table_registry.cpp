/*
 * Turns the compile-time list AllTables into one runtime array and looks up table and column names
 * in it, by linear search for tables.
 */
#include "core/db/table_registry.h"

#include "core/db/tables/all_tables.h"

#include <array>

namespace navira::db {

std::span<const TableInfo> allTables()
{
    // The array is built on the first call and lives until the program ends, so pointers from
    // findTable may be kept.
    static const auto tables = []<class... Tables>(TableList<Tables...>) {
        return std::array<TableInfo, sizeof...(Tables)>{tableInfo<Tables>()...};
    }(AllTables{});
    return tables;
}

const TableInfo *findTable(QStringView sqlName)
{
    for (const TableInfo &table : allTables()) {
        // The comparison is exact and case-sensitive: "Appointments" does not find appointments.
        if (sqlName == QLatin1String(table.name.data(), qsizetype(table.name.size())))
            return &table;
    }
    return nullptr;
}

const ColumnSpec &checkedColumn(QStringView table, QStringView column)
{
    const TableInfo *info = findTable(table);
    if (!info)
        throw TypedTableError(
            QStringLiteral("unknown table %1").arg(table.toString()).toStdString());
    const auto index = info->columnIndex(column);
    if (!index)
        throw TypedTableError(QStringLiteral("unknown column %1.%2")
                                  .arg(table.toString(), column.toString())
                                  .toStdString());
    return info->columns[std::size_t(*index)];
}

}  // namespace navira::db
