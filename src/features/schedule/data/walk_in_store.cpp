#include "features/schedule/data/walk_in_store.h"

namespace navira {

QStringList WalkInStore::waitingRegistrationsIn(sql::Connection &c, const QString &patientId)
{
    // Accepted or adjusted ones are done; rejected, conflicted, discarded or blocked ones will
    // never be, and a booking waiting for them would only be blocked with them.
    auto statement = c.query(
        "SELECT client_action_id FROM sync_outbox WHERE action_type = 'CreatePatient' "
        "AND entity_id = ? AND status NOT IN ('accepted', 'adjusted', 'rejected', 'conflicted', "
        "'discarded', 'blocked') ORDER BY created_at_local, client_action_id",
        patientId);
    QStringList ids;
    while (statement.step())
        ids << statement.text(0);
    return ids;
}

}  // namespace navira
