#pragma once

// The rules of the settings page that depend on nothing but their inputs: who sees the
// workstation card, whose name the user card shows, the texts of the sync state, the auto-lock
// choices and the warnings about unsent actions.

#include "core/db/mirror_wipe_losses.h"
#include "core/session/desk_actor.h"
#include "core/sync_engine/sync_snapshot.h"
#include "features/auth/domain/lock_state.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace navira {

// The clinic and branch the workstation is connected to, as the page shows them.
struct SettingsClinic
{
    QString clinicName;
    QString locationName;
    QString role;
    bool isActive = false;

    bool operator==(const SettingsClinic &) const = default;
};

// The auto-lock minutes the chooser offers.
inline constexpr std::array<qint64, 6> kAutoLockChoices{2, 5, 8, 10, 15, 30};

// The desk actor's role, else the connection's, else "".
QString settingsRole(const std::optional<DeskActor> &actor,
                     const std::optional<SettingsClinic> &clinic);

// "<minutes in Persian digits> دقیقه".
QString autoLockLabel(qint64 minutes);

// The sync card's «وضعیت» for the snapshot's state; a review that waits only on actions the server
// refused reads as those ("۲ ارسال نشد"), as the outbox chip counts them, never as a conflict.
QString settingsSyncStateLabel(const SyncSnapshot &snapshot);

// The warning shown before unsent actions would be lost (sign-out) or delayed (an update);
// none when nothing waits.
std::optional<QString> signOutUnsentWarning(qint64 pendingCount);
std::optional<QString> installUnsentWarning(qint64 pendingCount);
// Every warning of the sign-out confirmation: what the wipe would take, as every wipe a person
// presses names it (money first, with its count and amount), and each payment owed back by its
// patient and amount.
std::vector<QString> signOutWarnings(const db::MirrorWipeLosses &losses);

}  // namespace navira
