#pragma once

#include "foundation/time/instant.h"

#include <QString>

#include <optional>

namespace navira {

// The workstation's sync state, worst first: offline > failed > stale > conflict > synced >
// pending.
enum class DeskSyncState { offline, failed, stale, conflict, synced, pending };

// What the user should see happening: the first download after an unlock shows a full notice.
enum class DeskSyncActivity { idle, pulling };

// What the sync controller publishes; replaced whole on every change.
struct SyncSnapshot
{
    DeskSyncState state = DeskSyncState::offline;
    DeskSyncActivity activity = DeskSyncActivity::idle;
    // Outbox rows queued, failed, blocked or pushing.
    qint64 pendingCount = 0;
    qint64 openConflictCount = 0;
    // Outbox rows the server refused, still to be reviewed (status "rejected"): like a conflict,
    // they need a person, so the desk never reads as synced while one stands.
    qint64 rejectedCount = 0;
    QString localCacheSizeLabel = QStringLiteral("—");
    std::optional<Instant> lastSuccessfulSyncAt;
    std::optional<Instant> lastFailedAttemptAt;

    SyncSnapshot copyWith(DeskSyncState nextState, DeskSyncActivity nextActivity) const;

    // What waits for a person: the open conflicts and the refused actions.
    qint64 reviewCount() const { return openConflictCount + rejectedCount; }

    // "—" before the first successful sync, else its Jalali date and time.
    QString lastSyncLabel() const;
    // How long ago the last successful sync was; none before the first.
    std::optional<QString> ageLabel(Instant now) const;
    // One line on the last success, and a second on the last failed attempt when there was one.
    QString healthDetail(Instant now) const;

    friend bool operator==(const SyncSnapshot &, const SyncSnapshot &) = default;
};

// The size of the mirror in words: "0 B" for none, bytes below 1 KB, then one decimal of KB or
// MB, two of GB.
QString cacheSizeLabel(qint64 pageCount, qint64 pageSize);

}  // namespace navira
