/*
 * Decides whether a committed write can matter to a watcher, erring towards yes. A table missing
 * from the change gives a firm no; a changed table with absent or incomplete keys gives yes. The
 * filters at the end wrap these checks in closures that own their key, so they can outlive the
 * call that made them.
 */
#include "core/db/desk_change_set.h"

#include <QDateTime>

namespace navira::db {

QList<FollowedKeyColumns> followedKeyColumns()
{
    using A = AppointmentsTable;
    using P = PatientsTable;
    // mayTouch and appointmentDays look values up under these names; without startAt, day filters
    // could no longer rule out an appointment write.
    return {
        {tableName<A>(), {columnName<A>(A::id), columnName<A>(A::startAt)}},
        {tableName<P>(), {columnName<P>(P::id)}},
    };
}

bool DeskChangeSet::mayTouch(const QString &table,
                             const QString &column,
                             const QString &value) const
{
    if (!touches(table))
        return false;
    const auto keys = m_changes.keys.constFind(table);
    if (keys == m_changes.keys.constEnd() || keys->all)
        return true;
    const auto values = keys->values.constFind(column);
    // A followed table without values for the column: its rows were written with the column
    // unknown to the follower, so nothing can be ruled out.
    if (values == keys->values.constEnd())
        return true;
    return values->contains(value);
}

std::optional<QSet<QDate>> DeskChangeSet::appointmentDays(const QTimeZone &zone) const
{
    using A = AppointmentsTable;
    const QString table = tableName<A>();
    // An empty set means no day changed, whereas nullopt below means any day may have.
    if (!touches(table))
        return QSet<QDate>();
    const auto keys = m_changes.keys.constFind(table);
    if (keys == m_changes.keys.constEnd() || keys->all)
        return std::nullopt;
    const auto starts = keys->values.constFind(columnName<A>(A::startAt));
    if (starts == keys->values.constEnd())
        return std::nullopt;
    QSet<QDate> days;
    for (const QString &stored : *starts) {
        bool ok = false;
        const qint64 seconds = stored.toLongLong(&ok);
        // One unreadable start voids the whole result, since a partial set would wrongly rule days
        // out.
        if (!ok)
            return std::nullopt;
        // The zone decides the day: 1700000000 is 14 November 2023 in UTC but 15 November at
        // +03:30.
        days.insert(QDateTime::fromSecsSinceEpoch(seconds, zone).date());
    }
    return days;
}

bool DeskChangeSet::mayTouchAppointmentDay(QDate day, const QTimeZone &zone) const
{
    const std::optional<QSet<QDate>> days = appointmentDays(zone);
    return !days || days->contains(day);
}

DeskChangeFilter appointmentsOnDay(QDate day, QTimeZone zone)
{
    return [day, zone = std::move(zone)](const DeskChangeSet &change) {
        return change.mayTouchAppointmentDay(day, zone);
    };
}

DeskChangeFilter appointmentWithId(QString appointmentId)
{
    return [id = std::move(appointmentId)](const DeskChangeSet &change) {
        return change.mayTouch<AppointmentsTable>(AppointmentsTable::id, id);
    };
}

DeskChangeFilter patientWithId(QString patientId)
{
    return [id = std::move(patientId)](const DeskChangeSet &change) {
        return change.mayTouch<PatientsTable>(PatientsTable::id, id);
    };
}

DeskChangeFilter anyOfTables(QSet<QString> tables)
{
    // One shared table name is enough; row keys are not consulted.
    return [tables = std::move(tables)](const DeskChangeSet &change) {
        return change.tables().intersects(tables);
    };
}

}  // namespace navira::db
