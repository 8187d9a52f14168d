#pragma once

// The walk-in's reads beyond the action service: the registrations of a patient still waiting
// for the server (see WalkInStore).

#include "core/db/local_database.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>

namespace navira {

QCoro::Task<QStringList> waitingPatientRegistrations(std::shared_ptr<db::LocalDatabase> database,
                                                     QString patientId);

}  // namespace navira
