#include "features/settings/domain/settings_rules.h"

#include "core/l10n/persian_numerals.h"
#include "features/settings/settings_texts.h"

namespace navira {

namespace {

std::optional<QString> unsentWarningWith(qint64 pendingCount, const char *suffix)
{
    if (pendingCount <= 0)
        return std::nullopt;
    return PersianNumerals::toPersian(pendingCount) + QString::fromUtf8(suffix);
}

}  // namespace

bool isOwnerOrAdminRole(const QString &role)
{
    const QString upper = role.toUpper();
    return upper.contains(QLatin1String("OWNER")) || upper.contains(QLatin1String("ADMIN"));
}

QString settingsRole(const std::optional<DeskActor> &actor,
                     const std::optional<SettingsClinic> &clinic)
{
    if (actor)
        return actor->role;
    if (clinic)
        return clinic->role;
    return {};
}

QString resolveSettingsUserName(const LockState &lock, const std::optional<DeskActor> &actor)
{
    if (actor) {
        const QString name = actor->displayName.trimmed();
        if (!name.isEmpty())
            return name;
    }
    const QString id = actor ? actor->userId.trimmed() : QString();
    if (lock.signedInUser && (id.isEmpty() || lock.signedInUser->id == id)) {
        const QString name = lock.signedInUser->displayName.trimmed();
        if (!name.isEmpty())
            return name;
    }
    if (id.isEmpty())
        return QString::fromUtf8(settings_texts::kDefaultUserName);
    for (const OfflineUserCredential &account : lock.knownUsers) {
        if (account.id != id)
            continue;
        const QString name = account.displayName.trimmed();
        if (!name.isEmpty())
            return name;
        break;
    }
    return id;
}

QString autoLockLabel(qint64 minutes)
{
    return PersianNumerals::toPersian(minutes) + QString::fromUtf8(settings_texts::kMinutesSuffix);
}

QString settingsSyncStateLabel(DeskSyncState state)
{
    switch (state) {
        case DeskSyncState::synced:
            return QString::fromUtf8(settings_texts::kSyncSynced);
        case DeskSyncState::pending:
            return QString::fromUtf8(settings_texts::kSyncPending);
        case DeskSyncState::offline:
            return QString::fromUtf8(settings_texts::kSyncOffline);
        case DeskSyncState::conflict:
            return QString::fromUtf8(settings_texts::kSyncConflict);
        case DeskSyncState::failed:
            return QString::fromUtf8(settings_texts::kSyncFailed);
        case DeskSyncState::stale:
            return QString::fromUtf8(settings_texts::kSyncStale);
    }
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

}  // namespace navira
