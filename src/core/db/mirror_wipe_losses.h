#pragma once

// What a wipe of the mirror would take that exists nowhere else: the actions the server has not
// had, the money requests whose outcome is unknown, the money still owed back to patients, and
// the conflicts and refused actions nobody has settled. Read when a person is asked to confirm
// a wipe, so an action made a moment ago (still in its undo window) counts too.

#include "core/db/local_database.h"
#include "core/db/money_to_return.h"

#include <QCoroTask>

namespace navira::db {

struct MirrorWipeLosses
{
    // Queued (undo window included), being sent, failed or blocked.
    qint64 unsentActions = 0;
    qint64 pendingMoneyRequests = 0;
    MoneyToReturnTotal moneyToReturn;
    qint64 openConflicts = 0;
    // Refused by the server and not closed yet.
    qint64 refusedActions = 0;

    bool operator==(const MirrorWipeLosses &) const = default;

    static MirrorWipeLosses readIn(sql::Connection &connection);
};

QCoro::Task<MirrorWipeLosses> readMirrorWipeLosses(LocalDatabase &database);

}  // namespace navira::db
