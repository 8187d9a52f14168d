#pragma once

// What the command palette lists for a query: the pages the person may open, then the entity
// groups, and how the highlight moves over the flat list of all of them.

#include "core/permissions/desk_permissions.h"
#include "features/shell/domain/palette_hit.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace navira {

// A page the palette offers; it is listed when the person may open its route
// (shellDestinationForPath, the router's own rule, so an entry never bounces).
struct PalettePage
{
    QString label;
    NvGlyphId glyph;
    QString route;
};

// The pages the palette offers, in order.
const std::vector<PalettePage> &palettePages();

struct PaletteGroup
{
    QString title;
    std::vector<PaletteHit> hits;
    bool loading = false;

    bool operator==(const PaletteGroup &) const = default;
};

// The state of the entity search for the current query: none before it is asked (or below two
// characters), loading, or its lists (a failed search gives empty lists).
struct PaletteEntityState
{
    bool loading = false;
    PaletteEntityResults results;
};

// The normalised, trimmed query.
QString paletteNormalizedQuery(const QString &typed);
// The groups for the typed query: permitted pages whose normalised label contains the query,
// then, from two characters on, patients, appointments and payments (each shown while it has
// results or while the search is running).
std::vector<PaletteGroup> buildPaletteGroups(const QString &typed,
                                             const ShellDestinations &permittedDestinations,
                                             const std::optional<PaletteEntityState> &entities);
// Every visible hit in group order.
std::vector<PaletteHit> flattenPaletteGroups(const std::vector<PaletteGroup> &groups);
bool paletteGroupsLoading(const std::vector<PaletteGroup> &groups);

// The highlight kept inside a list of `count` results: past the end it becomes the last index,
// or 0 for an empty list.
int clampPaletteHighlight(int highlighted, int count);
// One step forward (+1) or back (-1), wrapping around; an empty list keeps it.
int stepPaletteHighlight(int highlighted, int step, int count);

// What the palette shows when its flat list is empty.
enum class PaletteEmptyView { none, searching, noResults, typeMore };
PaletteEmptyView paletteEmptyView(const QString &typed, const std::vector<PaletteGroup> &groups);

// Where choosing a payment leads: the payments list filtered by the trimmed query.
QString palettePaymentsLocation(const QString &typed);

}  // namespace navira
