#pragma once

// The workspace's snapshots of the mirror: one clinic day with its therapist columns, or a run of
// days for the week and month views. Every load reads only the rows of the days asked for, and
// every list comes in a stable order (by start, then by rowid).

#include "core/db/local_database.h"
#include "core/time/server_time.h"
#include "features/appointments/domain/appointment_demo.h"
#include "foundation/sql/connection.h"

#include <QCoroTask>
#include <QDate>

#include <memory>
#include <optional>

namespace navira {

class FrontDeskCacheRepository
{
public:
    virtual ~FrontDeskCacheRepository() = default;
    // The snapshot of a clinic day; today in the clinic zone when no day is given.
    virtual QCoro::Task<FrontDeskSnapshotPtr> load(std::optional<QDate> day = std::nullopt) = 0;
    // The appointments of the clinic days from `start` up to, not including, `end`, with what the
    // week view reads of them: no location, file number, visit type or end.
    virtual QCoro::Task<ScheduleRangeSnapshotPtr> loadRange(QDate start, QDate end) = 0;
    // The appointments of the same days counted per clinic date and raw status, in the clinic
    // zone: loadRange's countByDay without building the appointments.
    virtual QCoro::Task<ScheduleDayCountsPtr> loadDayCounts(QDate start, QDate end) = 0;
};

// The statements of the snapshots, fixed texts with every value bound; a test checks their plans.
struct FrontDeskSnapshotStatements
{
    static const char *const kActiveConnection;
    // ?1 location, ?2 from (Unix seconds, inclusive), ?3 until (exclusive).
    static const char *const kAppointmentsInWindow;
    // The same rows with what the week view reads of them and the therapist's stored name: the
    // first columns of kAppointmentsInWindow.
    static const char *const kRangeAppointmentsInWindow;
    // The same rows' start and raw status only, in the same order.
    static const char *const kAppointmentStartsInWindow;
    // How many rows the window holds.
    static const char *const kAppointmentCountInWindow;
    // ?1 location: one row per primary therapist of the location's patients, first row first.
    static const char *const kPatientTherapists;
    // ?1 location: each therapist's earliest appointment at the location, earliest first.
    static const char *const kAppointmentTherapists;
};

// Builds snapshots with its own statements over the mirror; keeps no state between loads. The
// clinic zone and "today" come from the server time (the workstation clock in the clinic zone).
class MirrorFrontDeskCacheRepository final : public FrontDeskCacheRepository
{
public:
    MirrorFrontDeskCacheRepository(std::shared_ptr<db::LocalDatabase> database,
                                   std::shared_ptr<const ServerTime> time);

    QCoro::Task<FrontDeskSnapshotPtr> load(std::optional<QDate> day = std::nullopt) override;
    QCoro::Task<ScheduleRangeSnapshotPtr> loadRange(QDate start, QDate end) override;
    // A month of a busy location is ten thousand appointments: its counts read two columns.
    QCoro::Task<ScheduleDayCountsPtr> loadDayCounts(QDate start, QDate end) override;

    // The same reads inside a caller's job (the benchmark and tests time them without the loop).
    static FrontDeskSnapshotPtr loadIn(sql::Connection &connection, const ClinicDayWindow &window);
    static ScheduleRangeSnapshotPtr loadRangeIn(sql::Connection &connection,
                                                const ClinicDayWindow &window);
    static ScheduleDayCountsPtr loadDayCountsIn(sql::Connection &connection,
                                                const ClinicDayWindow &window,
                                                const QString &zone);

private:
    std::shared_ptr<db::LocalDatabase> m_database;
    std::shared_ptr<const ServerTime> m_time;
};

}  // namespace navira
