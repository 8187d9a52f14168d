#pragma once

// The only code that writes server data into the mirror. Each operation reads what it needs from
// the database and writes in one transaction, so a package or page that fails leaves the mirror,
// the cursor and the grants exactly as they were. The repository keeps no state of its own; the
// services it calls out to (the lock controller, the document uploader, print jobs, the staged
// files and the offline accounts) come in as hooks, bound by the provider.

#include "core/connection/desktop_wire_models.h"
#include "core/db/local_database.h"
#include "core/db/mirror_wipe_losses.h"
#include "foundation/json/json.h"
#include "foundation/sql/connection.h"
#include "foundation/time/clock.h"
#include "foundation/time/instant.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace navira {

struct AcceptedPermissionSnapshot;

struct DesktopBootstrapHooks
{
    using Step = std::function<QCoro::Task<>()>;

    // Access must be re-established online (the lock controller's sign-in demand). Awaited.
    Step onAccessChanged;
    // Before every wipe nobody pressed (a permission snapshot or a download that changes the
    // user's access or scope, the server saying access changed), while the session may still
    // send: what the outbox holds is pushed before the wipe would take it, whether or not sync
    // is on. Its failure is logged; the wipe goes on.
    Step pushBeforeAccessWipe;
    // Stops document uploads and waits for the one running.
    Step pauseFileTransfers;
    // Closes the open print jobs and deletes their folders; its failure stops the wipe.
    Step clearPrivatePrintJobs;
    // Deletes every staged document and the staged-file key; logs its failures, never throws.
    Step evictStagedFiles;
    // Told once the wipe has committed, so what shows the outbox's counts (the sync chip, the
    // lock screen's facts) reads them again from the empty mirror. Its failure is logged only.
    Step wiped;
    // The offline-account store's invalidation of a stale saved account of the user, for this
    // token version. Empty: the repository has no store and skips the step.
    std::function<QCoro::Task<>(QString userId, qint64 tokenVersion)> invalidateOfflineCredential;
    // Sets the measured server clock offset in memory to zero; empty: the process's server time.
    std::function<void()> resetServerClock;
    // Told, when a wipe nobody pressed took anything the server did not hold, everything such
    // wipes took that nobody has read yet (kept in the mirror, so it survives a restart).
    std::function<void(std::optional<db::MirrorWipeLosses>)> unaskedWipe;
};

// The package's clinic: the reference data's clinic id as text, empty when absent.
QString bootstrapClinicId(const DesktopBootstrapPackage &package);

// What applyBootstrap writes in its one transaction, inside the caller's: every connection
// inactive, this device's connection row, the grants, the cursor, the mirrored rows, the reference
// cache and the clock offset. Checks nothing and wipes nothing.
void writeBootstrapPackageWithin(sql::Connection &connection,
                                 const DesktopBootstrapPackage &package,
                                 const QString &deviceId,
                                 const QString &locationId,
                                 Instant now);

class DesktopBootstrapRepository
{
public:
    // The database and the clock must outlive the repository and its calls.
    DesktopBootstrapRepository(std::shared_ptr<db::LocalDatabase> database,
                               std::shared_ptr<const Clock> clock,
                               DesktopBootstrapHooks hooks = {});
    virtual ~DesktopBootstrapRepository() = default;

    // --- Bootstrap -------------------------------------------------------------------------
    // Writes a downloaded package: the connection row of `deviceId` (the only active one
    // afterwards), the grants, the cursor, the mirrored rows, the reference cache and the clock
    // offset. A change of clinic, location or permission scope against the stored connection
    // wipes the local data first. Throws DeskStateException (a forbidden key),
    // DesktopSignInRequiredException (no valid snapshot) or DesktopDeviceRevokedException.
    // The package is moved in and its data written from where it lies, never copied.
    QCoro::Task<> applyBootstrap(DesktopBootstrapPackage package,
                                 QString deviceId,
                                 QString locationId);

    // --- Delta pages and reconciliation -----------------------------------------------------
    // Applies one page for the active connection's clinic and location, after the checks of its
    // permission snapshot (see applyPermissionSnapshot); the snapshot is written in the page's own
    // transaction, so a page that fails leaves the grants as they were. The cursor moves only
    // when `advanceCursor` (the last page of an ordinary pull).
    QCoro::Task<> applyDelta(bool advanceCursor,
                             QString clinicId,
                             DesktopDeltaPackage delta,
                             QString locationId);
    // Deletes the synchronised rows of the listed entity types that the manifest no longer
    // names; rows with local work stay. Returns the number of rows deleted.
    QCoro::Task<qint64> reconcileFromManifest(json::Json manifest);

