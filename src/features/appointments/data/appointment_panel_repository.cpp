/*
 * Gathers what the appointment panel shows: the row, its outbox actions, its status history and
 * the money still to return. Each public method is one database read job, and the static helpers
 * take the job's connection so that panel() can combine them in a single job. The queries written
 * here keep to the active clinic.
 */
#include "features/appointments/data/appointment_panel_repository.h"

#include "core/db/money_to_return.h"
#include "core/db/typed/table_operations.h"
#include "core/session/desk_actor_repository.h"
#include "core/session/desk_actor_rows.h"
#include "features/appointments/data/appointment_action_store.h"

namespace navira {

AppointmentPanelRepository::AppointmentPanelRepository(std::shared_ptr<db::LocalDatabase> database)
    : m_database(std::move(database))
{}

QCoro::Task<std::optional<db::Appointment>> AppointmentPanelRepository::appointment(
    QString id) const
{
    return m_database->read(
        [id](sql::Connection &c) { return AppointmentActionStore::appointmentIn(c, id); });
}

// The id is matched as given, without the mapping that panel() gets through the row, so pass the
// id the row holds now.
QCoro::Task<std::vector<db::SyncOutboxData>> AppointmentPanelRepository::trail(QString id) const
{
    return m_database->read([id](sql::Connection &c) { return trailIn(c, id); });
}

// None when no clinic connection is active.
QCoro::Task<std::optional<QString>> AppointmentPanelRepository::activeClinicId() const
{
    return m_database->read([](sql::Connection &c) -> std::optional<QString> {
        const auto connection = desk_actor_rows::activeConnection(c);
        return connection ? std::optional<QString>(connection->clinicId) : std::nullopt;
    });
}

QCoro::Task<AppointmentPanelRead> AppointmentPanelRepository::panel(QString id) const
{
    return m_database->read([id](sql::Connection &c) {
        AppointmentPanelRead read;
        read.row = AppointmentActionStore::appointmentIn(c, id);
        // The row's own id: the server's once sync has mapped the one the panel was opened with.
        const QString key = read.row ? read.row->id : id;
        // The remaining reads must use this key: after sync the rows may no longer be found under
        // the id the panel was opened with. Without a row they still run, with the id as passed.
        read.trail = trailIn(c, key);
        read.history = historyIn(c, key);
        read.moneyToReturn = db::MoneyToReturn::openForAppointmentIn(c, key).amount;
        return read;
    });
}

std::vector<db::SyncOutboxData> AppointmentPanelRepository::trailIn(sql::Connection &connection,
                                                                    const QString &id)
{
    using Outbox = db::SyncOutboxTable;
    // Matches actions by their entity, so an action over several appointments, such as the bulk
    // shift, does not appear in the trail.
    return db::select<Outbox>(
        connection,
        db::Where<Outbox>::eq(Outbox::entityId, id) && activeClinicScope<Outbox>(Outbox::clinicId),
        {{Outbox::createdAtLocal, true}});
}

std::vector<db::AppointmentStatusHistoryData> AppointmentPanelRepository::historyIn(
    sql::Connection &connection, const QString &id)
{
    using History = db::AppointmentStatusHistoryTable;
    // Sorted by the time of the change; an appointment without recorded changes gives an empty
    // list.
    return db::select<History>(connection,
                               db::Where<History>::eq(History::appointmentId, id)
                                   && activeClinicScope<History>(History::clinicId),
                               {{History::changedAt, true}});
}

}  // namespace navira
