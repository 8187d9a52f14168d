#pragma once

// Every statement of the shift close-out: the active connection's identifiers, the save of a day
// (one row per clinic, location and day, the last save winning) and its read-back. A save is
// kept on this workstation only: nothing is queued or sent.

#include "core/db/local_database.h"
#include "core/session/desk_actor_repository.h"
#include "core/time/server_time.h"
#include "features/shift_closeout/domain/shift_closeout_report.h"
#include "foundation/sql/connection.h"

#include <QCoroTask>
#include <QDate>

#include <memory>
#include <optional>

namespace navira {

class ShiftCloseoutRepository
{
public:
    ShiftCloseoutRepository(std::shared_ptr<db::LocalDatabase> database,
                            std::shared_ptr<DeskActorRepository> actors,
                            std::shared_ptr<const ServerTime> time);

    // Read at the moment of asking, so a clinic change is followed at once.
    QCoro::Task<CloseoutClinicIds> activeClinicIds() const;

    // Writes the row and reads it back in one transaction. A clinic that is not the active
    // connection's (or none) is refused before anything is written.
    QCoro::Task<SavedShiftCloseout> save(ShiftCloseoutReport report, CloseoutClinicIds ids) const;
    // None when the day has no save of the active clinic.
    QCoro::Task<std::optional<SavedShiftCloseout>> forDay(CloseoutClinicIds ids, QDate day) const;

    static CloseoutClinicIds activeClinicIdsIn(sql::Connection &connection);
    static std::optional<db::ShiftCloseoutSave> rowIn(sql::Connection &connection,
                                                      const QString &saveId);

private:
    QCoro::Task<std::optional<QString>> actorWithValidGrants() const;

    std::shared_ptr<db::LocalDatabase> m_database;
    std::shared_ptr<DeskActorRepository> m_actors;
    std::shared_ptr<const ServerTime> m_time;
};

}  // namespace navira
