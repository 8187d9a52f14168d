/*
 * Holds the current page and the overlay stack and runs each navigation through the redirect hook
 * before changing either. resolve() follows the redirects and reports both the final match and
 * whether it was redirected; it changes no state. Page results go to showPage(), which replaces
 * the page and drops the overlays, while overlay results must first pass acceptOverlay(). Signals
 * are sent after the state is updated, so a slot reads the new values.
 */
#include "foundation/router/router.h"

#include <QLoggingCategory>

#include <utility>

namespace navira::router {

namespace {

Q_LOGGING_CATEGORY(lcRouter, "navira.router")

}  // namespace

Router::Router(const QList<Route> &routes,
               const QString &initialLocation,
               RedirectHook redirect,
               QObject *parent)
    : QObject(parent), m_table(routes), m_redirect(std::move(redirect))
{
    m_current = resolve(Location::parse(initialLocation), NavigationKind::Page).match;
}

Router::Resolution Router::resolve(const Location &requested, NavigationKind kind) const
{
    QList<Location> visited;
    Location location = requested;
    // Steps 0 to kRedirectLimit give 11 rounds with a limit of 10: ten redirects may be followed,
    // and the eleventh answer must settle.
    for (int step = 0; step <= kRedirectLimit; ++step) {
        RouteMatch match = m_table.match(location);
        const std::optional<QString> target = m_redirect ? m_redirect(match, kind) : std::nullopt;
        if (!target)
            return {std::move(match), step > 0};
        const Location next = Location::parse(*target);
        if (next == location)
            return {std::move(match), step > 0};
        // The location joins the list before the check. With A to B to A, standing on B the list
        // is A, B; the next target A is found and the chain ends.
        visited.append(location);
        if (visited.contains(next))
            break;
        location = next;
    }
    // The path only: query values can be personal (a phone number to search for).
    qCWarning(lcRouter) << "redirects from" << requested.path() << "never settle";
    RouteMatch loop;
    loop.status = MatchStatus::RedirectLoop;
    loop.location = requested;
    return {std::move(loop), true};
}

void Router::showPage(const RouteMatch &page)
{
    // Compared before m_current is overwritten; going to the page already shown sends no
    // locationChanged but still closes the overlays.
    const bool pageChanged = !(page == m_current);
    const bool overlaysDropped = !m_overlays.isEmpty();
    m_current = page;
    m_overlays.clear();
    if (pageChanged)
        emit locationChanged();
    if (overlaysDropped)
        emit overlaysChanged();
}

void Router::go(const QString &location)
{
    showPage(resolve(Location::parse(location), NavigationKind::Page).match);
}

bool Router::acceptOverlay(const Resolution &resolution, const QString &requested)
{
    // Must come before the redirected test, because a loop also counts as redirected and would
    // otherwise navigate the page.
    if (resolution.match.status == MatchStatus::RedirectLoop) {
        qCWarning(lcRouter) << "overlay" << Location::parse(requested).path() << "refused";
        return false;
    }
    if (resolution.redirected) {
        // go() resolves the target again, this time as a Page, so the hook gets to judge it under
        // that kind too.
        go(resolution.match.location.toString());
        return false;
    }
    return true;
}

void Router::replace(const QString &location)
{
    if (m_overlays.isEmpty()) {
        go(location);
        return;
    }
    const Resolution resolution = resolve(Location::parse(location), NavigationKind::Overlay);
    if (!acceptOverlay(resolution, location))
        return;
    if (m_overlays.last() == resolution.match)
        return;
    m_overlays.last() = resolution.match;
    emit overlaysChanged();
}

bool Router::push(const QString &location)
{
    const Resolution resolution = resolve(Location::parse(location), NavigationKind::Overlay);
    if (!acceptOverlay(resolution, location))
        return false;
    m_overlays.append(resolution.match);
    emit overlaysChanged();
    return true;
}

bool Router::pop()
{
    if (m_overlays.isEmpty())
        return false;
    m_overlays.removeLast();
    emit overlaysChanged();
    return true;
}

void Router::refresh()
{
    // Starts from the location that was reached, not the one first asked for. A RedirectLoop page
    // keeps the requested location, so a refresh tries that again.
    const RouteMatch page = resolve(m_current.location, NavigationKind::Page).match;
    if (!(page == m_current)) {
        showPage(page);
        return;
    }
    for (qsizetype i = 0; i < m_overlays.size(); ++i) {
        const RouteMatch overlay = m_overlays.at(i);
        const Resolution resolution = resolve(overlay.location, NavigationKind::Overlay);
        if (resolution.match.status == MatchStatus::RedirectLoop) {
            // Drops the looping overlay and those above it; the ones below, already checked, stay.
            m_overlays.resize(i);
            emit overlaysChanged();
            return;
        }
        if (resolution.redirected) {
            go(resolution.match.location.toString());
            return;
        }
    }
}

}  // namespace navira::router
