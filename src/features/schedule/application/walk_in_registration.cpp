#include "features/schedule/application/walk_in_registration.h"

#include "features/schedule/data/walk_in_store.h"

namespace navira {

QCoro::Task<QStringList> waitingPatientRegistrations(std::shared_ptr<db::LocalDatabase> database,
                                                     QString patientId)
{
    return database->read([patientId](sql::Connection &c) {
        return WalkInStore::waitingRegistrationsIn(c, patientId);
    });
}

}  // namespace navira
