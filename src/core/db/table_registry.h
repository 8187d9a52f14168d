#pragma once

// Every declared typed table, in creation order. Code that meets a table or column name in
// stored data (tombstones, revert recipes) resolves it here; a name that is not declared is
// refused rather than spliced into SQL.

#include "core/db/typed/typed_table.h"

#include <QStringView>

#include <span>

namespace navira::db {

std::span<const TableInfo> allTables();

// nullptr when no declared table has this SQL name.
const TableInfo *findTable(QStringView sqlName);

// The declared column of a declared table; throws TypedTableError for an unknown table or
// column, naming both.
const ColumnSpec &checkedColumn(QStringView table, QStringView column);

}  // namespace navira::db
