#pragma once

#include <QSet>
#include <QString>

#include <array>
#include <optional>
#include <set>

namespace navira {

// The places of the desk shell a person may open, in display order.
enum class ShellDestination { frontDesk, schedule, patients, payments, conflicts, settings };

using ShellDestinations = std::set<ShellDestination>;

// The one rule for who may open a page: the destination its path (without query) needs. The
// router guards with it and every entry that leads to a page (sidebar, top bar, palette) shows
// itself by it, so an entry never bounces and a permitted page never lacks its entry. Paths of no
// shell page need settings, which everyone holds.
ShellDestination shellDestinationForPath(const QString &path);

// A permission key is "*" (everything), "<prefix>.*" (every key under the prefix) or an exact
// key; compared exactly, without trimming.
using PermissionSet = QSet<QString>;

// Which destinations the keys open; settings is always among them.
ShellDestinations permissionsToDestinations(const PermissionSet &permissions);

// Whether the keys grant `key`. An empty set grants nothing, not even a blank key; any other set
// grants a blank key.
bool holdsPermission(const PermissionSet &permissions, const QString &key);

// The acting person's keys with whether their captured grants are still valid.
struct OperatorPermissionSnapshot
{
    PermissionSet permissions;
    bool grantsValid = true;

    // Nobody acts: no keys, nothing expired.
    static OperatorPermissionSnapshot empty() { return {}; }

    // False whenever the grants are not valid.
    bool holds(const QString &key) const;

    bool operator==(const OperatorPermissionSnapshot &) const = default;
};

// The key each local action type needs; none for a type the desk does not know.
struct DeskActionPermission
{
    const char *actionType;
    const char *key;
};
extern const std::array<DeskActionPermission, 27> kDeskActionPermissions;
std::optional<QString> deskActionPermissionKey(const QString &actionType);

}  // namespace navira
