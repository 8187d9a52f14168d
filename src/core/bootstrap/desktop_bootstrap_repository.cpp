/*
 * Takes in a full bootstrap package and makes it the workstation's local state. applyBootstrap
 * checks the package, lets the credential hook act on the new token version, compares the package
 * with the connection stored last, and wipes first if the scope changed. The write itself is one
 * transaction that replaces the active connection, the grants, the cursor, the mirrored rows and
 * the cached reference data. writeBootstrapPackageWithin holds that write apart from the checks,
 * so whoever calls it directly must have made them and have a transaction open.
 */
#include "core/bootstrap/desktop_bootstrap_repository.h"

#include "core/bootstrap/bootstrap_privacy_guard.h"
#include "core/bootstrap/bootstrap_rows.h"
#include "core/db/reference_cache_repository.h"
#include "core/db/server_rows/server_record.h"
#include "core/db/server_rows/server_row_mappers.h"
#include "core/db/typed/table_operations.h"
#include "core/network/desktop_connection_exceptions.h"
#include "core/session/desk_actor_repository.h"
#include "core/session/permission_snapshot.h"

#include <array>
#include <exception>

namespace navira {

namespace {

namespace rows = bootstrap_rows;
using Connections = db::ClinicConnectionsTable;

// The reference data's entries a bootstrap always writes, in this order ("null" when absent).
constexpr std::array<std::string_view, 8> kBootstrapReferenceKeys = {
    "clinic",
    "location",
    "staff_members",
    "therapists",
    "resources",
    "sources",
    "settings",
    "therapist_booking_defaults",
};

// The package's collections cached whole for booking and availability, when present.
constexpr std::array<std::string_view, 2> kBootstrapCachedCollections = {
    "bookable_slots",
    "therapist_availability_windows",
};

// What the stored connection says against what the package brings: a different clinic,
// location or permission scope means rows of another scope are in the mirror.
bool bootstrapNeedsWipe(const db::ClinicConnection &stored,
                        const QString &clinicId,
                        const QString &locationId,
                        const QString &snapshotJson)
{
    // Compares the scopes drawn from the two snapshots, not their text, so a snapshot that differs
    // only outside its scope keeps the mirror.
    return stored.clinicId != clinicId || stored.locationId != locationId
           || permissionSnapshotScope(stored.permissionsJson)
                  != permissionSnapshotScope(snapshotJson);
}

db::ClinicConnectionsCompanion bootstrapConnectionRow(const DesktopBootstrapPackage &package,
                                                      const QString &deviceId,
                                                      const QString &clinicId,
                                                      const QString &locationId,
                                                      const QString &snapshotJson,
                                                      Instant now)
{
    const json::Json clinic = package.clinic();
    const json::Json location = package.location();
    db::ClinicConnectionsCompanion row;
    // The device is the row's key, so a repeated bootstrap of the same device updates its row
    // instead of adding one.
    row.id = deviceId;
    row.clinicId = clinicId;
    row.clinicName = rows::jsonText(clinic, "name").value_or(QStringLiteral("کلینیک"));
    row.clinicSlug = db::Value<QString>(rows::jsonText(clinic, "slug"));
    // The package's own location identifier wins; the requested one is the fallback when the
    // package has none as text or integer.
    row.locationId = rows::jsonIdText(location, "id").value_or(locationId);
    row.locationName
        = rows::jsonText(location, "name").value_or(QStringLiteral("Reception location"));
    row.userId = package.userId();
    row.clinicMemberId = package.clinicMemberId();
    row.role = package.role();
    row.permissionsJson = snapshotJson;
    row.mobilePolicyJson = package.devicePolicyJson();
    // Renewed at every bootstrap, which is what makes latestConnection find this row next time.
    row.connectedAt = now;
    row.lastBootstrapAt = now;
    row.cacheValidUntil = db::Value<Instant>(permissionSnapshotExpiry(snapshotJson));
    row.isActive = true;
    return row;
}

// The database jobs are made outside the coroutines: a coroutine frame may not hold a lambda.
QCoro::Task<std::optional<db::ClinicConnection>> readLatestConnection(db::LocalDatabase &database)
{
    return database.read([](sql::Connection &c) { return rows::latestConnection(c); });
}

// The package moves into the job: its rows are written from where they lie, never copied.
QCoro::Task<> writeBootstrapPackage(db::LocalDatabase &database,
                                    DesktopBootstrapPackage package,
                                    QString deviceId,
                                    QString locationId,
                                    Instant now)
{
    // Everything goes in one transaction, so the cursor cannot be stored without the rows it
    // stands for.
    return database.transaction(
        [package = std::move(package), deviceId, locationId, now](sql::Connection &c) {
            writeBootstrapPackageWithin(c, package, deviceId, locationId, now);
        });
}

}  // namespace

// An integer identifier such as 12 comes back as "12"; a missing one, or one of another type,
// gives an empty text.
QString bootstrapClinicId(const DesktopBootstrapPackage &package)
{
    return rows::jsonIdText(package.clinic(), "id").value_or(QString());
}

void writeBootstrapPackageWithin(sql::Connection &c,
                                 const DesktopBootstrapPackage &package,
                                 const QString &deviceId,
                                 const QString &locationId,
                                 Instant now)
{
    const QString clinicId = bootstrapClinicId(package);
    const QString snapshotJson = package.permissionsJson();
    // All connections are switched off before the new one is written as active, which leaves
    // exactly one active. In the reverse order the new row would be switched off too.
    db::ClinicConnectionsCompanion inactive;
    inactive.isActive = false;
    db::update<Connections>(c, inactive, db::Where<Connections>::isNotNull(Connections::id));
    const db::ClinicConnectionsCompanion connection
        = bootstrapConnectionRow(package, deviceId, clinicId, locationId, snapshotJson, now);
    db::upsert<Connections>(c, connection);
    const QString userId = package.userId();
    captureGrantsWithin(c, clinicId, snapshotJson, package.role(), userId, now);
    // Filed under the location the connection row settled on, which may come from the package; the
    // rows and caches below use the requested location.
    rows::upsertBootstrapCursor(c, clinicId, connection.locationId.value(), package.cursor, now);

    // Force stays off, so a row with unsent local changes is left to the overwrite rule.
    db::ServerRowContext context{clinicId, locationId, now, std::nullopt, false};
    if (!userId.isEmpty())
        context.actorUserId = userId;
    db::upsertServerReadModels(c, package.data, context);

    // Writing absent keys as null replaces whatever an earlier bootstrap cached under them.
    for (std::string_view key : kBootstrapReferenceKeys) {
        rows::persistCollectionCache(c,
                                     rows::keyText(key),
                                     clinicId,
                                     locationId,
                                     now,
                                     db::serverMetadataValue(package.referenceData, key));
    }
    for (std::string_view key : kBootstrapCachedCollections) {
        const json::Json &value = db::serverMetadataValue(package.data, key);
        // Unlike the reference keys, a collection the package lacks leaves its earlier entry
        // alone. The "data:" prefix keeps these entries apart from the reference keys.
        if (!value.is_null())
            rows::persistCollectionCache(
                c, QStringLiteral("data:") + rows::keyText(key), clinicId, locationId, now, value);
    }
    if (!rows::isEmptyJson(package.availabilityScope))
        rows::persistCollectionCache(c,
                                     QStringLiteral("data:availability_scope"),
                                     clinicId,
                                     locationId,
                                     now,
                                     package.availabilityScope);
    // Uses the time of receipt rather than now, so time spent before the write does not distort
    // the offset. Server time 10:00:05 received at 10:00:02 gives 3000000.
    rows::cacheServerClock(c, package.serverTime, package.receivedAt, clinicId, locationId);
}

DesktopBootstrapRepository::DesktopBootstrapRepository(std::shared_ptr<db::LocalDatabase> database,
                                                       std::shared_ptr<const Clock> clock,
                                                       DesktopBootstrapHooks hooks)
    : m_database(std::move(database)), m_clock(std::move(clock)), m_hooks(std::move(hooks))
{}

// An unbound step is skipped, so each hook is optional. The step is taken by reference and must
// outlive the await, which the members of m_hooks do.
QCoro::Task<> DesktopBootstrapRepository::runHook(const DesktopBootstrapHooks::Step &step)
{
    if (step)
        co_await step();
}

// Hands the new token version to the bound hook. If reading the members or the hook itself fails,
// access is still reported as changed before the error goes on, and that error stops
// applyBootstrap before it writes.
QCoro::Task<> DesktopBootstrapRepository::invalidateOfflineCredential(const json::Json &snapshot)
{
    if (!m_hooks.invalidateOfflineCredential)
        co_return;
    // A coroutine cannot await inside a catch block, so the failure is kept and handled after it.
    std::exception_ptr failure;
    try {
        const QString userId = json::required<QString>(snapshot, "user_id");
        const qint64 tokenVersion = json::required<qint64>(snapshot, "token_version");
        co_await m_hooks.invalidateOfflineCredential(userId, tokenVersion);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await runHook(m_hooks.onAccessChanged);
        std::rethrow_exception(failure);
    }
}

// The order is the rule here: every check that can refuse the package comes before the wipe and
// the write, so a refused package leaves the stored rows as they were.
QCoro::Task<> DesktopBootstrapRepository::applyBootstrap(DesktopBootstrapPackage package,
                                                         QString deviceId,
                                                         QString locationId)
{
    DesktopBootstrapPrivacyGuard::validate(package);
    const QString snapshotJson = package.permissionsJson();
    if (!permissionSnapshotValid(snapshotJson, m_clock->now()))
        throw DesktopSignInRequiredException();
    co_await invalidateOfflineCredential(package.permissionSnapshot);

    // Read before the package is moved into the write below.
    const QString clinicId = bootstrapClinicId(package);
    const Instant now = m_clock->now();

    const auto stored = co_await readLatestConnection(*m_database);
    // On a first bootstrap there is no stored connection, so neither the revocation check nor the
    // wipe applies.
    if (stored) {
        const json::Json policy = rows::decodeObject(stored->mobilePolicyJson);
        const auto revoked = policy.find("device_revoked");
        // Reads the policy stored earlier, not the one in the package, and only a boolean true
        // counts. Thrown before the wipe, so a revoked device neither wipes nor writes here.
        if (revoked != policy.end() && revoked->is_boolean() && revoked->get<bool>())
            throw DesktopDeviceRevokedException(false);
        // Has to finish before the write, or rows of the old scope would mix with the new ones.
        if (bootstrapNeedsWipe(*stored, clinicId, locationId, snapshotJson))
            co_await wipeUnasked();
    }
    co_await writeBootstrapPackage(*m_database, std::move(package), deviceId, locationId, now);
}

}  // namespace navira
