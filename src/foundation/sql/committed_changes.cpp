/*
 * Merges change records, for one table's keys and for whole sets of tables, so that several
 * commits can be reported as one.
 */
#include "foundation/sql/committed_changes.h"

namespace navira::sql {

void TableKeys::unite(const TableKeys &other)
{
    if (all || other.all) {
        all = true;
        values.clear();
        return;
    }
    for (auto it = other.values.cbegin(); it != other.values.cend(); ++it) {
        QSet<QString> &mine = values[it.key()];
        mine.unite(it.value());
        // The limit applies to the merged set, so two sets of 1500 distinct values, 3000 together,
        // turn into all.
        if (mine.size() > kMostFollowedKeyValues) {
            all = true;
            values.clear();
            return;
        }
    }
}

void CommittedChanges::unite(const CommittedChanges &other)
{
    tables.unite(other.tables);
    for (auto it = other.keys.cbegin(); it != other.keys.cend(); ++it)
        keys[it.key()].unite(it.value());
}

}  // namespace navira::sql
