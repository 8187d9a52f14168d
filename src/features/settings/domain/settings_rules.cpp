#include "features/settings/domain/settings_rules.h"

#include "core/domain/role_label.h"
#include "core/l10n/money_format.h"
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

QString settingsRole(const std::optional<DeskActor> &actor,
                     const std::optional<SettingsClinic> &clinic)
{
    return actingRole(actor ? actor->role : QString(), clinic ? clinic->role : QString());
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

std::optional<QString> signOutPendingMoneyWarning(qint64 requestCount)
{
    return unsentWarningWith(requestCount, settings_texts::kSignOutMoneySuffix);
}

std::vector<QString> signOutWarnings(const db::MirrorWipeLosses &losses)
{
    std::vector<QString> warnings;
    const auto add = [&warnings](std::optional<QString> warning) {
        if (warning)
            warnings.push_back(std::move(*warning));
    };
    add(signOutUnsentWarning(losses.unsentActions));
    add(signOutPendingMoneyWarning(losses.pendingMoneyRequests));
    if (losses.moneyToReturn.count > 0)
        warnings.push_back(PersianNumerals::toPersian(losses.moneyToReturn.count)
                           + QString::fromUtf8(settings_texts::kSignOutMoneyToReturnAmount)
                           + MoneyFormat::toman(losses.moneyToReturn.amount)
                           + QString::fromUtf8(settings_texts::kSignOutMoneyToReturnSuffix));
    add(unsentWarningWith(losses.openConflicts, settings_texts::kSignOutConflictsSuffix));
    add(unsentWarningWith(losses.refusedActions, settings_texts::kSignOutRefusedSuffix));
    return warnings;
}

}  // namespace navira