    // --- Permission snapshots and revocation --------------------------------------------------
    // Stores a newer snapshot of the connection's user on the connection and in the grants.
    // Throws DesktopSignInRequiredException (not valid, no active connection, another clinic or
    // user) or, after the wipe, DesktopAccessChangedException (another scope version).
    QCoro::Task<> applyPermissionSnapshot(QString clinicId, json::Json snapshot);
    // Never completes normally: demands the online sign-in, wipes the local data, then throws
    // DesktopAccessChangedException.
    QCoro::Task<> requireBootstrap();
    // Marks every connection revoked and inactive; deletes nothing.
    QCoro::Task<> markDeviceRevoked(bool wipeRequired);

    // --- Local wipe ---------------------------------------------------------------------------
    // Empties every mirrored and sync table, the reference cache, staged documents and print
    // jobs; keeps the installation record.
    QCoro::Task<> clearLocalCacheForLogout();
    // The same wipe when nobody asked for it (an access change, a download for another scope,
    // clinic or location): the outbox is pushed first while the session may still send, then
    // what the wipe takes that the server does not hold is kept with the wipe, in its
    // transaction, and told afterwards through the `unaskedWipe` hook.
    QCoro::Task<> wipeUnasked();

    // --- push snapshots and entity sync states ------------------------------------------------
    //
    // The server's verdict on one pushed action, brought into the mirror. Every form runs inside
    // the caller's transaction (the result application of the outbox), so the verdict, the outbox
    // row and the mirror commit together or not at all; a failure propagates.

    // Writes the server's snapshot of an accepted record (`entityId`) over the local row even when
    // the row holds unsynced changes, and marks the record "clean" when the snapshot does not
    // carry it. Other records in the snapshot are written under the overwrite rule. With
    // `ownRecordMayBeForced` false (another open action still holds the record) nothing is
    // forced and nothing marked. A counter payment the server settled under its own identifier
    // is re-keyed instead.
    static void applyPushSnapshotIn(sql::Connection &connection,
                                    const QString &clinicId,
                                    const std::optional<QString> &entityId,
                                    const QString &entityType,
                                    const QString &locationId,
                                    Instant now,
                                    std::optional<qint64> serverRevision,
                                    const json::Json &snapshot,
                                    bool ownRecordMayBeForced = true);

    // Sets one record's sync state and error message (the message is always written, so a state
    // without one clears an earlier message) and its server revision when given. An empty
    // identifier or an entity type without a mirrored table writes nothing.
    static void markEntitySyncStateIn(sql::Connection &connection,
                                      const QString &entityId,
                                      const QString &entityType,
                                      Instant now,
                                      const QString &syncState,
                                      std::optional<qint64> serverRevision = std::nullopt,
                                      const std::optional<QString> &errorMessage = std::nullopt);

    // Finishes a document upload: "uploaded", the server's object key when there is one.
    static void markLocalFileUploadedIn(sql::Connection &connection,
                                        const QString &localFileId,
                                        const std::optional<QString> &serverObjectKey);

    // Moves the appointments of an accepted bulk shift to their new times, all or none: only
    // those of `appointmentIds` in the clinic `clinicId` (the action's own); the outcome's others
    // are dropped. An identifier or status that is neither text nor null throws json::JsonError
    // naming the key.
    static void applyBulkShiftOutcomeIn(sql::Connection &connection,
                                        Instant now,
                                        const json::Json &resultData,
                                        const QStringList &appointmentIds,
                                        const QString &clinicId);

    // The collections a snapshot feeds, as one object keyed as the server-row mappers read it
    // (possibly empty).
    static json::Json pushSnapshotPayload(const std::optional<QString> &entityId,
                                          const QString &entityType,
                                          std::optional<qint64> serverRevision,
                                          const json::Json &snapshot);
    // The collection a snapshot that is the record itself belongs to; none for other types.
    static std::optional<std::string> collectionKeyForEntity(const QString &entityType);

protected:
    // The checks of a newer snapshot before it is written: not valid, no active connection,
    // another clinic or user throw DesktopSignInRequiredException; a stale offline account is
    // invalidated; another scope version wipes and throws DesktopAccessChangedException.
    QCoro::Task<AcceptedPermissionSnapshot> acceptPermissionSnapshot(QString clinicId,
                                                                     json::Json snapshot);
    // Invalidates a stale saved offline account with the snapshot's user and token version;
    // on any failure runs onAccessChanged and rethrows.
    QCoro::Task<> invalidateOfflineCredential(const json::Json &snapshot);
    QCoro::Task<> runHook(const DesktopBootstrapHooks::Step &step);
    // The push before a wipe nobody pressed; its failure is logged only.
    QCoro::Task<> pushBeforeUnaskedWipe();
    // The wipe nobody pressed, once the push before it is done.
    QCoro::Task<> wipeUnaskedPushed();
    QCoro::Task<db::MirrorWipeLosses> clearLocalCache(bool keepLosses);

    std::shared_ptr<db::LocalDatabase> m_database;
    std::shared_ptr<const Clock> m_clock;
    DesktopBootstrapHooks m_hooks;
    bool m_pushingBeforeWipe = false;
};

}  // namespace navira
