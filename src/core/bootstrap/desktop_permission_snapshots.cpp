// Changes of access: newer permission snapshots, the demand for a new bootstrap, and the
// revocation of this workstation.

#include "core/bootstrap/bootstrap_rows.h"
#include "core/bootstrap/desktop_bootstrap_repository.h"
#include "core/db/server_rows/server_record.h"
#include "core/db/typed/table_operations.h"
#include "core/network/desktop_connection_exceptions.h"
#include "core/session/desk_actor_repository.h"
#include "core/session/permission_snapshot.h"

#include <QDateTime>

namespace navira {

namespace {

namespace rows = bootstrap_rows;
using Connections = db::ClinicConnectionsTable;

// The revocation's time as the policy stores it: UTC with milliseconds and the zone letter.
QString revokedSeenAtText(Instant now)
{
    return now.toDateTime().toString(Qt::ISODateWithMs);
}

// The database jobs are made outside the coroutines: a coroutine frame may not hold a lambda.
QCoro::Task<std::optional<db::ClinicConnection>> readActiveConnection(db::LocalDatabase &database)
{
    return database.read([](sql::Connection &c) { return rows::activeConnectionRow(c); });
}

QCoro::Task<> writePermissionSnapshot(db::LocalDatabase &database,
                                      AcceptedPermissionSnapshot snapshot,
                                      Instant now)
{
    return database.transaction([snapshot = std::move(snapshot), now](sql::Connection &c) {
        rows::writePermissionSnapshotWithin(c, snapshot, now);
    });
}

QCoro::Task<> writeDeviceRevoked(db::LocalDatabase &database, bool wipeRequired, Instant now)
{
    return database.transaction([wipeRequired, now](sql::Connection &c) {
        for (const db::ClinicConnection &stored : db::select<Connections>(c)) {
            json::Json policy = rows::decodeObject(stored.mobilePolicyJson);
            policy["device_revoked"] = true;
            policy["wipe_required"] = wipeRequired;
            policy["revoked_seen_at"] = json::utf8(revokedSeenAtText(now));
            db::ClinicConnectionsCompanion row;
            row.mobilePolicyJson = QString::fromStdString(json::dump(policy));
            row.isActive = false;
            db::update<Connections>(c, row, db::Where<Connections>::eq(Connections::id, stored.id));
        }
    });
}

}  // namespace

QCoro::Task<AcceptedPermissionSnapshot> DesktopBootstrapRepository::acceptPermissionSnapshot(
    QString clinicId, json::Json snapshot)
{
    AcceptedPermissionSnapshot accepted;
    accepted.snapshotJson = QString::fromStdString(json::dump(snapshot));
    const bool valid
        = snapshot.is_object() && permissionSnapshotValid(accepted.snapshotJson, m_clock->now());
    const auto connection = co_await readActiveConnection(*m_database);
    if (!valid || !connection || connection->clinicId != clinicId
        || rows::jsonText(snapshot, "user_id") != connection->userId)
        throw DesktopSignInRequiredException();

    co_await invalidateOfflineCredential(snapshot);

    // The pull comes before the push in a run: the wipe pushes first, so a payment taken
    // offline and not sent yet reaches the server rather than going with the mirror.
    if (permissionSnapshotScope(connection->permissionsJson)
        != permissionSnapshotScope(accepted.snapshotJson))
        co_await requireBootstrap();

    accepted.clinicId = clinicId;
    accepted.connectionId = connection->id;
    accepted.userId = connection->userId;
    accepted.role = db::serverMetadataValue(snapshot, "role");
    co_return accepted;
}

QCoro::Task<> DesktopBootstrapRepository::applyPermissionSnapshot(QString clinicId,
                                                                  json::Json snapshot)
{
    AcceptedPermissionSnapshot accepted
        = co_await acceptPermissionSnapshot(std::move(clinicId), std::move(snapshot));
    co_await writePermissionSnapshot(*m_database, std::move(accepted), m_clock->now());
}

QCoro::Task<> DesktopBootstrapRepository::requireBootstrap()
{
    // While the session still allows it, before the sign-in demand takes the grants.
    co_await pushBeforeUnaskedWipe();
    co_await runHook(m_hooks.onAccessChanged);
    co_await wipeUnaskedPushed();
    throw DesktopAccessChangedException();
}

QCoro::Task<> DesktopBootstrapRepository::markDeviceRevoked(bool wipeRequired)
{
    co_await runHook(m_hooks.pauseFileTransfers);
    co_await writeDeviceRevoked(*m_database, wipeRequired, m_clock->now());
}

}  // namespace navira
