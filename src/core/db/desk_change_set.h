#pragma once

#include "core/db/tables/all_tables.h"
#include "core/db/typed/typed_table.h"
#include "foundation/sql/committed_changes.h"

#include <QDate>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <optional>

namespace navira::db {

// The SQL name of a typed table, from its declaration.
template<class Table>
QString tableName()
{
    return QString::fromUtf8(Table::kEntityName.data(), qsizetype(Table::kEntityName.size()));
}

// The SQL names of typed tables, for watchers: tableNames<AppointmentsTable, PatientsTable>().
template<class... Tables>
QSet<QString> tableNames()
{
    return QSet<QString>{tableName<Tables>()...};
}

// The SQL name of a column of a typed table, from its declaration.
template<class Table>
QString columnName(typename Table::Column column)
{
    const ColumnSpec &declared = Table::columns()[std::size_t(column)];
    return QString::fromUtf8(declared.sqlName.data(), qsizetype(declared.sqlName.size()));
}

// The tables views key on, and the columns whose values a committed write names: appointments
// by id and start (the clinic day a day view shows), patients by id. The database follows them
// on its connection, whoever writes (an action, sync, the bootstrap, an undo).
struct FollowedKeyColumns
{
    QString table;
    QStringList columns;
};
QList<FollowedKeyColumns> followedKeyColumns();

// What one committed write changed: the tables and, for the followed tables, the keys of the
// rows it touched, before and after the change (a moved appointment touches the day it left and
// the day it reached). A followed table whose keys are not known (too many rows) counts as
// touching every key.
class DeskChangeSet
{
public:
    DeskChangeSet() = default;
    explicit DeskChangeSet(sql::CommittedChanges changes) : m_changes(std::move(changes)) {}

    const QSet<QString> &tables() const { return m_changes.tables; }
    bool touches(const QString &table) const { return m_changes.tables.contains(table); }
    template<class Table>
    bool touches() const
    {
        return touches(tableName<Table>());
    }

    // Whether rows of `table` whose `column` holds `value` may have changed: false when the table
    // did not change; true when it did and the column is not followed or its keys are not known.
    bool mayTouch(const QString &table, const QString &column, const QString &value) const;
    template<class Table>
    bool mayTouch(typename Table::Column column, const QString &value) const
    {
        return mayTouch(tableName<Table>(), columnName<Table>(column), value);
    }

    // The clinic days (in `zone`) on which the appointments the write touched start, before and
    // after it; none when every day may have changed.
    std::optional<QSet<QDate>> appointmentDays(const QTimeZone &zone) const;
    // Whether the write may have touched an appointment starting on `day` in `zone`.
    bool mayTouchAppointmentDay(QDate day, const QTimeZone &zone) const;

    const sql::CommittedChanges &changes() const { return m_changes; }

private:
    sql::CommittedChanges m_changes;
};

// Which committed writes a keyed watcher cares about.
using DeskChangeFilter = std::function<bool(const DeskChangeSet &)>;

// Filters for the keys views hold: the appointments of one clinic day, one appointment, one
// patient, or whole tables.
DeskChangeFilter appointmentsOnDay(QDate day, QTimeZone zone);
DeskChangeFilter appointmentWithId(QString appointmentId);
DeskChangeFilter patientWithId(QString patientId);
DeskChangeFilter anyOfTables(QSet<QString> tables);

}  // namespace navira::db
