#pragma once

#include "core/permissions/desk_permissions.h"
#include "foundation/router/route_table.h"

#include <QList>
#include <QString>

#include <initializer_list>
#include <optional>

namespace navira {

// The paths screens and the shell navigate to; no others.
namespace desk_paths {
inline constexpr const char *kLock = "/lock";
inline constexpr const char *kFrontDesk = "/front-desk";
inline constexpr const char *kSchedule = "/schedule";
inline constexpr const char *kWaitlist = "/waitlist";
inline constexpr const char *kPatients = "/patients";
inline constexpr const char *kPayments = "/payments";
inline constexpr const char *kConflicts = "/conflicts";
inline constexpr const char *kShiftCloseout = "/shift-closeout";
inline constexpr const char *kSettings = "/settings";
}  // namespace desk_paths

// The lock screen and the eight shell pages, in that order.
QList<router::Route> deskRoutes();

// Whether a path is shown outside the shell (only the lock screen is).
bool isOutsideShell(const QString &path);

// Where a navigation to `path` (without query) goes instead, or none to show it: a locked desk
// shows only the lock screen; an unlocked one leaves the lock screen for the front desk (or
// settings without it) and sends a page the person may not open to settings.
std::optional<QString> deskRedirect(const QString &path,
                                    bool locked,
                                    const ShellDestinations &permitted);

// A page key (see DeskRoute::pageKey) from the page's name and the values that tell its pages
// apart, joined with "-", an absent value written "null": the front desk's route keys its pages
// with deskPageKeyOf(u"front-desk", {action, date, n}).
QString deskPageKeyOf(QStringView name, std::initializer_list<std::optional<QString>> values);

}  // namespace navira
