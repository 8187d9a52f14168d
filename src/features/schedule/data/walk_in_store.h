#pragma once

// What the walk-in reads of the outbox: the registration of a patient that is still waiting for
// the server, so that a booking for a reused patient who was registered on this workstation and
// not sent yet waits for that registration as a new walk-in's booking does.

#include "foundation/sql/connection.h"

#include <QString>
#include <QStringList>

namespace navira {

class WalkInStore
{
public:
    // The client action identifiers of the patient's CreatePatient actions that the server has
    // not answered for good yet (queued, held, being sent or to be retried), oldest first.
    static QStringList waitingRegistrationsIn(sql::Connection &c, const QString &patientId);
};

}  // namespace navira
