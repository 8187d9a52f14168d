#pragma once

// The reads of the appointment panel: the appointment of the active clinic scope, the outbox
// actions this workstation queued for it (its local trail) and the server's history of its
// status, each newest first and only of the active clinic.

#include "core/db/local_database.h"
#include "core/db/tables/appointment_tables.h"
#include "core/db/tables/sync_tables.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace navira {

struct AppointmentPanelRead
{
    std::optional<db::Appointment> row;
    std::vector<db::SyncOutboxData> trail;
    std::vector<db::AppointmentStatusHistoryData> history;
    // Money taken for the appointment by counter payments the server never accepted, still to
    // be given back.
    qint64 moneyToReturn = 0;
};

class AppointmentPanelRepository
{
public:
    explicit AppointmentPanelRepository(std::shared_ptr<db::LocalDatabase> database);

    QCoro::Task<std::optional<db::Appointment>> appointment(QString id) const;
    QCoro::Task<std::vector<db::SyncOutboxData>> trail(QString id) const;
    // The clinic of the first active connection; none without one.
    QCoro::Task<std::optional<QString>> activeClinicId() const;
    // The row, the trail and the history in one read.
    QCoro::Task<AppointmentPanelRead> panel(QString id) const;

    static std::vector<db::SyncOutboxData> trailIn(sql::Connection &connection, const QString &id);
    static std::vector<db::AppointmentStatusHistoryData> historyIn(sql::Connection &connection,
                                                                   const QString &id);

    const std::shared_ptr<db::LocalDatabase> &database() const { return m_database; }

private:
    std::shared_ptr<db::LocalDatabase> m_database;
};

}  // namespace navira
