#pragma once

#include "foundation/router/location.h"
#include "foundation/router/route_table.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace navira::router {

enum class NavigationKind {
    Page,     // the location shown as the page (go, replace, refresh)
    Overlay,  // a dialog or panel pushed over the page
};

// Decides, for the location about to be shown, whether to show another one instead: answers the
// other location's text or nothing. Asked on every navigation and every refresh, also for paths
// no route matches, and again for each location it redirected to. It must not throw and must not
// navigate this router itself.
using RedirectHook
    = std::function<std::optional<QString>(const RouteMatch &target, NavigationKind kind)>;

// The application's navigation state, without any widget: the current page, a stack of overlays
// over it, and the redirect that guards both. The shell maps matches to screens.
//
// Redirects chain until the hook answers nothing or the location it already stands on; a chain
// that revisits a location or runs longer than kRedirectLimit is cut off. Rules:
// - go(): the page becomes the redirect's result and the overlays are dropped; a cut-off chain
//   makes the page a RedirectLoop result, so nothing guarded is shown by mistake.
// - push(): an overlay that is not redirected goes on the stack; a redirected one is refused and
//   the page goes to the redirect's result instead (a redirect is a guard: the user is sent there).
// - refresh(): re-runs the redirect for the page and then each overlay; a page that moves drops
//   the overlays, an overlay that is redirected moves the page as push() does.
class Router : public QObject
{
    Q_OBJECT

public:
    static constexpr int kRedirectLimit = 10;

    Router(const QList<Route> &routes,
           const QString &initialLocation,
           RedirectHook redirect = {},
           QObject *parent = nullptr);

    const RouteMatch &current() const { return m_current; }
    const Location &currentLocation() const { return m_current.location; }
    // Bottom first; the last one is on top.
    const QList<RouteMatch> &overlays() const { return m_overlays; }

public slots:
    void go(const QString &location);
    // Replaces the top overlay, or the page when no overlay is open.
    void replace(const QString &location);
    // True when the overlay was pushed.
    bool push(const QString &location);
    // False when there was no overlay.
    bool pop();
    // For the inputs the redirect depends on: connect their change signals here.
    void refresh();

signals:
    void locationChanged();
    void overlaysChanged();

private:
    struct Resolution
    {
        RouteMatch match;
        bool redirected = false;
    };

    Resolution resolve(const Location &requested, NavigationKind kind) const;
    void showPage(const RouteMatch &page);
    // Applies an overlay's resolution; false when it was not shown as an overlay.
    bool acceptOverlay(const Resolution &resolution, const QString &requested);

    RouteTable m_table;
    RedirectHook m_redirect;
    RouteMatch m_current;
    QList<RouteMatch> m_overlays;
};

}  // namespace navira::router
