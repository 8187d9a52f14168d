/*
 * Builds the command palette's content from the typed text, the permitted destinations and the
 * state of the entity search. buildPaletteGroups makes the groups, flattenPaletteGroups turns them
 * into the single list that the highlight indexes, and paletteEmptyView picks the message when
 * that list has no hits. The functions keep no state between calls, so the caller holds the
 * highlight and must fit it to the new count when the list changes.
 */
#include "features/shell/domain/palette_view.h"

#include "core/l10n/persian_search_normalizer.h"
#include "features/shell/shell_texts.h"

#include <QUrl>

namespace navira {

const std::vector<PalettePage> &palettePages()
{
    namespace t = shell_texts;
    static const std::vector<PalettePage> pages = {
        {t::kFrontDeskPage, NvGlyphId::Overview, QStringLiteral("/front-desk")},
        {t::kPatientsPage, NvGlyphId::Patients, QStringLiteral("/patients")},
        {t::kPaymentsPage, NvGlyphId::Cash, QStringLiteral("/payments")},
        {t::kOutboxPage, NvGlyphId::Outbox, QStringLiteral("/conflicts")},
        {t::kShiftCloseoutPage, NvGlyphId::Booked, QStringLiteral("/shift-closeout")},
        {t::kSettingsPage, NvGlyphId::Settings, QStringLiteral("/settings")},
    };
    return pages;
}

QString paletteNormalizedQuery(const QString &typed)
{
    return PersianSearchNormalizer::normalize(typed.trimmed());
}

std::vector<PaletteGroup> buildPaletteGroups(const QString &typed,
                                             const ShellDestinations &permittedDestinations,
                                             const std::optional<PaletteEntityState> &entities)
{
    const QString n = paletteNormalizedQuery(typed);
    std::vector<PaletteGroup> groups;
    PaletteGroup pages{shell_texts::kPagesGroup, {}, false};
    for (const PalettePage &page : palettePages()) {
        // The permission test comes before the text match, so a page the person may not open stays
        // hidden whatever is typed.
        if (!permittedDestinations.count(shellDestinationForPath(page.route)))
            continue;
        // The label goes through the same normaliser as the query, otherwise spelling variants of
        // a letter would not match. An empty query keeps all permitted pages.
        if (!n.isEmpty() && !PersianSearchNormalizer::normalize(page.label).contains(n))
            continue;
        pages.hits.push_back(PaletteHit{QStringLiteral("page:") + page.route,
                                        PaletteHitKind::page,
                                        page.label,
                                        shell_texts::kGoToPage,
                                        page.glyph,
                                        std::nullopt,
                                        page.route});
    }
    if (!pages.hits.empty())
        groups.push_back(std::move(pages));
    // The length is that of the normalised query, so one letter padded with spaces still lists
    // pages alone, even if entity results are passed in.
    if (n.size() < kPaletteMinQueryLength || !entities)
        return groups;
    const bool loading = entities->loading;
    const auto add = [&](const QString &title, const std::vector<PaletteHit> &hits) {
        // While the search runs, a group without hits is still added, so its title can show as
        // loading; once the search ends, an empty group disappears.
        if (!hits.empty() || loading)
            groups.push_back(PaletteGroup{title, hits, loading});
    };
    add(shell_texts::kPatientsGroup, entities->results.patients);
    add(shell_texts::kAppointmentsGroup, entities->results.appointments);
    add(shell_texts::kPaymentsGroup, entities->results.payments);
    return groups;
}

std::vector<PaletteHit> flattenPaletteGroups(const std::vector<PaletteGroup> &groups)
{
    std::vector<PaletteHit> flat;
    for (const PaletteGroup &group : groups)
        flat.insert(flat.end(), group.hits.begin(), group.hits.end());
    return flat;
}

bool paletteGroupsLoading(const std::vector<PaletteGroup> &groups)
{
    for (const PaletteGroup &group : groups)
        if (group.loading)
            return true;
    return false;
}

int clampPaletteHighlight(int highlighted, int count)
{
    if (count <= 0)
        return 0;
    // A list that shrinks from six hits to three moves highlight 5 to 2.
    if (highlighted >= count)
        return count - 1;
    return highlighted < 0 ? 0 : highlighted;
}

int stepPaletteHighlight(int highlighted, int step, int count)
{
    if (count <= 0)
        return highlighted;
    // The remainder of a negative number is negative in C++, so count is added before the second
    // modulo. With five hits, a step back from 0 gives -1, then 4, and a step forward from 4 gives
    // 0.
    return ((highlighted + step) % count + count) % count;
}

PaletteEmptyView paletteEmptyView(const QString &typed, const std::vector<PaletteGroup> &groups)
{
    // The order of the tests matters: hits win over a running search, and a running search wins
    // over the no-results message, which would otherwise flash before the answer arrives.
    if (!flattenPaletteGroups(groups).empty())
        return PaletteEmptyView::none;
    if (paletteGroupsLoading(groups))
        return PaletteEmptyView::searching;
    if (paletteNormalizedQuery(typed).size() >= kPaletteMinQueryLength)
        return PaletteEmptyView::noResults;
    return PaletteEmptyView::typeMore;
}

QString palettePaymentsLocation(const QString &typed)
{
    // The trimmed text is sent as typed, not normalised. Percent encoding keeps characters such as
    // & and # from breaking the query string, and its output is plain ASCII, so reading it as
    // Latin-1 loses nothing.
    return QStringLiteral("/payments?q=")
           + QString::fromLatin1(QUrl::toPercentEncoding(typed.trimmed()));
}

}  // namespace navira
