#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace navira::sql {

// The key values that committed changes touched in one followed table (Connection::followKeys).
struct TableKeys
{
    // The keys were not followed to the end (too many rows changed, or the table was dropped or
    // its columns were not found): every key of the table counts as touched.
    bool all = false;
    // Column name -> the values it held before or after each changed row. Integers and reals in
    // their decimal text; NULL is left out.
    QHash<QString, QSet<QString>> values;

    // Merges another change of the same table; too many values turn into `all`.
    void unite(const TableKeys &other);

    bool operator==(const TableKeys &) const = default;
};

// What transactions committed: every table written and, for the followed tables among them,
// the keys touched.
struct CommittedChanges
{
    QSet<QString> tables;
    QHash<QString, TableKeys> keys;

    bool isEmpty() const { return tables.isEmpty(); }
    void unite(const CommittedChanges &other);
    bool operator==(const CommittedChanges &) const = default;
};

// Followed values kept per column and table before a change counts as touching every key: a
// bootstrap that rewrites a whole table would otherwise carry every identifier through the
// event queue to watchers that re-read anyway.
inline constexpr qsizetype kMostFollowedKeyValues = 2048;

}  // namespace navira::sql
