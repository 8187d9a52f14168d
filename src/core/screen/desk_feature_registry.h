#pragma once

#include "core/screen/desk_screen.h"
#include "core/time/zoned_date_time.h"
#include "foundation/router/route_table.h"
#include "foundation/state/provider_container.h"

#include <QDate>
#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace navira {

// What a page factory is given: the container the screen reads, the route match (path and query
// parameters) and the parent widget.
struct DeskRouteContext
{
    state::ProviderContainer &container;
    const router::RouteMatch &match;
    QWidget *parent = nullptr;
};

// A routed page: its path pattern (see router::RouteTable), how to make its screen and, when
// the page's query tells its pages apart, its page key: two navigations with the same key keep
// one page and its state, another key builds a fresh page. Without a key every location of the
// route is one page.
struct DeskRoute
{
    QString pattern;
    std::function<DeskScreen *(const DeskRouteContext &)> page;
    std::function<QString(const router::RouteMatch &)> pageKey{};
};

// The page key of a location no route of the registry names, or of a route without its own key:
// the route's pattern, else the path.
QString deskDefaultPageKey(const router::RouteMatch &match);

// One of today's therapist columns, as quick create hands them to a flow.
struct DeskTherapistColumn
{
    QString id;
    QString name;

    bool operator==(const DeskTherapistColumn &) const = default;
};

// What a quick-create flow starts with. The shell decides whether the entry may start and, for
// the entries that need them, waits for today's therapist columns first.
struct DeskQuickCreateStart
{
    state::ProviderContainer &container;
    // The shell element that chose the entry; the flow opens over its window.
    QWidget *context = nullptr;
    // The clinic's time when the flow starts.
    ZonedDateTime now;
    // Today's therapist columns (may be empty); empty for entries that do not wait for them.
    std::vector<DeskTherapistColumn> therapists;
    // The day the front desk shows when the entry is chosen over it; none elsewhere.
    std::optional<QDate> shownDay = std::nullopt;
};

// The flow of one quick-create entry, brought by the feature that owns it. The shell keeps the
// list of entries (label, key, permission); `intent` names the entry this flow starts.
struct DeskQuickCreate
{
    QString intent;
    std::function<void(const DeskQuickCreateStart &)> start;
};

// The records another part of the desk may open by identifier (the palette's results, the rows
// of another feature's lists).
enum class DeskRecordKind { patient, appointment, payment };

// How the feature that owns a kind of record opens one (its side panel over `context`'s window).
struct DeskRecordOpener
{
    DeskRecordKind kind;
    std::function<void(state::ProviderContainer &, QWidget *context, const QString &id)> open;
};

// How the feature that owns a kind of record opens the record's context menu at a screen point
// (a secondary click on it in another feature's view).
struct DeskRecordMenu
{
    DeskRecordKind kind;
    std::function<void(
        state::ProviderContainer &, QWidget *context, const QString &id, QPoint globalPosition)>
        open;
};

// Collects what the features bring: their routes with their page keys, the flows of quick-create
// entries, the openers of their records, and their provider set-ups (overrides that bind a
// feature's implementation to a seam that core declares and exactly one feature fills, such as
// the toast sink). What several features fill is added here, each entry under its own name, so
// a second feature adds beside the first instead of replacing it. Each feature module fills the
// registry in its own registerDeskFeature_<module>() function; the build lists those functions,
// so adding a feature edits no shared file.
//
// A second entry under a name already taken (a route pattern, a quick-create intent, a record
// kind) is a programming error: the add throws std::invalid_argument naming it, which ends
// start-up.
class DeskFeatureRegistry
{
public:
    // Routes match in the order they were added (features in module order).
    void addRoute(DeskRoute route);
    void addQuickCreate(DeskQuickCreate entry);
    void addRecordOpener(DeskRecordOpener opener);
    void addRecordMenu(DeskRecordMenu menu);
    void addProviderSetup(std::function<void(state::ProviderContainer &)> setup);
    // Work a feature's page pays the first time it is built and painted in a process (the fonts
    // and sizes its texts are shaped in, the style's icons, its table's layout), done instead
    // while the desk idles after its first page, so the user's first opening of the page does not
    // wait for it. A warm-up builds and paints its page offscreen without following any source:
    // it never reads or writes the mirror.
    void addIdleWarmUp(std::function<void(state::ProviderContainer &)> warmUp);

    // The patterns for the router, in order.
    QList<router::Route> routes() const;
    // The screen of a matched location, or null when the match names no route of this registry.
    DeskScreen *makePage(const DeskRouteContext &context) const;
    // The key of the page a match shows: its route's own key, else deskDefaultPageKey.
    QString pageKey(const router::RouteMatch &match) const;
    // The flow registered for a quick-create entry, or null.
    const DeskQuickCreate *quickCreate(const QString &intent) const;
    // Opens the record through its kind's opener; false when no feature opens that kind.
    bool openRecord(DeskRecordKind kind,
                    state::ProviderContainer &container,
                    QWidget *context,
                    const QString &id) const;
    // Opens the record's context menu through its kind's menu; false when no feature has one.
    bool openRecordMenu(DeskRecordKind kind,
                        state::ProviderContainer &container,
                        QWidget *context,
                        const QString &id,
                        QPoint globalPosition) const;
    // Runs every set-up on the application's container, in registration order.
    void setUpProviders(state::ProviderContainer &container) const;
    // The idle warm-ups, in registration order.
    const std::vector<std::function<void(state::ProviderContainer &)>> &idleWarmUps() const
    {
        return m_warmUps;
    }

private:
    const DeskRoute *routeOf(const router::RouteMatch &match) const;

    std::vector<DeskRoute> m_routes;
    std::vector<DeskQuickCreate> m_quickCreates;
    std::vector<DeskRecordOpener> m_recordOpeners;
    std::vector<DeskRecordMenu> m_recordMenus;
    std::vector<std::function<void(state::ProviderContainer &)>> m_setups;
    std::vector<std::function<void(state::ProviderContainer &)>> m_warmUps;
};

// The registry the application filled at start, for what reads the features' entries while the
// desk runs (the shell's quick create and record openers, the root view's page keys). Start-up
// overrides it with its own; until then it is empty.
extern const state::Provider<std::shared_ptr<const DeskFeatureRegistry>>
    deskFeatureRegistryProvider;

// Calls every feature module's registration function. Defined by the application, from the list
// of feature modules the build collected (a module says FEATURE in its navira_module call).
void registerDeskFeatures(DeskFeatureRegistry &registry);

}  // namespace navira
