#pragma once

// What the sidebar, its user menu and the top bar's attention button show, worked out from the
// mirror's figures, the lock state and the permitted destinations.

#include "core/permissions/desk_permissions.h"
#include "core/session/session_records.h"
#include "core/widgets/nv_glyphs.h"
#include "features/auth/domain/lock_state.h"

#include <QString>

#include <optional>
#include <vector>

namespace navira {

// One row of figures read from the mirror.
struct SidebarMeta
{
    QString activeUserId;      // trimmed; empty when none
    QString actorDisplayName;  // trimmed; empty when none
    QString roleLabel;         // Persian
    qint64 openConflicts = 0;
    qint64 rejectedActions = 0;

    bool operator==(const SidebarMeta &) const = default;
};

struct ShellClinicLocation
{
    QString clinicName;
    QString locationName;

    static ShellClinicLocation unset();
    bool operator==(const ShellClinicLocation &) const = default;
};

// The names of the active connection, or the unset pair without one.
struct ClinicConnectionNames
{
    QString clinicName;
    QString locationName;
};
ShellClinicLocation toClinicLocation(const std::optional<ClinicConnectionNames> &connection);

// The workstation set-up's names stand in for the unset pair.
ShellClinicLocation displayClinicLocation(const ShellClinicLocation &location,
                                          const std::optional<WorkstationSetup> &setup);

// The first letters (whole grapheme clusters) of the first two words; "؟" for none.
QString initials(const QString &name);

// The count in Persian digits above zero, else none. Never capped.
std::optional<QString> countBadge(qint64 count);

// The attention button's badge: the count up to 9, then "۹+", in Persian digits.
QString attentionBadge(qint64 count);

struct NavItemData
{
    QString label;
    QString route;
    NvGlyphId glyph;
    std::optional<QString> badge;
    bool alert = false;

    bool operator==(const NavItemData &) const = default;
};

// The entries the person may open, in display order. Each entry is shown by the rule of the page
// it opens (shellDestinationForPath), so an entry never leads to a redirect. Only the conflicts
// entry carries a badge: the open conflicts, when the figures are known.
std::vector<NavItemData> sidebarNavItems(const ShellDestinations &permitted,
                                         const std::optional<SidebarMeta> &meta);

}  // namespace navira
