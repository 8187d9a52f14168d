#include "core/db/mirror_wipe_losses.h"

#include "core/db/pending_money_requests.h"

namespace navira::db {

namespace {

qint64 countOf(sql::Connection &connection, const char *statement)
{
    const std::optional<sql::Value> value = connection.queryValue(statement);
    return value ? value->toInt64() : 0;
}

}  // namespace

MirrorWipeLosses MirrorWipeLosses::readIn(sql::Connection &connection)
{
    MirrorWipeLosses losses;
    losses.unsentActions = countOf(connection,
                                   "SELECT count(*) FROM sync_outbox "
                                   "WHERE status IN ('queued', 'failed', 'blocked', 'pushing')");
    losses.pendingMoneyRequests = PendingMoneyRequests::countAllIn(connection);
    losses.moneyToReturn = MoneyToReturn::openIn(connection);
    losses.openConflicts
        = countOf(connection, "SELECT count(*) FROM sync_conflicts WHERE status = 'open'");
    losses.refusedActions
        = countOf(connection, "SELECT count(*) FROM sync_outbox WHERE status = 'rejected'");
    return losses;
}

QCoro::Task<MirrorWipeLosses> readMirrorWipeLosses(LocalDatabase &database)
{
    return database.read([](sql::Connection &c) { return MirrorWipeLosses::readIn(c); });
}

}  // namespace navira::db
