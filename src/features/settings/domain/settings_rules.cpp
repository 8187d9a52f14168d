/*
 * Pure functions that turn roles, counts and sync snapshots into the Persian texts of the settings
 * page. They keep no state and call no service, so the same input gives the same text. Both unsent
 * warnings go through one helper and differ only in their suffix.
 */
#include "features/settings/domain/settings_rules.h"

#include "core/domain/role_label.h"
#include "core/l10n/persian_numerals.h"
#include "features/settings/settings_texts.h"

namespace navira {

namespace {

std::optional<QString> unsentWarningWith(qint64 pendingCount, const char *suffix)
{
    // Zero or a negative count gives no warning at all; 3 gives "۳" followed directly by the
    // suffix, which must bring its own space.
    if (pendingCount <= 0)
        return std::nullopt;
    return PersianNumerals::toPersian(pendingCount) + QString::fromUtf8(suffix);
}

}  // namespace

QString settingsRole(const std::optional<DeskActor> &actor,
                     const std::optional<SettingsClinic> &clinic)
{
    return actingRole(actor ? actor->role : QString(), clinic ? clinic->role : QString());
}

QString autoLockLabel(qint64 minutes)
{
    return PersianNumerals::toPersian(minutes) + QString::fromUtf8(settings_texts::kMinutesSuffix);
}

QString settingsSyncStateLabel(const SyncSnapshot &snapshot)
{
    switch (snapshot.state) {
        case DeskSyncState::synced:
            return QString::fromUtf8(settings_texts::kSyncSynced);
        case DeskSyncState::pending:
            return QString::fromUtf8(settings_texts::kSyncPending);
        case DeskSyncState::offline:
            return QString::fromUtf8(settings_texts::kSyncOffline);
        case DeskSyncState::conflict:
            // Named by what waits, conflicts first: refused actions alone are no conflict.
            if (snapshot.openConflictCount < 1 && snapshot.rejectedCount > 0)
                return PersianNumerals::toPersian(snapshot.rejectedCount)
                       + QString::fromUtf8(settings_texts::kSyncRefusedSuffix);
            // Reached with 1 open conflict and 2 refusals, and also when both counts are 0.
            return QString::fromUtf8(settings_texts::kSyncConflict);
        case DeskSyncState::failed:
            return QString::fromUtf8(settings_texts::kSyncFailed);
        case DeskSyncState::stale:
            return QString::fromUtf8(settings_texts::kSyncStale);
    }
    // The switch has no default, so a compiler can warn about a state left out; a value outside
    // the enum reads as offline.
    return QString::fromUtf8(settings_texts::kSyncOffline);
}

std::optional<QString> signOutUnsentWarning(qint64 pendingCount)
{
    return unsentWarningWith(pendingCount, settings_texts::kSignOutUnsentSuffix);
}

std::optional<QString> installUnsentWarning(qint64 pendingCount)
{
    return unsentWarningWith(pendingCount, settings_texts::kInstallUnsentSuffix);
}

std::vector<QString> signOutWarnings(const db::MirrorWipeLosses &losses)
{
    return db::mirrorWipeLossLines(losses, db::WipeLossNames::patients);
}

}  // namespace navira
