#pragma once

#include "foundation/sql/connection.h"
#include "foundation/time/instant.h"

#include <QString>

namespace navira::db {

// Makes one user the person acting at the desk: every other grant row loses the role, then the
// user's row takes it. Both updates run in one transaction, so no reader ever sees two active
// actors or none in between. Returns false (and changes nothing) when the user has no row.
bool switchActiveActor(sql::Connection &connection,
                       const QString &userId,
                       Instant since,
                       bool tookOverOffline);

}  // namespace navira::db
