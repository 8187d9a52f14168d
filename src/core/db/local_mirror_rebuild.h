#pragma once

#include "foundation/time/clock.h"
#include "foundation/time/instant.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace navira::db {

// The record of one rebuild of an empty mirror, kept in a marker file in the application support
// folder until the user has seen it.
struct LocalMirrorRebuild
{
    static constexpr const char *kMarkerFileName = "desk_mirror_rebuilt_v1.json";
    // Written by the sync controller; only its "pending_count" is read here.
    static constexpr const char *kSyncFactsFileName = "desk_sync_facts_v1.json";

    Instant at;
    // Outbox actions that were waiting to be sent, as last recorded; 0 when unknown.
    qint64 pendingCountLost = 0;

    // Writes the marker whole (replacing an earlier one) with the current time and the lost
    // count from the sync facts file. A failure to write throws.
    static void record(const QString &supportFolder, const Clock &clock);
    // The marker, or nothing when it is missing or unreadable.
    static std::optional<LocalMirrorRebuild> read(const QString &supportFolder);
    // Removes the marker; never throws.
    static void acknowledge(const QString &supportFolder);

    bool operator==(const LocalMirrorRebuild &) const = default;
};

// Returns the database passphrase. When the sealed key is incomplete (one half lost, so the
// database can never be opened again) it starts over: it records the rebuild first, then deletes
// the database with its "-wal" and "-shm" files, then the key material, and makes a new key. Any
// other failure, a damaged envelope included, passes through and deletes nothing.
//
// The two operations are the key store's; the clock must outlive the call.
QCoro::Task<QString> openSealedKeyOrRebuildMirror(
    QString databaseFile,
    QString supportFolder,
    std::function<QCoro::Task<>()> deleteSealedKey,
    std::function<QCoro::Task<QString>()> getOrCreateSealedKey,
    const Clock &clock);

}  // namespace navira::db
